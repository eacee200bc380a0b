#include "tests/dialogs/dialoghelpers.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <string>
#include <vector>

using namespace dialogtest;
using namespace edftest;

namespace {

// One graph signal and an annotation signal of `annotspr` samples; record
// r's annotation area is the time-keeping TAL followed by talsafter[r].
EdfFile annotated(const std::vector<std::string> &talsafter, int annotspr = 64)
{
  EdfFile f;
  SignalHeader s;
  s.spr = "4";
  f.signalheaders = {s, annotationsignal(annotspr)};
  f.records(static_cast<int>(talsafter.size()), nullptr, [&](int r) {
    return timekeeping("+" + std::to_string(r)) + talsafter[r];
  });
  return f;
}

struct Row {
  QString time, text;
  bool operator==(const Row &o) const { return time == o.time && text == o.text; }
};

std::ostream &operator<<(std::ostream &os, const Row &r)
{
  return os << "[" << r.time.toStdString() << " | " << r.text.toStdString() << "]";
}

std::vector<Row> rows(const QTableWidget *table)
{
  std::vector<Row> out;
  for (int r = 0; r < table->rowCount(); ++r)
    out.push_back({table->item(r, 0) ? table->item(r, 0)->text() : "<none>",
                   table->item(r, 1) ? table->item(r, 1)->text() : "<none>"});
  return out;
}

// Clicks the Time cell of a row, as the user picks an annotation.
void pick(QTableWidget *table, int row, int column = 0)
{
  const QRect cell = table->visualItemRect(table->item(row, column));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

// Activates the dialog as the window system does on showing it; the table,
// first in the focus chain, then makes its first cell current by itself.
void activate(QWidget *dialog)
{
  QApplication::setActiveWindow(dialog);
  dialog->activateWindow();
  QCoreApplication::processEvents();
}

}  // namespace

using Annotations = DialogTest;

TEST_F(Annotations, FileWithoutAnnotationSignalShowsTheLabel)
{
  EdfFile f;
  f.signalheaders = {SignalHeader{}};
  f.records(2, nullptr);
  openrecording(f);
  QWidget *dialog = trigger("annotationsaction", "EDF Annotations");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->findChild<QTableWidget *>(), nullptr);
  const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
  ASSERT_EQ(labels.size(), 1);
  EXPECT_EQ(labels[0]->text(), "This file does not contain annotations");
  ASSERT_EQ(dialog->findChildren<QPushButton *>().size(), 1);
  QTest::mouseClick(button(dialog, "O.K."), Qt::LeftButton);
  processdeletes();
  EXPECT_EQ(livewindows("EDF Annotations"), 0);
}

TEST_F(Annotations, OnlyTimekeepingTalsGiveAnEmptyTable)
{
  openrecording(annotated({"", "", ""}));
  QWidget *dialog = trigger("annotationsaction", "EDF Annotations");
  ASSERT_NE(dialog, nullptr);
  auto *table = dialog->findChild<QTableWidget *>();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rowCount(), 0);
  ASSERT_EQ(table->columnCount(), 2);
  EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "Time");
  EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "Annotation");
  EXPECT_FALSE(table->verticalHeader()->isVisible());
}

TEST_F(Annotations, NothingWithoutARecording)
{
  EXPECT_EQ(trigger("annotationsaction", "EDF Annotations"), nullptr);
}

// A header may announce millions of records whose annotation signal has no
// samples: no record can hold a TAL, and the dialog must come up at once.
TEST_F(Annotations, AnnotationSignalWithoutSamplesOpensAtOnce)
{
  EdfFile f;
  SignalHeader s;
  s.spr = "0";
  f.signalheaders = {s, annotationsignal(0)};
  f.numrecords = "99999999";
  openrecording(f);
  ASSERT_EQ(window->edfHandler().numofrecords, 99999999);
  QElapsedTimer clock;
  clock.start();
  QWidget *dialog = trigger("annotationsaction", "EDF Annotations");
  ASSERT_NE(dialog, nullptr);
  EXPECT_LT(clock.elapsed(), 2000);
  auto *table = dialog->findChild<QTableWidget *>();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rowCount(), 0);
}

namespace {

// Records 0 to 5 of the listing fixture.
EdfFile listing()
{
  return annotated({
      tal("+12.5", {"Beep"}, "3") + tal("+13", {"Second of record 0"}),
      "",
      tal("-2.0", {"Before the start"}),
      tal("+30", {"Thirty"}),
      tal("+40", {"Part one ", "part two"}),
      tal("+50", {""}),  // a TAL without text adds no row
      tal("+12.5", {"Beep again"}),
  });
}

const std::vector<Row> listed = {
    {"+12.5,3", "Beep"},
    {"-2.0", "Before the start"},
    {"+30", "Thirty"},
    {"+40", "Part one part two"},
    {"+12.5", "Beep again"},
};

}  // namespace

TEST_F(Annotations, ListsTheFirstTalAfterTimekeepingOfEachRecord)
{
  openrecording(listing());
  QWidget *dialog = trigger("annotationsaction", "EDF Annotations");
  ASSERT_NE(dialog, nullptr);
  auto *table = dialog->findChild<QTableWidget *>();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(rows(table), listed);
  EXPECT_EQ(table->item(0, 0)->type(), QTableWidgetItem::Type);
  // Nothing in the table can be edited.
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                     table->visualItemRect(table->item(2, 1)).center());
  EXPECT_EQ(table->item(2, 1)->text(), "Thirty");
}

// The automatic choice of the first cell on activation is the one change
// ignored; every pick after it moves the view, negative onsets excepted.
TEST_F(Annotations, PickingMovesTheViewAfterExactlyOneIgnoredChange)
{
  openrecording(listing());
  QWidget *dialog = trigger("annotationsaction", "EDF Annotations");
  ASSERT_NE(dialog, nullptr);
  auto *table = dialog->findChild<QTableWidget *>();
  ASSERT_NE(table, nullptr);
  window->setStartTime(99);
  activate(dialog);
  ASSERT_TRUE(table->hasFocus());
  ASSERT_EQ(table->currentRow(), 0);
  EXPECT_EQ(window->getStartTime(), 99);

  pick(table, 2);
  EXPECT_EQ(window->getStartTime(), 30);
  pick(table, 1);  // -2.0: listed, but the view stays
  EXPECT_EQ(window->getStartTime(), 30);
  pick(table, 0);
  EXPECT_EQ(window->getStartTime(), 12.5);
  window->setStartTime(7);
  pick(table, 0);  // the current cell again: no change
  EXPECT_EQ(window->getStartTime(), 7);
  pick(table, 0, 1);  // the other cell of the row: the same onset again
  EXPECT_EQ(window->getStartTime(), 12.5);
  pick(table, 4);
  EXPECT_EQ(window->getStartTime(), 12.5);
  pick(table, 3);
  EXPECT_EQ(window->getStartTime(), 40);
  EXPECT_TRUE(dialog->isVisible());
}

TEST_F(Annotations, ArrowKeysMoveTheViewAtEachStep)
{
  openrecording(listing());
  QWidget *dialog = trigger("annotationsaction", "EDF Annotations");
  ASSERT_NE(dialog, nullptr);
  auto *table = dialog->findChild<QTableWidget *>();
  ASSERT_NE(table, nullptr);
  activate(dialog);
  ASSERT_EQ(table->currentRow(), 0);
  window->setStartTime(99);
  const std::vector<std::pair<Qt::Key, double>> steps = {
      {Qt::Key_Down, 99}, {Qt::Key_Down, 30}, {Qt::Key_Down, 40}, {Qt::Key_Down, 12.5},
      {Qt::Key_Up, 40},   {Qt::Key_Up, 30},
  };
  for (std::size_t k = 0; k < steps.size(); ++k) {
    QTest::keyClick(table, steps[k].first);
    EXPECT_EQ(window->getStartTime(), steps[k].second) << "step " << k;
  }
}

namespace {

struct OnsetCase {
  const char *name;
  std::string onset;
  double start;  // -1: the view does not move
};

void PrintTo(const OnsetCase &c, std::ostream *os)
{
  *os << c.onset;
}

class AnnotationOnsets : public DialogTest, public ::testing::WithParamInterface<OnsetCase> {};

}  // namespace

TEST_P(AnnotationOnsets, PickedOnsetSetsTheStartTime)
{
  openrecording(annotated({tal("+1", {"first"}), tal(GetParam().onset, {"picked"})}));
  QWidget *dialog = trigger("annotationsaction", "EDF Annotations");
  ASSERT_NE(dialog, nullptr);
  auto *table = dialog->findChild<QTableWidget *>();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->rowCount(), 2);
  activate(dialog);
  window->setStartTime(99);
  pick(table, 1);
  EXPECT_EQ(window->getStartTime(), GetParam().start < 0 ? 99 : GetParam().start);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AnnotationOnsets,
    ::testing::Values(OnsetCase{"Plain", "+12.5", 12.5}, OnsetCase{"Zero", "+0.000", 0},
                      OnsetCase{"Negative", "-2.0", -1}, OnsetCase{"Unsigned", "12", -1},
                      OnsetCase{"NotANumber", "+abc", 0}, OnsetCase{"Infinite", "+inf", 0},
                      OnsetCase{"Overflowing", "+1e999", 0}),
    [](const ::testing::TestParamInfo<OnsetCase> &info) { return std::string(info.param.name); });

TEST_F(Annotations, DurationIsShownAfterTheOnsetAndPickingUsesTheOnset)
{
  openrecording(annotated({tal("+1", {"first"}), tal("+12.5", {"Beep"}, "3")}));
  QWidget *dialog = trigger("annotationsaction", "EDF Annotations");
  ASSERT_NE(dialog, nullptr);
  auto *table = dialog->findChild<QTableWidget *>();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(rows(table), std::vector<Row>({{"+1", "first"}, {"+12.5,3", "Beep"}}));
  activate(dialog);
  pick(table, 1);
  EXPECT_EQ(window->getStartTime(), 12.5);
}

// Texts longer than any fixed buffer come through whole, decoded as UTF-8.
TEST_F(Annotations, LongUtf8TextShownWhole)
{
  std::string text;
  while (text.size() < 3000) text += "Schlafstadium \xc3\xa4 \xe6\x97\xa5\xe6\x9c\xac ";
  std::string onset = "+1234.";
  onset += std::string(1100, '5');
  openrecording(annotated({tal(onset, {text})}, 2200));
  QWidget *dialog = trigger("annotationsaction", "EDF Annotations");
  ASSERT_NE(dialog, nullptr);
  auto *table = dialog->findChild<QTableWidget *>();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->rowCount(), 1);
  EXPECT_EQ(table->item(0, 1)->text(), QString::fromUtf8(text.c_str()));
  EXPECT_EQ(table->item(0, 0)->text(), QString::fromLatin1(onset.c_str()));
}
