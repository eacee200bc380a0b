#include "dialogs/annotationswindowhandler.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "edf/edffilehandler.h"
#include "viewer/sorvanewindow.h"

namespace {

// A text never holds a zero byte (one ends its TAL), so its whole length
// can be handed over.
QString utf8(const std::string &s)
{
  return QString::fromUtf8(s.c_str(), static_cast<int>(s.size()));
}

}  // namespace

AnnotationsWindowHandler::AnnotationsWindowHandler(EDFfilehandler &filehandler_,
                                                   SorvaneWindow &mainwindow_)
  : filehandler(filehandler_), mainwindow(mainwindow_)
{
}

void AnnotationsWindowHandler::open()
{
  if (!mainwindow.fileIsOpen()) return;

  // Owned here until shown: a dialog that runs out of memory half built
  // goes with the exception.
  std::unique_ptr<QWidget> owner(new QWidget);
  QWidget *window = owner.get();
  annotationswindow = window;
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowModality(Qt::ApplicationModal);
  window->setWindowTitle("EDF Annotations");
  auto *mainlayout = new QVBoxLayout;
  window->setLayout(mainlayout);

  const int annot = filehandler.annotsignal;
  if (annot == -1) {
    mainlayout->addWidget(new QLabel("This file does not contain annotations"));
  } else {
    auto *table = new QTableWidget(0, 2);
    annotationstable = table;
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setHorizontalHeaderLabels(QStringList() << "Time" << "Annotation");

    // An annotation signal without samples holds no TAL in any record, and
    // such a header may announce any number of records: nothing to walk.
    const bool hasarea = annot >= 0 && annot < static_cast<int>(filehandler.samplesperrecord.size())
                         && filehandler.samplesperrecord[annot] > 0;
    std::vector<std::pair<std::string, std::string>> rows;
    const std::int64_t unread = filehandler.unreadcount();
    if (hasarea) {
      std::string text, onset;
      for (std::int64_t r = 0; r < filehandler.numofrecords; ++r) {
        filehandler.getannotation(r, 1, text, &onset, -1);
        if (!text.empty()) rows.emplace_back(onset, text);
      }
    }
    // Records whose areas could not be read list nothing; the user must
    // not take that for a recording without those annotations.
    if (filehandler.unreadcount() != unread) {
      auto *unreadlabel = new QLabel("Some data records could not be read: their annotations are not listed.");
      unreadlabel->setObjectName("unreadannotations");
      mainlayout->addWidget(unreadlabel);
    }
    table->setRowCount(static_cast<int>(rows.size()));
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
      table->setItem(row, 0, new QTableWidgetItem(utf8(rows[row].first)));
      table->setItem(row, 1, new QTableWidgetItem(utf8(rows[row].second)));
    }

    mainlayout->addWidget(table);
    ignorenextchange = true;
    connect(table, &QTableWidget::currentItemChanged, table,
            [this](QTableWidgetItem *, QTableWidgetItem *) { annotationchanged(); });
  }

  auto *buttons = new QHBoxLayout;
  auto *ok = new QPushButton("O.K.");
  buttons->addWidget(ok);
  connect(ok, SIGNAL(clicked()), window, SLOT(close()));
  mainlayout->addLayout(buttons, 0);

  // Shown while still owned: showing a large dialog needs memory too.
  window->show();
  owner.release();
}

void AnnotationsWindowHandler::annotationchanged()
{
  if (ignorenextchange) {
    ignorenextchange = false;
    return;
  }
  const int row = annotationstable->currentRow();
  if (row < 0) return;
  const QTableWidgetItem *item = annotationstable->item(row, 0);
  if (item == nullptr) return;
  const QString time = item->text();
  if (!time.startsWith("+")) return;
  bool ok = false;
  double onset = time.section(',', 0, 0).toDouble(&ok);
  // An onset that is no finite number ("+inf", "+1e999", "+abc") starts the
  // view at the beginning rather than handing the plot an infinity.
  if (!ok || !std::isfinite(onset)) onset = 0;
  mainwindow.setStartTime(onset);
  mainwindow.repaint();
}
