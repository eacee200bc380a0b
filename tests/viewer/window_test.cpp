// The main window: opening, title, failure box and the control slots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QAction>
#include <QDir>

#include <fcntl.h>

#include <clocale>

#include "tests/support/edfbuilder.h"
#include "tests/support/tempdir.h"
#include "tests/viewer/windowfixture.h"
#include "viewer/sorvanewindow.h"
#include "viewer/uiseams.h"

using namespace edftest;

using viewertest::BoxRecorder;
using viewertest::recording;

// Drives a real window through its public calls and through widgets found by object name, and
// checks title, start time, fields and signal flags. Recordings are written to a temporary
// directory made by each test that needs one. Where a failed open is expected, a BoxRecorder
// collects the message boxes; the one test without it lets the real box come up and answers it
// from a timer. Dialog answers are given by replacing the hook in uiseams.
TEST(Window, TitleAfterOpenAndAfterAFailedOpen)
{
  TempDir dir;
  BoxRecorder rec;
  SorvaneWindow w;
  EXPECT_EQ(w.windowTitle(), "Sorvane");
  const std::string path = recording(dir, "rec.edf", 4);
  ASSERT_TRUE(w.fileOpen(path.c_str()));
  EXPECT_EQ(w.windowTitle(), "Sorvane : rec.edf");
  EXPECT_TRUE(w.fileIsOpen());
  EXPECT_TRUE(w.edfHandler().readonly);
  // Held read-only from the open on: the descriptor was never writable.
  EXPECT_EQ(accessmode(fileno(w.edfHandler().file)), O_RDONLY);
  EXPECT_TRUE(w.getShowSignal(0));
  EXPECT_TRUE(w.getShowSignal(1));
  EXPECT_FALSE(w.getShowSignal(2));

  const std::string missing = dir.file("gone.edf");
  EXPECT_FALSE(w.fileOpen(missing.c_str()));
  // The recording opened before is gone too: a failed open does not fall back to it.
  EXPECT_FALSE(w.fileIsOpen());
  // No recording is shown, so the title names none.
  EXPECT_EQ(w.windowTitle(), "Sorvane");
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(rec.boxes[0].title, "Cannot load file...");
  EXPECT_EQ(rec.boxes[0].text, QString::fromStdString(missing) + "\nThe file cannot be opened for reading.");

  // A path without '/' is its own base name.
  const std::string cwd = QDir::currentPath().toStdString();
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir.path())));
  // EXPECT, not ASSERT: returning here would skip the line that restores the working directory,
  // which the whole process shares.
  EXPECT_TRUE(w.fileOpen("rec.edf"));
  EXPECT_EQ(w.windowTitle(), "Sorvane : rec.edf");
  QDir::setCurrent(QString::fromStdString(cwd));
}

TEST(Window, TooShortFileNamesTheReasonOnASecondLine)
{
  TempDir dir;
  BoxRecorder rec;
  SorvaneWindow w;
  const std::string path = dir.file("short.edf");
  EdfFile f;
  // The fixed part of an EDF header is 256 bytes, so 100 bytes end inside it.
  std::string bytes = f.header().substr(0, 100);
  FILE *out = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  EXPECT_FALSE(w.fileOpen(path.c_str()));
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(rec.boxes[0].text,
            QString::fromStdString(path) + "\nThe file is too short to hold an EDF header.");
}

TEST(Window, FailureBoxShowsThePathAsPlainText)
{
  SorvaneWindow w;
  QString seen;
  // Starts as something other than the expected format, so the check fails if the timer's function
  // never ran.
  Qt::TextFormat format = Qt::RichText;
  // The real box, answered as soon as it is up.
  QTimer::singleShot(0, [&] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seen = box->text();
    format = box->textFormat();
    box->accept();
  });
  // The call blocks in the box's own event loop, and that loop fires the timer set above. Without
  // the queued accept the test would hang here. The tags in the name must come back literally.
  EXPECT_FALSE(w.fileOpen("/nonexistent/<b>x</b>.edf"));
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_TRUE(seen.startsWith("/nonexistent/<b>x</b>.edf"));
}

TEST(Window, CancellingFileOpenChangesNothing)
{
  TempDir dir;
  BoxRecorder rec;
  SorvaneWindow w;
  ASSERT_TRUE(w.fileOpen(recording(dir, "rec.edf", 4).c_str()));
  QString caption, directory, filter;
  // An empty name stands for a cancelled dialog. The lambda writes to this test's locals by
  // reference, so it must not be called once they are gone.
  uiseams::getOpenFileName = [&](QWidget *, const QString &c, const QString &d, const QString &f) {
    caption = c;
    directory = d;
    filter = f;
    return QString();
  };
  w.fileOpen();
  EXPECT_EQ(caption, "Open File");
  // The folder of the recording opened last.
  EXPECT_EQ(directory, QString::fromStdString(dir.path()));
  // EDF and BDF together first, upper-case names too; "EDF files" stays.
  const QStringList entries = filter.split(";;");
  // value(0) yields an empty string on an empty list, where indexing would assert.
  EXPECT_EQ(entries.value(0), "EDF and BDF files (*.edf *.EDF *.bdf *.BDF)");
  EXPECT_TRUE(entries.contains("EDF files (*.edf)")) << filter.toStdString();
  EXPECT_TRUE(rec.boxes.empty());
  EXPECT_TRUE(w.fileIsOpen());
  EXPECT_EQ(w.windowTitle(), "Sorvane : rec.edf");
  EXPECT_EQ(w.edfHandler().numofrecords, 4);

  // Seven records instead of four, so the count shows that the handler holds the new file and not
  // just that the title changed.
  const std::string other = recording(dir, "other.edf", 7);
  uiseams::getOpenFileName = [&](QWidget *, const QString &, const QString &, const QString &) {
    return QString::fromStdString(other);
  };
  w.fileOpen();
  EXPECT_EQ(w.windowTitle(), "Sorvane : other.edf");
  EXPECT_EQ(w.edfHandler().numofrecords, 7);
}

TEST(Window, ScrollBarMovesTheStartTime)
{
  TempDir dir;
  SorvaneWindow w;
  auto *hbar = w.findChild<QScrollBar *>("hbar");
  ASSERT_NE(hbar, nullptr);
  hbar->setValue(10);  // no file: nothing happens
  EXPECT_EQ(w.getStartTime(), 0);

  ASSERT_TRUE(w.fileOpen(recording(dir, "rec.edf", 100).c_str()));
  w.findChild<QLineEdit *>("screentimeedit")->setText("10");
  // The bar runs to 99 over the span 100 - 10 = 90 seconds, so 33 gives 90 × 33 / 99 = 30, and 99
  // gives the last full screen at 90.
  hbar->setValue(33);
  EXPECT_DOUBLE_EQ(w.getStartTime(), 30.0);
  hbar->setValue(99);
  EXPECT_DOUBLE_EQ(w.getStartTime(), 90.0);

  // A second file starts at 0, and the thumb with it.
  ASSERT_TRUE(w.fileOpen(recording(dir, "short.edf", 4).c_str()));
  // The bar stood at 99 from the file before; unless both are reset, thumb and start time would
  // disagree.
  EXPECT_EQ(w.getStartTime(), 0);
  EXPECT_EQ(hbar->value(), 0);
  // The span is now 4 - 10 = -6 seconds, so value 33 maps to -2.
  hbar->setValue(33);  // shorter than the screen time: negative start
  EXPECT_LT(w.getStartTime(), 0);
}

TEST(Window, ScreenTimeField)
{
  SorvaneWindow w;
  auto *edit = w.findChild<QLineEdit *>("screentimeedit");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), "5");
  struct Case {
    const char *text;
    double expected;
  };
  // The rows build on each other. "2.5" is read up to the point as 2, and the refused texts after
  // it leave that 2 in force. "12abc" counts by its leading digits, and the overlong number stops
  // at the largest signed 64-bit value.
  const Case cases[] = {{"2.5", 2}, {"0", 2}, {"-3", 2}, {"abc", 2}, {"", 2},
                        {"12abc", 12}, {"99999999999999999999999", 9223372036854775807.0}};
  for (const Case &c : cases) {
    edit->setText(c.text);
    EXPECT_DOUBLE_EQ(w.getScreenTime(), c.expected) << c.text;
  }
}

TEST(Window, PlusAndMinusButtons)
{
  SorvaneWindow w;
  auto *edit = w.findChild<QLineEdit *>("screentimeedit");
  auto *minus = w.findChild<QPushButton *>("decreasebutton");
  auto *plus = w.findChild<QPushButton *>("increasebutton");
  ASSERT_TRUE(edit && minus && plus);
  EXPECT_EQ(minus->text(), "-");
  EXPECT_EQ(plus->text(), "+");
  QTest::mouseClick(plus, Qt::LeftButton);
  EXPECT_EQ(w.getScreenTime(), 6);
  // 1 is the lower limit: minus must change neither the value nor the text.
  edit->setText("1");
  QTest::mouseClick(minus, Qt::LeftButton);
  EXPECT_EQ(w.getScreenTime(), 1);
  EXPECT_EQ(edit->text(), "1");
  // Plus replaces unreadable text with 1, not with 2, which would be one more than the screen time
  // in force.
  edit->setText("abc");
  QTest::mouseClick(plus, Qt::LeftButton);
  EXPECT_EQ(edit->text(), "1");
  EXPECT_EQ(w.getScreenTime(), 1);
  edit->setText("3");
  QTest::mouseClick(minus, Qt::LeftButton);
  EXPECT_EQ(w.getScreenTime(), 2);
}

TEST(Window, ZoomFieldAcceptsPointAndCommaInEveryLocale)
{
  // The C locale writes decimals with a point, the German one with a comma, and the C library's
  // number parsing follows the locale. Both marks must work under both.
  for (const char *locale : {"C", "de_DE.UTF-8"}) {
    NumericLocale guard(locale);
    ASSERT_TRUE(guard.ok()) << locale << " is not installed";
    SorvaneWindow w;
    auto *edit = w.findChild<QLineEdit *>("yzoomedit");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "1");
    edit->setText("1,5");
    EXPECT_DOUBLE_EQ(w.getYZoom(), 1.5) << locale;
    // Moves the zoom away from 1.5, so the value left by the comma cannot pass for a successful
    // read of the point.
    edit->setText("2");
    edit->setText("1.5");
    EXPECT_DOUBLE_EQ(w.getYZoom(), 1.5) << locale;
    // Zero, negative and unreadable texts leave the last accepted zoom in force.
    for (const char *bad : {"0", "-1", "abc", ""}) {
      edit->setText(bad);
      EXPECT_DOUBLE_EQ(w.getYZoom(), 1.5) << bad;
    }
  }
}

TEST(Window, LayoutHasTheMenusAndControls)
{
  SorvaneWindow w;
  EXPECT_EQ(w.size(), QSize(450, 400));
  QStringList actions;
  for (QAction *a : w.findChildren<QAction *>()) actions << a->text();
  for (const char *t : {"Open", "Export To csv", "Exit", "EDF Data", "Signals", "Annotations", "About"})
    EXPECT_TRUE(actions.contains(t)) << t;
  auto *plus = w.findChild<QPushButton *>("increasebutton");
  const QRect box = QFontMetrics(plus->font()).boundingRect("+");
  // Measured with the button's own font, so the expected size follows whatever font the platform
  // supplies; the height is cut to a whole pixel.
  EXPECT_EQ(plus->size(), QSize(2 * box.width(), static_cast<int>(1.5 * box.height())));
}

TEST(Window, ExitClosesTheWindow)
{
  SorvaneWindow w;
  // Shown first, because a window that was never shown is invisible anyway and the last check
  // would prove nothing.
  w.show();
  ASSERT_TRUE(w.isVisible());
  w.findChild<QAction *>("exitaction")->trigger();
  EXPECT_FALSE(w.isVisible());
}

TEST(Window, ShowFlagsCoverEverySignal)
{
  TempDir dir;
  EdfFile f;
  for (int i = 0; i < 300; ++i) {
    SignalHeader s;
    s.spr = "1";
    f.signalheaders.push_back(s);
  }
  f.records(2, nullptr);
  const std::string path = dir.file("many.edf");
  f.write(path);
  SorvaneWindow w;
  // Set before any file is open, so opening one must switch on flags 0 to 299 without clearing or
  // cutting off what lies beyond.
  w.setShowSignal(350, true);  // beyond the file: kept as it is
  ASSERT_TRUE(w.fileOpen(path.c_str()));
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(w.getShowSignal(i)) << i;
  EXPECT_TRUE(w.getShowSignal(350));
  // A flag below a set one but past the file's signals stays off, and a negative index answers
  // false.
  EXPECT_FALSE(w.getShowSignal(349));
  EXPECT_FALSE(w.getShowSignal(-1));
}
