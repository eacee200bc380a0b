// The window's standard keys and menu mnemonics, checked on the actions and
// by pressing the keys on a shown window.
#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

#include "viewer/sorvanewindow.h"
#include "viewer/uiseams.h"

namespace {

// Builds a real window for each test, looks up its actions by object name and checks the keys they
// carry, then presses those keys on an active window. The key test swaps the file dialog hook for
// one that counts its calls and returns an empty name, so no modal dialog stops the run.
// findaction records a failure but still returns the null pointer, so a caller must assert on it
// before using it.
QAction *findaction(SorvaneWindow &window, const char *name)
{
  auto *action = window.findChild<QAction *>(name);
  EXPECT_NE(action, nullptr) << name;
  return action;
}

// Cancels the open dialog for a test's lifetime, counting the questions;
// a message box, should one come, is answered too.
class OpenDialogAnswer {
public:
  // Both hooks are copied here, before the body overwrites them, so that the destructor can put
  // them back. The lambda below holds this, so the object must outlive every call through the
  // hook.
  OpenDialogAnswer() : saveddialog(uiseams::getOpenFileName), savedbox(uiseams::information)
  {
    uiseams::getOpenFileName = [this](QWidget *, const QString &, const QString &,
                                      const QString &) {
      ++asked;
      return QString();
    };
    uiseams::information = [](QWidget *, const QString &, const QString &) {};
  }
  ~OpenDialogAnswer()
  {
    uiseams::getOpenFileName = saveddialog;
    uiseams::information = savedbox;
  }
  int asked = 0;

private:
  uiseams::FileDialog saveddialog;
  uiseams::MessageBox savedbox;
};

TEST(WindowShortcuts, OpenAndExitCarryTheStandardKeys)
{
  SorvaneWindow window;
  QAction *open = findaction(window, "openaction");
  QAction *exit = findaction(window, "exitaction");
  ASSERT_TRUE(open && exit);

  EXPECT_TRUE(open->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_O)));
  EXPECT_TRUE(exit->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Q)));
  // A platform may bind several keys or none to a standard action. With none the loop checks
  // nothing, hence the two outright checks above.
  for (const QKeySequence &k : QKeySequence::keyBindings(QKeySequence::Open))
    EXPECT_TRUE(open->shortcuts().contains(k)) << k.toString().toStdString();
  for (const QKeySequence &k : QKeySequence::keyBindings(QKeySequence::Quit))
    EXPECT_TRUE(exit->shortcuts().contains(k)) << k.toString().toStdString();

  // No other action takes a key that the two standard ones use.
  for (const char *name : {"exportaction", "edfdataaction", "signalsaction",
                           "annotationsaction", "aboutaction"}) {
    QAction *other = findaction(window, name);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->shortcuts().isEmpty()) << name;
  }
}

TEST(WindowShortcuts, MenusKeepTheirMnemonics)
{
  SorvaneWindow window;
  QStringList titles;
  for (QMenuBar *bar : window.findChildren<QMenuBar *>())
    for (QAction *menu : bar->actions()) titles << menu->text();
  // Sorting makes the comparison independent of the order in which the bars are found; '&' sorts
  // before 'F', which puts "Fi&lter" last.
  titles.sort();
  EXPECT_EQ(titles, (QStringList{"&EDF", "&File", "&Help", "&Montage", "&View", "Fi&lter"}));
}

TEST(WindowShortcuts, CtrlOAsksForAFileAndCtrlQClosesTheWindow)
{
  // Declared before the window, so the hooks stay replaced until the window is destroyed.
  OpenDialogAnswer answer;
  SorvaneWindow window;
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(answer.asked, 1);
  EXPECT_TRUE(window.isVisible());

  QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(answer.asked, 1);
}

}  // namespace
