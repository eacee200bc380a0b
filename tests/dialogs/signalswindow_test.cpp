/*
 * Checks the dialog that offers a check box for each graph signal: how the grid is laid out, what
 * labels and tool tips say, and when the choice reaches the window's show flags. Each test opens a
 * built recording, triggers the menu action and finds the widgets by type, text and position.
 * Positions hold only after the layout has been activated, and checkboxes() relies on them to
 * bring the boxes into signal order. Clicks on boxes are expected to reach the flags through O.K.
 * alone, so the tests read getShowSignal() after the dialog has closed.
 */
#include "tests/dialogs/dialoghelpers.h"
#include "tests/support/uistandins.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTextDocument>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>


using namespace dialogtest;
using namespace edftest;

namespace {

// `n` graph signals labelled Ch1, Ch2, ..., plus an annotation signal, so
// that the dialog's count leaves the annotation signal out.
EdfFile graphsignals(int n)
{
  EdfFile f;
  for (int i = 0; i < n; ++i) {
    SignalHeader s;
    s.label = "Ch" + std::to_string(i + 1);
    s.spr = "1";
    f.signalheaders.push_back(s);
  }
  // Coming last, it leaves the graph signals at file indexes 0 to n - 1, so Ch1 has show flag 0.
  // With n = 0 it is the only signal and has index 0 itself.
  f.signalheaders.push_back(annotationsignal(8));
  f.records(1, nullptr, [](int) { return timekeeping("+0"); });
  return f;
}

// Brings positions into the dialog's coordinates, so that widgets with different parents can be
// compared; `w` must lie inside `dialog`.
QPoint at(const QWidget *dialog, const QWidget *w)
{
  return w->mapTo(dialog, QPoint(0, 0));
}

// The number n of a label "Signal n [...]", or 0.
int signalnumber(const QLabel *l)
{
  if (!l->text().startsWith("Signal ")) return 0;
  // From "Signal 12 [Ch12]\nPhysical ..." the first line is cut out, then its second word, which
  // gives 12.
  return l->text().section('\n', 0, 0).section(' ', 1, 1).toInt();
}

// The dialog's check boxes in signal order: each belongs to the signal
// whose label stands right of it on the same row.
std::vector<QCheckBox *> checkboxes(QWidget *dialog)
{
  // Without this, the positions read below could be those from before the layout was applied.
  dialog->layout()->activate();
  const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
  std::vector<std::pair<int, QCheckBox *>> numbered;
  for (QCheckBox *box : dialog->findChildren<QCheckBox *>()) {
    const QPoint b = at(dialog, box);
    // Box and label differ in height, so their centres are compared, not their top edges; 2 pixels
    // allow for rounding.
    const int boxcentre = b.y() + box->height() / 2;
    // 0 means that no label has been found yet, which works because signal numbers start at 1.
    int best = 0, bestdx = 0;
    for (const QLabel *l : labels) {
      const QPoint p = at(dialog, l);
      const int dx = p.x() - b.x();
      if (signalnumber(l) == 0 || dx <= 0 || std::abs(p.y() + l->height() / 2 - boxcentre) > 2)
        continue;
      // In a grid of several columns a box has the labels of later columns to its right as well;
      // the nearest one is its own.
      if (best == 0 || dx < bestdx) {
        best = signalnumber(l);
        bestdx = dx;
      }
    }
    numbered.push_back({best, box});
  }
  std::sort(numbered.begin(), numbered.end(),
            [](const auto &a, const auto &b) { return a.first < b.first; });
  std::vector<QCheckBox *> boxes;
  for (int k = 0; k < static_cast<int>(numbered.size()); ++k) {
    // A box without a label has number 0 and sorts to the front, and two boxes that claim one
    // label repeat a number; both break the sequence 1, 2, 3 and fail here.
    EXPECT_EQ(numbered[k].first, k + 1) << "check box without its own signal label";
    boxes.push_back(numbered[k].second);
  }
  return boxes;
}

// A number of graph signals and the columns the grid is expected to have for it, written out and
// not computed.
struct ColumnCase {
  int n;
  int columns;
};

// GoogleTest finds this by its name and argument type and prints it for a failing case, instead of
// the bytes of the struct.
void PrintTo(const ColumnCase &c, std::ostream *os)
{
  *os << c.n << " signals";
}

class SignalsColumns : public DialogTest, public ::testing::WithParamInterface<ColumnCase> {};

}  // namespace

// Signals fill the grid line by line; empty labels close the last line
// from the rightmost column, so every column holds as many entries.
TEST_P(SignalsColumns, PlacesSignalsLineByLine)
{
  const int n = GetParam().n;
  const int c = GetParam().columns;
  openrecording(graphsignals(n));
  QWidget *dialog = trigger("signalsaction", "EDF Signals");
  ASSERT_NE(dialog, nullptr);
  dialog->layout()->activate();

  const std::vector<QCheckBox *> boxes = checkboxes(dialog);
  ASSERT_EQ(static_cast<int>(boxes.size()), n);
  std::vector<QLabel *> signallabels(n, nullptr);
  std::vector<QLabel *> fillers;
  for (QLabel *l : dialog->findChildren<QLabel *>()) {
    if (l->text().isEmpty()) {
      fillers.push_back(l);
      continue;
    }
    const int number = signalnumber(l);
    ASSERT_EQ(l->text().section('\n', 0, 0), QString("Signal %1 [Ch%1]").arg(number));
    // The range is checked before the number serves as an index into signallabels.
    ASSERT_GE(number, 1);
    ASSERT_LE(number, n);
    signallabels[number - 1] = l;
    // Up to 24 signals a label carries its four lines, hence three line breaks; from 25 on it
    // keeps the first line and a tool tip must be there.
    if (n <= 24) {
      EXPECT_EQ(l->text().count('\n'), 3);
      EXPECT_TRUE(l->toolTip().isEmpty());
    } else {
      EXPECT_EQ(l->text().count('\n'), 0);
      EXPECT_FALSE(l->toolTip().isEmpty());
    }
  }
  // Rounds up: 16 signals in 3 columns need (16 + 2) / 3 = 6 rows, and 6 * 3 - 16 = 2 fillers
  // close the last one.
  const int rows = (n + c - 1) / c;
  EXPECT_EQ(static_cast<int>(fillers.size()), n == 0 ? 0 : rows * c - n);
  if (n == 0) {
    EXPECT_EQ(dialog->findChildren<QLabel *>().size(), 0);
    // What remains are the O.K. and Deselect/Select All buttons.
    EXPECT_EQ(dialog->findChildren<QPushButton *>().size(), 2);
    return;
  }

  // A column starts where its first check box stands.
  std::vector<int> columnx;
  // The first c boxes form the top row, one for each column. If they don't run from left to right,
  // the sorted check stops the test, as columnof() needs ascending starts.
  for (int k = 0; k < std::min(c, n); ++k) columnx.push_back(at(dialog, boxes[k]).x());
  ASSERT_TRUE(std::is_sorted(columnx.begin(), columnx.end()));
  auto columnof = [&](QWidget *w) {
    const int x = at(dialog, w).x();
    int col = -1;
    // The last start at or left of the widget wins: with starts 10, 200 and 390, x = 230 belongs
    // to column 1. A widget left of the first start gets -1.
    for (int k = 0; k < static_cast<int>(columnx.size()); ++k)
      if (columnx[k] <= x) col = k;
    return col;
  };

  // Entries of each column from top to bottom: signal numbers, 0 a filler.
  std::map<int, std::vector<std::pair<int, int>>> columnentries;
  for (int i = 0; i < n; ++i) {
    // The y position comes first in the pair, so that sorting the pairs puts a column's entries in
    // order from top to bottom.
    columnentries[columnof(boxes[i])].push_back({at(dialog, boxes[i]).y(), i + 1});
  }
  for (QLabel *f : fillers) columnentries[columnof(f)].push_back({at(dialog, f).y(), 0});
  ASSERT_EQ(static_cast<int>(columnentries.size()), c);
  for (auto &[col, entries] : columnentries) {
    std::sort(entries.begin(), entries.end());
    ASSERT_EQ(static_cast<int>(entries.size()), rows) << "column " << col;
    for (int r = 0; r < rows; ++r) {
      // With 16 signals in 3 columns, row 5 expects 16 in column 0; columns 1 and 2 would be 17
      // and 18, beyond n, so fillers (0) are expected there.
      const int expected = r * c + col + 1;
      EXPECT_EQ(entries[r].second, expected <= n ? expected : 0)
          << "column " << col << " row " << r;
    }
  }
}

// Neighbours such as 7 and 8, 23 and 24, or 24 and 25 lie on either side of a change in the column
// count; 0 stands for a recording with annotations alone.
INSTANTIATE_TEST_SUITE_P(
    Counts, SignalsColumns,
    ::testing::Values(ColumnCase{0, 1}, ColumnCase{7, 1}, ColumnCase{8, 2}, ColumnCase{10, 2},
                      ColumnCase{16, 3}, ColumnCase{23, 3}, ColumnCase{24, 4},
                      ColumnCase{25, 2}, ColumnCase{159, 10}, ColumnCase{160, 10},
                      ColumnCase{300, 10}),
    [](const ::testing::TestParamInfo<ColumnCase> &info) {
      // Test names may hold only letters, digits and underscores and must be unique, so a signal
      // count can appear just once in the list above.
      return "N" + std::to_string(info.param.n);
    });

namespace {

// `n` signals without an annotation signal; only the first takes `label`, the others are EEG C1,
// EEG C2 and so on.
EdfFile fp1(int n, const std::string &label = "EEG Fp1")
{
  EdfFile f;
  for (int i = 0; i < n; ++i) {
    SignalHeader s;
    s.label = i == 0 ? label : "EEG C" + std::to_string(i);
    s.dimension = "uV";
    s.physmin = "-500";
    s.physmax = "500";
    s.digmin = "-512";
    s.digmax = "511";
    s.spr = "256";
    f.signalheaders.push_back(s);
  }
  f.records(1, nullptr);
  return f;
}

QLabel *labelstarting(QWidget *dialog, const QString &start)
{
  for (QLabel *l : dialog->findChildren<QLabel *>())
    if (l->text().startsWith(start)) return l;
  return nullptr;
}

// Qt shows a tool tip as rich text when mightBeRichText() says so. Making the same choice here
// yields the text a user would see: in a rich tip, an escaped "&lt;b&gt;" comes back as "<b>".
QString tooltipastext(const QString &tip)
{
  QTextDocument doc;
  if (Qt::mightBeRichText(tip)) {
    doc.setHtml(tip);
  } else {
    doc.setPlainText(tip);
  }
  return doc.toPlainText();
}

// Follows from the values fp1() sets; it is expected in the label up to 24 signals and in the tool
// tip from 25 on.
const char *const fp1text =
    "Signal 1 [EEG Fp1]\nPhysical -500.00...500.00uV\nDigital :-512...511\nSamples per record :256";

}  // namespace

using SignalsTexts = DialogTest;

TEST_F(SignalsTexts, ShowsFourLinesUpTo24Signals)
{
  openrecording(fp1(24));
  QWidget *dialog = trigger("signalsaction", "EDF Signals");
  ASSERT_NE(dialog, nullptr);
  // The bracket belongs to the search text: "Signal 1" alone would also match Signal 10 to 19.
  QLabel *l = labelstarting(dialog, "Signal 1 [");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->text(), fp1text);
}

TEST_F(SignalsTexts, ShowsOneLineWithFourLineToolTipFrom25Signals)
{
  openrecording(fp1(25));
  QWidget *dialog = trigger("signalsaction", "EDF Signals");
  ASSERT_NE(dialog, nullptr);
  QLabel *l = labelstarting(dialog, "Signal 1 [");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->text(), "Signal 1 [EEG Fp1]");
  EXPECT_EQ(tooltipastext(l->toolTip()), fp1text);
}

// A label is the file's text: markup in it shows as the characters written,
// in the label and in its tool tip alike.
TEST_F(SignalsTexts, ShowsMarkupInLabelsAsWritten)
{
  // One count for each form of the label: 1 signal gives the four-line text, 25 the single line
  // with a tool tip.
  for (int n : {1, 25}) {
    SCOPED_TRACE(n);
    // Both recordings go to the same temporary directory, so each round has its own file name.
    openrecording(fp1(n, "<b>Fp1</b>&amp;"), "markup" + std::to_string(n) + ".edf");
    QWidget *dialog = trigger("signalsaction", "EDF Signals");
    ASSERT_NE(dialog, nullptr);
    QLabel *l = labelstarting(dialog, "Signal 1 [");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->text().section('\n', 0, 0), "Signal 1 [<b>Fp1</b>&amp;]");
    EXPECT_EQ(l->textFormat(), Qt::PlainText);
    // Shown literally, the tags take room of their own.
    EXPECT_GE(l->sizeHint().width(),
              l->fontMetrics().horizontalAdvance("Signal 1 [<b>Fp1</b>&amp;]"));
    if (n == 25) {
      EXPECT_EQ(tooltipastext(l->toolTip()).section('\n', 0, 0), "Signal 1 [<b>Fp1</b>&amp;]");
    }
    // Dialogs are looked up by title, so one left open could be taken for the new one in the next
    // round.
    dialog->close();
    processdeletes();
  }
}

using SignalsChoice = DialogTest;

namespace {

// Copies the check marks in the order of `boxes`, so that a whole state is compared at once.
std::vector<bool> states(const std::vector<QCheckBox *> &boxes)
{
  std::vector<bool> s;
  for (QCheckBox *b : boxes) s.push_back(b->isChecked());
  return s;
}


}  // namespace

// The button's rule as tested: if at least one box is checked, all go off; if none is, all go on.
TEST_F(SignalsChoice, DeselectSelectAllFromEachState)
{
  openrecording(graphsignals(4));
  QWidget *dialog = trigger("signalsaction", "EDF Signals");
  ASSERT_NE(dialog, nullptr);
  const std::vector<QCheckBox *> boxes = checkboxes(dialog);
  ASSERT_EQ(boxes.size(), 4u);
  QAbstractButton *all = button(dialog, "Deselect/Select All");
  ASSERT_NE(all, nullptr);
  using B = std::vector<bool>;

  EXPECT_EQ(states(boxes), B({true, true, true, true}));
  QTest::mouseClick(all, Qt::LeftButton);
  EXPECT_EQ(states(boxes), B({false, false, false, false}));
  QTest::mouseClick(all, Qt::LeftButton);
  EXPECT_EQ(states(boxes), B({true, true, true, true}));

  // Mixed, only the last one checked: everything goes off.
  QTest::mouseClick(all, Qt::LeftButton);
  QTest::mouseClick(boxes[3], Qt::LeftButton);
  EXPECT_EQ(states(boxes), B({false, false, false, true}));
  QTest::mouseClick(all, Qt::LeftButton);
  EXPECT_EQ(states(boxes), B({false, false, false, false}));

  // Pressed twice from a mixed state, all are checked.
  QTest::mouseClick(boxes[1], Qt::LeftButton);
  QTest::mouseClick(all, Qt::LeftButton);
  QTest::mouseClick(all, Qt::LeftButton);
  EXPECT_EQ(states(boxes), B({true, true, true, true}));
}

TEST_F(SignalsChoice, OkWritesShowFlagsAndCloses)
{
  openrecording(graphsignals(3));
  QWidget *dialog = trigger("signalsaction", "EDF Signals");
  ASSERT_NE(dialog, nullptr);
  const std::vector<QCheckBox *> boxes = checkboxes(dialog);
  ASSERT_EQ(boxes.size(), 3u);
  QTest::mouseClick(boxes[1], Qt::LeftButton);
  QTest::mouseClick(button(dialog, "O.K."), Qt::LeftButton);
  // Needed before the count, which includes windows that are closed but not yet deleted.
  processdeletes();
  EXPECT_EQ(livewindows("EDF Signals"), 0);
  EXPECT_TRUE(window->getShowSignal(0));
  // Flags count from 0, so the box of signal 2, boxes[1], controls flag 1.
  EXPECT_FALSE(window->getShowSignal(1));
  EXPECT_TRUE(window->getShowSignal(2));
  EXPECT_TRUE(window->getShowSignal(3));  // the annotation signal's flag is not the dialog's

  // A new dialog starts from the flags in force.
  dialog = trigger("signalsaction", "EDF Signals");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(states(checkboxes(dialog)), std::vector<bool>({true, false, true}));
}

namespace {

using edftest::PaintCounter;

}  // namespace

// After O.K. the plot is painted anew, with the show flags now in force.
TEST_F(SignalsChoice, OkRepaintsThePlotWithTheChosenFlags)
{
  openrecording(graphsignals(3));
  // A hidden window gets no paint events, so the main window has to be shown for this test.
  window->show();
  QCoreApplication::processEvents();
  QWidget *plot = window->findChild<QWidget *>("paintwidget");
  ASSERT_NE(plot, nullptr);
  QWidget *dialog = trigger("signalsaction", "EDF Signals");
  ASSERT_NE(dialog, nullptr);
  const std::vector<QCheckBox *> boxes = checkboxes(dialog);
  ASSERT_EQ(boxes.size(), 3u);
  QTest::mouseClick(boxes[0], Qt::LeftButton);

  PaintCounter counter;
  plot->installEventFilter(&counter);
  QCoreApplication::processEvents();
  // Paints still pending from showing the window and opening the dialog have been handled by now;
  // starting again from 0 leaves those that follow O.K.
  counter.paints = 0;
  QTest::mouseClick(button(dialog, "O.K."), Qt::LeftButton);
  QCoreApplication::processEvents();
  plot->removeEventFilter(&counter);
  // A lower bound, since the number of paint events for one update is up to Qt and the platform.
  EXPECT_GE(counter.paints, 1);
  EXPECT_FALSE(window->getShowSignal(0));
  window->hide();
}

TEST_F(SignalsChoice, ClosingByTheWindowChangesNothing)
{
  openrecording(graphsignals(3));
  QWidget *dialog = trigger("signalsaction", "EDF Signals");
  ASSERT_NE(dialog, nullptr);
  // Clears the boxes first, so that a dialog which applied its state on closing would turn flags
  // off and be noticed below.
  QTest::mouseClick(button(dialog, "Deselect/Select All"), Qt::LeftButton);
  // What the window's close control sends: a close event to the window.
  ASSERT_NE(dialog->windowHandle(), nullptr);
  QCloseEvent close;
  QApplication::sendEvent(dialog->windowHandle(), &close);
  ASSERT_TRUE(close.isAccepted());
  processdeletes();
  EXPECT_EQ(livewindows("EDF Signals"), 0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(window->getShowSignal(i)) << i;
}

// The empty grid must not upset either button. Flag 0 belongs to the annotation signal here, which
// has no check box, so it has to stay on.
TEST_F(SignalsChoice, NoGraphSignalsLeavesOnlyTheButtons)
{
  openrecording(graphsignals(0));
  QWidget *dialog = trigger("signalsaction", "EDF Signals");
  ASSERT_NE(dialog, nullptr);
  QTest::mouseClick(button(dialog, "Deselect/Select All"), Qt::LeftButton);
  QTest::mouseClick(button(dialog, "O.K."), Qt::LeftButton);
  processdeletes();
  EXPECT_EQ(livewindows("EDF Signals"), 0);
  EXPECT_TRUE(window->getShowSignal(0));
}

TEST_F(SignalsChoice, NothingWithoutARecording)
{
  EXPECT_EQ(trigger("signalsaction", "EDF Signals"), nullptr);
  EXPECT_EQ(livewindows("EDF Signals"), 0);
}

// Every one of 300 signals can be chosen; the grid, larger than the
// screen, scrolls inside a dialog that fits on it.
TEST_F(SignalsChoice, ThreeHundredSignalsAllChoosable)
{
  openrecording(graphsignals(300));
  QWidget *dialog = trigger("signalsaction", "EDF Signals");
  ASSERT_NE(dialog, nullptr);
  const std::vector<QCheckBox *> boxes = checkboxes(dialog);
  ASSERT_EQ(boxes.size(), 300u);
  auto *scroll = dialog->findChild<QScrollArea *>();
  ASSERT_NE(scroll, nullptr);
  const QRect screen = dialog->screen()->availableGeometry();
  // The frame geometry includes the title bar and borders, so the whole window has to fit on the
  // screen, not just its contents.
  EXPECT_LE(dialog->frameGeometry().height(), screen.height());
  EXPECT_LE(dialog->frameGeometry().width(), screen.width());
  EXPECT_TRUE(dialog->isAncestorOf(button(dialog, "O.K.")));
  // Proves that the grid really overflows its view, as the scrolling below would otherwise show
  // nothing.
  EXPECT_GT(scroll->widget()->height(), scroll->viewport()->height());

  QTest::mouseClick(button(dialog, "Deselect/Select All"), Qt::LeftButton);
  // Brings the box into view before the click, as a user would have to; signal 300 is in the last
  // row.
  scroll->ensureWidgetVisible(boxes[299]);
  QTest::mouseClick(boxes[299], Qt::LeftButton);
  scroll->ensureWidgetVisible(boxes[180]);
  QTest::mouseClick(boxes[180], Qt::LeftButton);
  QTest::mouseClick(button(dialog, "O.K."), Qt::LeftButton);
  processdeletes();
  // Starting from everything off, just the two boxes clicked may be on: flags 180 and 299, that is
  // signals 181 and 300.
  for (int i = 0; i < 300; ++i) EXPECT_EQ(window->getShowSignal(i), i == 299 || i == 180) << i;
}
