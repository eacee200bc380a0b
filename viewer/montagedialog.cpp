/*
 * Lets the user edit a montage as a table, one row a derivation, and hands the result on through
 * the chosen signal. The cell widgets hold a row's kind, signals, gain and label, while its
 * average set lives in sets under the same row index, so adding and removing rows must change both
 * together. The tick list beside the table shows the set of the current row only. Nothing is
 * checked while editing: O.K. and Save go through build(), which reads the widgets back and stops
 * at the first row that makes no derivation. The two functions at the end put the file dialogs
 * around loading and saving.
 */
#include "viewer/montagedialog.h"

#include <algorithm>

#include <QComboBox>
#include <QSignalBlocker>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "viewer/bandmenus.h"
#include "viewer/headertext.h"
#include "viewer/uiseams.h"
#include "viewer/viewersettings.h"

namespace {

// The property of a label field that holds the label's bytes as stored.
const char *const labelbytes = "labelbytes";

// The number counts from 1, so index 0 labelled "ECG" reads "1: ECG", and signals that share a
// label can still be told apart.
QString signaltext(const std::vector<montage::SignalInfo> &sigs, int i)
{
  return QString::number(i + 1) + ": " + headertext(sigs[static_cast<std::size_t>(i)].label.c_str());
}

// Entries stand in the order of sigs, so the box's current index is the signal's index, and
// build() uses it as such.
QComboBox *signalbox(const std::vector<montage::SignalInfo> &sigs, int chosen)
{
  auto *box = new QComboBox;
  for (int i = 0; i < static_cast<int>(sigs.size()); ++i) box->addItem(signaltext(sigs, i));
  // An index out of range, such as the -1 a derivation without a reference signal carries, selects
  // the first entry. With no signals the box stays empty and its index is -1.
  box->setCurrentIndex(chosen >= 0 && chosen < static_cast<int>(sigs.size()) ? chosen : 0);
  return box;
}

}  // namespace

MontageDialog::MontageDialog(QWidget *parent, const std::vector<montage::SignalInfo> &sigs_,
                             const montage::Montage &current)
  : QDialog(parent), sigs(sigs_)
{
  setObjectName("montagedialog");
  setWindowTitle("Montage");
  setWindowModality(Qt::ApplicationModal);

  table = new QTableWidget(0, 5);
  table->setObjectName("montagetable");
  table->setHorizontalHeaderLabels({"Kind", "Signal", "Reference", "Gain", "Label"});
  table->horizontalHeader()->setSectionResizeMode(labelcolumn, QHeaderView::Stretch);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  averageset = new QListWidget;
  averageset->setObjectName("averageset");
  averageset->setToolTip("The signals the selected derivation's average takes");
  for (int i = 0; i < static_cast<int>(sigs.size()); ++i) {
    auto *item = new QListWidgetItem(signaltext(sigs, i), averageset);
    // Leaving out the selectable flag means that an item can be ticked but not highlighted.
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(Qt::Unchecked);
  }

  auto button = [this](const QString &text, const char *name) {
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter in a gain or label
    // field would then press one of them.
    b->setAutoDefault(false);
    return b;
  };
  QPushButton *add = button("Add", "addderivation");
  QPushButton *remove = button("Remove", "removederivation");
  QPushButton *loadbutton = button("Load...", "loadmontage");
  QPushButton *savebutton = button("Save...", "savemontage");
  QPushButton *ok = button("O.K.", "okbutton");
  QPushButton *cancel = button("Cancel", "cancelbutton");

  auto *average = new QVBoxLayout;
  average->addWidget(new QLabel("Average of:"));
  average->addWidget(averageset, 1);
  auto *middle = new QHBoxLayout;
  middle->addWidget(table, 3);
  middle->addLayout(average, 1);
  auto *buttons = new QHBoxLayout;
  for (QPushButton *b : {add, remove, loadbutton, savebutton}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(middle, 1);
  layout->addLayout(buttons, 0);
  resize(760, 420);

  connect(add, &QPushButton::clicked, this, [this] {
    montage::Derivation d;
    d.signal = 0;
    addrow(d);
    table->selectRow(table->rowCount() - 1);
  });
  connect(remove, &QPushButton::clicked, this, &MontageDialog::removerow);
  connect(loadbutton, &QPushButton::clicked, this, &MontageDialog::load);
  connect(savebutton, &QPushButton::clicked, this, &MontageDialog::save);
  connect(ok, &QPushButton::clicked, this, &MontageDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &MontageDialog::reject);
  connect(table, &QTableWidget::itemSelectionChanged, this, &MontageDialog::showset);
  // A tick changed by the user goes straight into the current row's set. The index is taken out
  // before it may be put back, so it cannot stand there twice, and upper_bound keeps an ascending
  // set ascending, as the binary search in showset() needs: ticking 3 in {0, 2, 5} gives {0, 2, 3,
  // 5}.
  connect(averageset, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
    const int row = table->currentRow();
    if (row < 0 || static_cast<std::size_t>(row) >= sets.size()) return;
    const int i = averageset->row(item);
    std::vector<int> &set = sets[static_cast<std::size_t>(row)];
    set.erase(std::remove(set.begin(), set.end(), i), set.end());
    if (item->checkState() == Qt::Checked) set.insert(std::upper_bound(set.begin(), set.end(), i), i);
  });

  // Filling comes after the connections, so selecting the first row also brings up its set.
  setrows(current);
  if (table->rowCount() > 0) table->selectRow(0);
}

// Replaces all rows. Dropping the table's rows deletes their cell widgets, which the table owns.
void MontageDialog::setrows(const montage::Montage &m)
{
  table->setRowCount(0);
  sets.clear();
  for (const montage::Derivation &d : m) addrow(d);
  showset();
}

// Appends a row for d. The table row and its entry in sets must both exist before kindchanged()
// runs, since that can lead to showset().
void MontageDialog::addrow(const montage::Derivation &d)
{
  const int row = table->rowCount();
  table->insertRow(row);
  auto *kind = new QComboBox;
  kind->addItems({"Signal alone", "Bipolar", "Average reference"});
  kind->setCurrentIndex(d.reference == montage::Reference::signal    ? bipolar
                        : d.reference == montage::Reference::average ? average
                                                                     : alone);
  table->setCellWidget(row, kindcolumn, kind);
  table->setCellWidget(row, signalcolumn, signalbox(sigs, d.signal));
  table->setCellWidget(row, referencecolumn, signalbox(sigs, d.refsignal));
  // 17 significant digits identify a double exactly, so a gain that is left alone does not drift;
  // the price is that 0.1 shows as 0.10000000000000001.
  auto *gain = new QLineEdit(QString::number(d.gain, 'g', 17));
  table->setCellWidget(row, gaincolumn, gain);
  // A label the derivation would get anyway is left to the default, which
  // then follows the signals chosen.
  const bool own = !d.label.empty() && d.label != montage::defaultlabel(d, sigs);
  auto *label = new QLineEdit(own ? headertext(d.label.c_str()) : QString());
  label->setPlaceholderText("as its signals");
  // A label is shown as header text, Latin-1 where it is no UTF-8: left
  // as shown, it keeps its own bytes.
  if (own) label->setProperty(labelbytes, QByteArray::fromStdString(d.label));
  table->setCellWidget(row, labelcolumn, label);
  // Rows of every kind get an entry, empty or not, to keep the indices of sets equal to the
  // table's rows.
  sets.push_back(d.average);
  // The row is looked up by its box at the time of the change, because removing an earlier row
  // shifts the later ones and a captured number would go stale.
  connect(kind, qOverload<int>(&QComboBox::currentIndexChanged), this, [this, kind] {
    for (int r = 0; r < table->rowCount(); ++r)
      if (table->cellWidget(r, kindcolumn) == kind) kindchanged(r);
  });
  kindchanged(row);
}

// Only a bipolar row can use its reference box; for the other kinds it is disabled but keeps its
// choice. The tick list needs refreshing only if it belongs to this row.
void MontageDialog::kindchanged(int row)
{
  const int kind = static_cast<QComboBox *>(table->cellWidget(row, kindcolumn))->currentIndex();
  table->cellWidget(row, referencecolumn)->setEnabled(kind == bipolar);
  if (row == table->currentRow()) showset();
}

void MontageDialog::removerow()
{
  const int row = table->currentRow();
  if (row < 0) return;
  table->removeRow(row);
  sets.erase(sets.begin() + row);
  // Removing the table row can change the selection while sets still holds the old entry, so the
  // ticks are drawn again once both agree.
  showset();
}

void MontageDialog::showset()
{
  const int row = table->currentRow();
  const bool shown = row >= 0 && static_cast<std::size_t>(row) < sets.size()
                     && static_cast<QComboBox *>(table->cellWidget(row, kindcolumn))->currentIndex() == average;
  // Without the blocker, setting ticks here would run the itemChanged handler as if the user had
  // clicked. Clearing them for a row that is not an average reference would then empty its set,
  // which is instead kept for when the kind is switched back.
  const QSignalBlocker quiet(averageset);
  for (int i = 0; i < averageset->count(); ++i) {
    const bool in = shown && std::binary_search(sets[static_cast<std::size_t>(row)].begin(),
                                                sets[static_cast<std::size_t>(row)].end(), i);
    averageset->item(i)->setCheckState(in ? Qt::Checked : Qt::Unchecked);
  }
  averageset->setEnabled(shown);
}

// Turns the rows into derivations in table order. The first row that fails is reported by its
// number, counted from 1, and nothing is returned; an empty table is refused too.
std::optional<montage::Montage> MontageDialog::build()
{
  montage::Montage m;
  for (int row = 0; row < table->rowCount(); ++row) {
    auto widget = [this, row](int column) { return table->cellWidget(row, column); };
    const int kind = static_cast<QComboBox *>(widget(kindcolumn))->currentIndex();
    const int signal = static_cast<QComboBox *>(widget(signalcolumn))->currentIndex();
    const int reference = static_cast<QComboBox *>(widget(referencecolumn))->currentIndex();
    const QString gaintext = static_cast<QLineEdit *>(widget(gaincolumn))->text();
    const auto *labeledit = static_cast<QLineEdit *>(widget(labelcolumn));
    const QByteArray stored = labeledit->property(labelbytes).toByteArray();
    // If the field still shows what the stored bytes look like, those bytes are used. A label
    // holding the single byte E9 shows as "é", and taking it from the text would give the two
    // UTF-8 bytes C3 A9, a different label. Without the property the array is null and the text
    // counts.
    const std::string label = !stored.isNull() && labeledit->text() == headertext(stored.constData())
                                  ? stored.toStdString()
                                  : labeledit->text().toStdString();
    const QString where = QString("Derivation %1: ").arg(row + 1);
    double gain = 1;
    // A blank gain field is no error and leaves the gain at 1.
    if (!gaintext.trimmed().isEmpty() && !bandmenus::parsedecimal(gaintext, &gain)) {
      uiseams::information(this, "Montage", where + "the gain \"" + gaintext + "\" is no number.");
      return std::nullopt;
    }
    std::string message;
    std::optional<montage::Derivation> d;
    // Only the input that belongs to the kind is passed on, so a leftover reference choice or
    // average set in a row of another kind has no effect.
    if (kind == bipolar)
      d = montage::bipolar(sigs, signal, reference, gain, label, &message);
    else if (kind == average)
      d = montage::averagereference(sigs, signal, sets[static_cast<std::size_t>(row)], gain, label, &message);
    else
      d = montage::single(sigs, signal, gain, label, &message);
    if (!d) {
      uiseams::information(this, "Montage", where + QString::fromStdString(message));
      return std::nullopt;
    }
    m.push_back(*d);
  }
  if (m.empty()) {
    uiseams::information(this, "Montage", "A montage needs at least one derivation.");
    return std::nullopt;
  }
  return m;
}

// When build() fails the dialog stays open with the rows as they were, so the user can correct
// them.
void MontageDialog::accept()
{
  const std::optional<montage::Montage> m = build();
  if (!m) return;
  emit chosen(*m);
  QDialog::accept();
}

// Loaded rows replace those in the table; a cancelled or failed load leaves them untouched.
void MontageDialog::load()
{
  if (std::optional<montage::Montage> m = montagedialog::askload(this, sigs)) setrows(*m);
}

// Saves the rows as they stand now, without closing the dialog or emitting chosen.
void MontageDialog::save()
{
  if (const std::optional<montage::Montage> m = build()) montagedialog::asksave(this, *m, sigs);
}

namespace montagedialog {

namespace {
const char *const filefilter = "Sorvane montages (*.montage);;All files (*)";
}  // namespace

// Empty both when the user cancels, which is silent, and when loading fails, which has been
// reported here already; callers need no message of their own.
std::optional<montage::Montage> askload(QWidget *parent, const std::vector<montage::SignalInfo> &sigs)
{
  const QString path = uiseams::getOpenFileName(parent, "Load Montage", viewersettings::lastfolder(), filefilter);
  if (path.isEmpty()) return std::nullopt;
  std::string message;
  std::optional<montage::Montage> m = montage::loadmontage(path, sigs, &message);
  if (!m) uiseams::information(parent, "Cannot load montage...", path + "\n" + QString::fromStdString(message));
  return m;
}

// The caller is not told whether the file was written: cancelling is silent and a failure is shown
// here.
void asksave(QWidget *parent, const montage::Montage &m, const std::vector<montage::SignalInfo> &sigs)
{
  const QString path = uiseams::getSaveFileName(parent, "Save Montage", viewersettings::lastfolder(), filefilter);
  if (path.isEmpty()) return;
  std::string message;
  if (!montage::savemontage(path, m, sigs, &message))
    uiseams::information(parent, "Cannot save montage...", path + "\n" + QString::fromStdString(message));
}

}  // namespace montagedialog
