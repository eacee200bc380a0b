#ifndef SORVANE_TESTS_DIALOGS_DIALOGHELPERS_H
#define SORVANE_TESTS_DIALOGS_DIALOGHELPERS_H

// What the dialog tests share: a real main window that opens fixtures from
// a temporary directory, and ways to find a dialog and its widgets the way
// a user sees them, by title, type and text.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/edfbuilder.h"
#include "tests/support/tempdir.h"
#include "viewer/sorvanewindow.h"

namespace dialogtest {

// The shown top-level window titled `title`, or null.
inline QWidget *shownwindow(const QString &title)
{
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == title) return w;
  return nullptr;
}

// Every top-level window titled `title`, shown or not, not yet deleted.
inline int livewindows(const QString &title)
{
  int count = 0;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->windowTitle() == title) ++count;
  return count;
}

inline void processdeletes()
{
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

template <typename W>
W *withtext(QWidget *parent, const QString &text)
{
  for (W *w : parent->findChildren<W *>())
    if (w->text() == text) return w;
  return nullptr;
}

inline QAbstractButton *button(QWidget *parent, const QString &text)
{
  return withtext<QAbstractButton>(parent, text);
}

// A main window with its own temporary directory; dialogs left open by a
// test are closed and deleted before the window goes.
class DialogTest : public ::testing::Test {
protected:
  void TearDown() override
  {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w != window.get() && w->isWindow() && w->isVisible()) w->close();
    processdeletes();
  }

  // Writes `file` and opens it in the window.
  void openrecording(const edftest::EdfFile &file, const std::string &name = "rec.edf")
  {
    const std::string path = dir.file(name);
    file.write(path);
    ASSERT_TRUE(window->fileOpen(path.c_str()));
  }

  // Triggers the named menu action and returns the shown window titled
  // `title`, or null when none came up.
  QWidget *trigger(const char *action, const QString &title)
  {
    QAction *a = window->findChild<QAction *>(action);
    EXPECT_NE(a, nullptr) << action;
    if (a == nullptr) return nullptr;
    a->trigger();
    QCoreApplication::processEvents();
    return shownwindow(title);
  }

  edftest::TempDir dir;
  std::unique_ptr<SorvaneWindow> window = std::make_unique<SorvaneWindow>();
};

}  // namespace dialogtest

#endif
