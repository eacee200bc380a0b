// Moving through a recording in the real window: the keys wherever the
// focus is, the wheel over the plot, "Go to time", and the scroll bar and
// position line following every move.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/annotatedrecordings.h"
#include "tests/support/edfbuilder.h"
#include "tests/support/tempdir.h"
#include "tests/viewer/windowfixture.h"
#include "viewer/gototimedialog.h"
#include "viewer/paintwidget.h"
#include "viewer/sorvanewindow.h"

using namespace edftest;

namespace {

// A shown, active window on a recording of `seconds`, at a screen of 10 s.
struct Shown {
  TempDir dir;
  SorvaneWindow window;
  QWidget *plot = window.findChild<PaintWidget *>("paintwidget");
  QLineEdit *seconds = window.findChild<QLineEdit *>("screentimeedit");
  QLineEdit *zoom = window.findChild<QLineEdit *>("yzoomedit");
  QScrollBar *hbar = window.findChild<QScrollBar *>("hbar");
  QLabel *position = window.findChild<QLabel *>("positionlabel");
  double total;

  explicit Shown(int length) : total(length)
  {
    EXPECT_TRUE(window.fileOpen(viewertest::recording(dir, "rec.edf", length).c_str()));
    seconds->setText("10");
    window.show();
    QApplication::setActiveWindow(&window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  // Where the bar's own mapping, (total − 10) × v / 99, puts the start.
  int thumbfor(double start) const
  {
    const long v = std::lround(start * 99 / (total - 10));
    return static_cast<int>(std::clamp(v, 0L, 99L));
  }
  void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
  {
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : &window, static_cast<Qt::Key>(key), modifiers);
  }
  void wheel(int angle)
  {
    const QPointF at(plot->width() / 2.0, plot->height() / 2.0);
    QWheelEvent event(at, QPointF(plot->mapToGlobal(at.toPoint())), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot, &event);
  }
  GoToTimeDialog *gotodialog() const
  {
    for (GoToTimeDialog *d : window.findChildren<GoToTimeDialog *>())
      if (d->isVisible()) return d;
    return nullptr;
  }
};

void processdeletes()
{
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

struct Step {
  int key;
  double start;  // after the key
};

struct KeysCase {
  const char *name;
  int length;
  const char *focus;  // objectName of the control with the focus
  std::vector<Step> steps;
};
void PrintTo(const KeysCase &c, std::ostream *os) { *os << c.name; }

class NavigationKeys : public ::testing::TestWithParam<KeysCase> {};

TEST_P(NavigationKeys, MoveTheViewAndTheThumbAndLeaveTheFieldsAlone)
{
  const KeysCase &c = GetParam();
  Shown s(c.length);
  QWidget *focus = s.window.findChild<QWidget *>(c.focus);
  ASSERT_NE(focus, nullptr);
  if (focus == s.plot)
    QTest::mouseClick(s.plot, Qt::LeftButton);  // a click gives the plot the focus
  else
    focus->setFocus();
  ASSERT_TRUE(focus->hasFocus());
  const QString secondstext = s.seconds->text(), zoomtext = s.zoom->text();
  for (std::size_t k = 0; k < c.steps.size(); ++k) {
    s.press(c.steps[k].key);
    EXPECT_DOUBLE_EQ(s.window.getStartTime(), c.steps[k].start)
        << "step " << k << ", " << QKeySequence(c.steps[k].key).toString().toStdString();
    EXPECT_EQ(s.hbar->value(), s.thumbfor(c.steps[k].start)) << "step " << k;
  }
  EXPECT_EQ(s.seconds->text(), secondstext);
  EXPECT_EQ(s.zoom->text(), zoomtext);
  EXPECT_DOUBLE_EQ(s.window.getScreenTime(), 10);
  EXPECT_TRUE(focus->hasFocus());
}

// A 100-s recording's full screens start from 0 to 90, a 1-h one's to 3590.
// The steps of 1 s are off the bar's grid of values: a thumb that moved
// the view back onto it would show as a start of a whole value's worth.
INSTANTIATE_TEST_SUITE_P(
    Recordings, NavigationKeys,
    ::testing::Values(
        KeysCase{"ShortInThePlot", 100, "paintwidget",
                 {{Qt::Key_PageDown, 10}, {Qt::Key_PageDown, 20}, {Qt::Key_Right, 21}, {Qt::Key_Right, 22},
                  {Qt::Key_Left, 21}, {Qt::Key_End, 90}, {Qt::Key_PageDown, 90}, {Qt::Key_Right, 90},
                  {Qt::Key_PageUp, 80}, {Qt::Key_Home, 0}, {Qt::Key_PageUp, 0}, {Qt::Key_Left, 0}}},
        KeysCase{"ShortInTheSecondsField", 100, "screentimeedit",
                 {{Qt::Key_PageDown, 10}, {Qt::Key_Right, 10}, {Qt::Key_Left, 10}, {Qt::Key_End, 90},
                  {Qt::Key_PageDown, 90}, {Qt::Key_PageUp, 80}, {Qt::Key_Home, 0}, {Qt::Key_PageUp, 0}}},
        KeysCase{"HourInThePlot", 3600, "paintwidget",
                 {{Qt::Key_PageDown, 10}, {Qt::Key_Right, 11}, {Qt::Key_End, 3590}, {Qt::Key_PageDown, 3590},
                  {Qt::Key_Left, 3589}, {Qt::Key_PageUp, 3579}, {Qt::Key_Home, 0}, {Qt::Key_Left, 0}}},
        KeysCase{"HourInTheSecondsField", 3600, "screentimeedit",
                 {{Qt::Key_End, 3590}, {Qt::Key_PageDown, 3590}, {Qt::Key_PageUp, 3580},
                  {Qt::Key_Left, 3580}, {Qt::Key_Home, 0}, {Qt::Key_PageDown, 10}, {Qt::Key_Right, 10}}},
        KeysCase{"HourInTheZoomField", 3600, "yzoomedit",
                 {{Qt::Key_PageDown, 10}, {Qt::Key_End, 3590}, {Qt::Key_Home, 0}}},
        KeysCase{"HourOnTheScrollBar", 3600, "hbar", {{Qt::Key_PageDown, 10}, {Qt::Key_End, 3590}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Navigation, ArrowsInAFieldMoveItsCursor)
{
  Shown s(100);
  s.seconds->setFocus();
  s.seconds->setCursorPosition(2);
  s.press(Qt::Key_Left);
  EXPECT_EQ(s.seconds->cursorPosition(), 1);
  s.press(Qt::Key_Home);  // the window's key, not the field's
  EXPECT_EQ(s.seconds->cursorPosition(), 1);
  EXPECT_EQ(s.window.getStartTime(), 0);
}

TEST(Navigation, PositionLineFollowsTheView)
{
  Shown s(100);
  EXPECT_EQ(s.position->text(), QString::fromUtf8("0:00:00 \u2013 0:00:10 of 0:01:40   04:05:06 01.02.2003"));
  s.press(Qt::Key_End);
  EXPECT_EQ(s.position->text(), QString::fromUtf8("0:01:30 \u2013 0:01:40 of 0:01:40   04:06:36 01.02.2003"));
  s.seconds->setText("5");
  EXPECT_EQ(s.position->text(),
            QString::fromUtf8("0:01:30.0 \u2013 0:01:35.0 of 0:01:40.0   04:06:36.0 01.02.2003"));
  s.hbar->setValue(0);
  EXPECT_TRUE(s.position->text().startsWith(QString::fromUtf8("0:00:00.0 \u2013 0:00:05.0 of")));

  // A start date that is no date shows no clock time rather than a wrong one.
  EdfFile f;
  f.startdate = "31.02.03";
  f.signalheaders = {SignalHeader{}};
  f.records(3, nullptr);
  f.write(s.dir.file("baddate.edf"));
  ASSERT_TRUE(s.window.fileOpen(s.dir.file("baddate.edf").c_str()));
  EXPECT_EQ(s.position->text(), QString::fromUtf8("0:00:00.0 \u2013 0:00:05.0 of 0:00:03.0"));

  viewertest::BoxRecorder boxes;
  EXPECT_FALSE(s.window.fileOpen(s.dir.file("gone.edf").c_str()));
  EXPECT_EQ(s.position->text(), "");
}

using edftest::PaintCounter;

TEST(Navigation, AKeyPaintsThePlotOnce)
{
  Shown s(100);
  QTest::mouseClick(s.plot, Qt::LeftButton);
  QCoreApplication::processEvents();
  PaintCounter counter;
  s.plot->installEventFilter(&counter);
  for (int key : {Qt::Key_PageDown, Qt::Key_Right, Qt::Key_End}) {
    counter.paints = 0;
    const int thumb = s.hbar->value();
    s.press(key);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 1) << QKeySequence(key).toString().toStdString();
    EXPECT_NE(s.hbar->value(), thumb);  // the thumb moved, and added no paint
  }
  counter.paints = 0;
  s.press(Qt::Key_PageDown);  // at the end already: nothing moves
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.paints, 0);
}

TEST(Navigation, WheelOverThePlotMovesATenthOfTheScreenPerNotch)
{
  Shown s(100);
  s.window.setStartTime(50);
  struct Turn {
    int angle;
    double start;
  };
  // Down (negative) is forward; a high-resolution wheel's third of a notch
  // moves a third of the step.
  for (const Turn &t : {Turn{-120, 51}, Turn{-240, 53}, Turn{120, 52}, Turn{-40, 52 + 1.0 / 3}, Turn{0, 52 + 1.0 / 3}}) {
    s.wheel(t.angle);
    EXPECT_NEAR(s.window.getStartTime(), t.start, 1e-9) << t.angle;
  }
  s.window.setStartTime(89.5);
  s.wheel(-120 * 3);
  EXPECT_DOUBLE_EQ(s.window.getStartTime(), 90);
  EXPECT_EQ(s.hbar->value(), 99);
  s.window.setStartTime(0.5);
  s.wheel(120 * 3);
  EXPECT_DOUBLE_EQ(s.window.getStartTime(), 0);
}

struct GoToCase {
  const char *text;
  double start;       // where the view goes; negative: it stays
  const char *error;  // what the dialog says then
};

// Ctrl+G from the seconds field; the dialog's field starts with the start.
void expectgoto(const GoToCase &c)
{
  Shown s(100);
  s.window.setStartTime(7);
  s.seconds->setFocus();
  s.press(Qt::Key_G, Qt::ControlModifier);
  GoToTimeDialog *dialog = s.gotodialog();
  ASSERT_NE(dialog, nullptr);
  auto *edit = dialog->findChild<QLineEdit *>("gototimeedit");
  auto *error = dialog->findChild<QLabel *>("gototimeerror");
  ASSERT_TRUE(edit && error);
  EXPECT_EQ(edit->text(), "0:00:07");
  edit->setText(c.text);
  QTest::keyClick(edit, Qt::Key_Return);
  if (c.start >= 0) {
    EXPECT_DOUBLE_EQ(s.window.getStartTime(), c.start);
    EXPECT_EQ(s.hbar->value(), s.thumbfor(c.start));
    EXPECT_EQ(s.gotodialog(), nullptr);
  } else {
    EXPECT_DOUBLE_EQ(s.window.getStartTime(), 7);
    EXPECT_EQ(s.gotodialog(), dialog);
    EXPECT_EQ(error->text().toStdString(), c.error);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(s.gotodialog(), nullptr);
    EXPECT_DOUBLE_EQ(s.window.getStartTime(), 7);
  }
  processdeletes();
  EXPECT_TRUE(s.window.findChildren<GoToTimeDialog *>().isEmpty());
}

TEST(Navigation, GoToTimeGoesThereOrSaysWhyNot)
{
  const char *const notatime = "Not a time: type h:mm:ss, m:ss or seconds.";
  const GoToCase cases[] = {{"1:05", 65, ""}, {"0:00:30,5", 30.5, ""}, {"42.25", 42.25, ""},
                            // Within the last screen: the last full screen shows it.
                            {"95", 90, ""}, {"0:01:40", 90, ""}, {"0", 0, ""},
                            {"abc", -1, notatime}, {"1:60", -1, notatime}, {"-5", -1, notatime},
                            {"", -1, notatime}, {"101", -1, "The recording ends at 0:01:40.0."}};
  for (const GoToCase &c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    expectgoto(c);
  }
}

TEST(Navigation, GoToTimeNeedsARecording)
{
  SorvaneWindow w;
  w.show();
  QApplication::setActiveWindow(&w);
  QTest::keyClick(&w, Qt::Key_G, Qt::ControlModifier);
  EXPECT_TRUE(w.findChildren<GoToTimeDialog *>().isEmpty());
}

struct AnnotationKeysCase {
  const char *name;
  const char *focus;  // objectName of the control with the focus
};
void PrintTo(const AnnotationKeysCase &c, std::ostream *os) { *os << c.name; }

class AnnotationKeys : public ::testing::TestWithParam<AnnotationKeysCase> {};

// N and P wherever the focus is: never typed into a field, each annotation
// in turn begins the screen (counted from the first sample, which lies
// 0.25 s after the header's start), at the first and the last nothing moves.
TEST_P(AnnotationKeys, BeginTheScreenWithTheNextOrPreviousAnnotation)
{
  Shown s(100);
  withannotations(100, [](int r) {
    std::string area = timekeeping("+" + std::to_string(r) + ".25");
    if (r == 0) area += tal("-3", {"Before the recording"});
    if (r == 5) area += tal("+5.25", {"One"}) + tal("+5.25", {"Same time"});
    if (r == 42) area += tal("+42.75", {"Spindle"}, "1.5");
    if (r == 97) area += tal("+97.25", {"Past the last full screen"});
    return area;
  }).write(s.dir.file("annotated.edf"));
  ASSERT_TRUE(s.window.fileOpen(s.dir.file("annotated.edf").c_str()));
  QWidget *focus = s.window.findChild<QWidget *>(GetParam().focus);
  ASSERT_NE(focus, nullptr);
  focus->setFocus();
  ASSERT_TRUE(focus->hasFocus());
  const QString secondstext = s.seconds->text(), zoomtext = s.zoom->text();
  const std::vector<Step> steps = {{Qt::Key_N, 5}, {Qt::Key_N, 42.5}, {Qt::Key_N, 97}, {Qt::Key_N, 97},
                                   {Qt::Key_P, 42.5}, {Qt::Key_P, 5}, {Qt::Key_P, 5}, {Qt::Key_End, 90},
                                   {Qt::Key_P, 42.5}, {Qt::Key_N, 97}};
  for (std::size_t k = 0; k < steps.size(); ++k) {
    s.press(steps[k].key);
    EXPECT_DOUBLE_EQ(s.window.getStartTime(), steps[k].start) << "step " << k;
    EXPECT_EQ(s.hbar->value(), s.thumbfor(steps[k].start)) << "step " << k;
  }
  EXPECT_EQ(s.seconds->text(), secondstext);
  EXPECT_EQ(s.zoom->text(), zoomtext);
  EXPECT_TRUE(focus->hasFocus());
}

INSTANTIATE_TEST_SUITE_P(Focus, AnnotationKeys,
                         ::testing::Values(AnnotationKeysCase{"Plot", "paintwidget"},
                                           AnnotationKeysCase{"SecondsField", "screentimeedit"},
                                           AnnotationKeysCase{"ZoomField", "yzoomedit"},
                                           AnnotationKeysCase{"ScrollBar", "hbar"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Navigation, ThumbFollowsAnAnnotationJumpAndANewOpen)
{
  Shown s(3600);
  EdfFile f;
  SignalHeader sig;
  sig.spr = "4";
  f.signalheaders = {sig, annotationsignal(64)};
  f.records(3600, nullptr, [](int r) {
    const std::string onset = "+" + std::to_string(r);
    return timekeeping(onset) + (r == 1800 || r == 2700 ? tal("+" + std::to_string(r) + ".5", {"Event"}) : "");
  });
  f.write(s.dir.file("annotated.edf"));
  ASSERT_TRUE(s.window.fileOpen(s.dir.file("annotated.edf").c_str()));
  EXPECT_EQ(s.hbar->value(), 0);

  s.window.findChild<QAction *>("annotationsaction")->trigger();
  QTableWidget *table = nullptr;
  for (QWidget *top : QApplication::topLevelWidgets())
    if (top->isVisible() && top->windowTitle() == "EDF Annotations") table = top->findChild<QTableWidget *>();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->rowCount(), 2);
  table->setCurrentCell(0, 0);  // the one change the dialog ignores
  table->setCurrentCell(1, 0);
  EXPECT_DOUBLE_EQ(s.window.getStartTime(), 2700.5);
  EXPECT_EQ(s.hbar->value(), s.thumbfor(2700.5));
  table->window()->close();
  processdeletes();

  ASSERT_TRUE(s.window.fileOpen(s.dir.file("rec.edf").c_str()));
  EXPECT_EQ(s.window.getStartTime(), 0);
  EXPECT_EQ(s.hbar->value(), 0);
  // The bar's next step goes on from where the view is, not from the
  // start of the recording.
  s.window.setStartTime(1800);
  s.hbar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_GT(s.window.getStartTime(), 1800);
  EXPECT_LT(s.window.getStartTime(), 1800 + 2 * 3590.0 / 99);
}

}  // namespace
