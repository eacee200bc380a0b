#include "tests/dialogs/dialoghelpers.h"
#include "tests/support/annotatedrecordings.h"

#include <QElapsedTimer>
#include <QImage>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <cstdio>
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
      tal("+60", {"One of three"}) + tal("+61", {"Two of three"}, "0.5") + tal("+62", {"Three of three"}),
  });
}

const std::vector<Row> listed = {
    {"+12.5,3", "Beep"},
    {"+13", "Second of record 0"},
    {"-2.0", "Before the start"},
    {"+30", "Thirty"},
    {"+40", "Part one part two"},
    {"+12.5", "Beep again"},
    {"+60", "One of three"},
    {"+61,0.5", "Two of three"},
    {"+62", "Three of three"},
};

}  // namespace

TEST_F(Annotations, ListsEveryTalAfterTimekeepingInRecordOrder)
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
                     table->visualItemRect(table->item(3, 1)).center());
  EXPECT_EQ(table->item(3, 1)->text(), "Thirty");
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

  pick(table, 3);
  EXPECT_EQ(window->getStartTime(), 30);
  pick(table, 2);  // -2.0: listed, but the view stays
  EXPECT_EQ(window->getStartTime(), 30);
  pick(table, 0);
  EXPECT_EQ(window->getStartTime(), 12.5);
  window->setStartTime(7);
  pick(table, 0);  // the current cell again: no change
  EXPECT_EQ(window->getStartTime(), 7);
  pick(table, 0, 1);  // the other cell of the row: the same onset again
  EXPECT_EQ(window->getStartTime(), 12.5);
  pick(table, 1);  // the second annotation of record 0
  EXPECT_EQ(window->getStartTime(), 13);
  pick(table, 5);
  EXPECT_EQ(window->getStartTime(), 12.5);
  pick(table, 4);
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
      {Qt::Key_Down, 13}, {Qt::Key_Down, 13}, {Qt::Key_Down, 30}, {Qt::Key_Down, 40},
      {Qt::Key_Down, 12.5}, {Qt::Key_Up, 40}, {Qt::Key_Up, 30},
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
                      OnsetCase{"Overflowing", "+1e999", 0}, OnsetCase{"Exponent", "+1.25e1", 12.5},
                      OnsetCase{"CommaBeforeTheFraction", "+12,5", 12.5}),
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

// A scoring program's hypnogram: the whole night's stages in one record.
TEST_F(Annotations, OneRecordOf857TalsLists856Stages)
{
  openrecording(sleepscoring(856));
  QWidget *dialog = trigger("annotationsaction", "EDF Annotations");
  ASSERT_NE(dialog, nullptr);
  auto *table = dialog->findChild<QTableWidget *>();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->rowCount(), 856);
  for (int k : {0, 1, 7, 100, 855})
    EXPECT_EQ(rows(table)[k], (Row{QString("+%1,30").arg(30 * k), QString::fromStdString(sleepstage(k))}))
        << "epoch " << k;
  activate(dialog);
  pick(table, 855);
  EXPECT_EQ(window->getStartTime(), 30 * 855);
}

namespace {

struct BaseCase {
  const char *name;
  std::string record0;  // record 0's annotation area
  std::string record1;
  double picked;        // where picking the second row starts the view
};
void PrintTo(const BaseCase &c, std::ostream *os) { *os << c.name; }

class AnnotationBase : public DialogTest, public ::testing::WithParamInterface<BaseCase> {};

}  // namespace

// EDF+ counts onsets from the header's start time; the first sample lies at
// record 0's time-keeping onset, and a pick lands on the event's sample.
TEST_P(AnnotationBase, PickLandsOnTheEvent)
{
  const BaseCase &c = GetParam();
  EdfFile f;
  SignalHeader s;
  s.spr = "4";
  f.signalheaders = {s, annotationsignal(64)};
  f.records(2, nullptr, [&](int r) { return r == 0 ? c.record0 : c.record1; });
  openrecording(f);
  QWidget *dialog = trigger("annotationsaction", "EDF Annotations");
  ASSERT_NE(dialog, nullptr);
  auto *table = dialog->findChild<QTableWidget *>();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(table->item(1, 0)->text(), "+12.5");  // shown as stored
  activate(dialog);
  pick(table, 1);
  EXPECT_DOUBLE_EQ(window->getStartTime(), c.picked);
}

INSTANTIATE_TEST_SUITE_P(
    RecordZero, AnnotationBase,
    ::testing::Values(
        BaseCase{"StartsAfterTheHeadersTime", timekeeping("+0.3945312") + tal("+0.5", {"early"}),
                 timekeeping("+1.3945312") + tal("+12.5", {"Spike"}), 12.5 - 0.3945312},
        BaseCase{"StartsAtTheHeadersTime", timekeeping("+0") + tal("+0.5", {"early"}),
                 timekeeping("+1") + tal("+12.5", {"Spike"}), 12.5},
        // Plain EDF with an annotation signal: no time-keeping TAL in record 0.
        BaseCase{"HoldsNoTal", "", timekeeping("+1") + tal("+0.5", {"early"}) + tal("+12.5", {"Spike"}),
                 12.5}),
    [](const ::testing::TestParamInfo<BaseCase> &info) { return std::string(info.param.name); });

// Under AddressSanitizer every allocation records its whole stack (the
// leak suppressions need it), which makes the 200,000 items cost seconds
// that they do not cost the program: there a tenth of the rows checks the
// same code, without the time bound.
#if defined(__SANITIZE_ADDRESS__)
constexpr int manyrecords = 1000;
#else
constexpr int manyrecords = 10000;
#endif

TEST_F(Annotations, HundredThousandAnnotationsOpenInUnderASecond)
{
  openrecording(manyannotations(manyrecords, 10));
  ASSERT_EQ(window->annotationIndex().size(), 10u * manyrecords);
  QElapsedTimer clock;
  clock.start();
  QWidget *dialog = trigger("annotationsaction", "EDF Annotations");
  ASSERT_NE(dialog, nullptr);
  const QImage shown = dialog->grab().toImage();
  const qint64 ms = clock.elapsed();
  auto *table = dialog->findChild<QTableWidget *>();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->rowCount(), 10 * manyrecords);
  const std::string last = std::to_string(manyrecords - 1);
  EXPECT_EQ(rows(table).back(), (Row{QString::fromStdString("+" + last + ".9000"),
                                     QString::fromStdString("Event " + last + ".9")}));
  EXPECT_FALSE(shown.isNull());
  std::printf("dialog of %d annotations shown in %lld ms\n", 10 * manyrecords, static_cast<long long>(ms));
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(ms, 1000);
#endif
}
