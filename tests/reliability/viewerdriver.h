#ifndef SORVANE_TESTS_RELIABILITY_VIEWERDRIVER_H
#define SORVANE_TESTS_RELIABILITY_VIEWERDRIVER_H

// Drives a real SorvaneWindow through everything a user can do with an
// open recording: paints at several screen times, start times and zooms,
// the scroll bar from end to end, every dialog, and the CSV export.

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QScrollBar>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <string>
#include <vector>

#include "tests/support/uistandins.h"
#include "viewer/sorvanewindow.h"
#include "viewer/uiseams.h"

namespace reliability {

using edftest::BoxRecorder;

inline QImage grabplot(SorvaneWindow &w)
{
  QWidget *plot = w.findChild<QWidget *>("paintwidget");
  return plot ? plot->grab().toImage() : QImage();
}

// Grabs and closes every top-level window but the main one: the dialogs
// an action brought up.
inline int closedialogs(SorvaneWindow &w)
{
  int closed = 0;
  for (QWidget *top : QApplication::topLevelWidgets()) {
    if (top == &w || !top->isVisible()) continue;
    (void)top->grab();
    top->close();
    ++closed;
  }
  QApplication::processEvents();
  return closed;
}

// Triggers one of the window's actions; a dialog that runs its own modal
// loop is grabbed and closed from inside that loop.
inline void trigger(SorvaneWindow &w, const char *name)
{
  QAction *a = w.findChild<QAction *>(name);
  if (a == nullptr) return;
  QTimer modal;
  modal.setInterval(50);
  QObject::connect(&modal, &QTimer::timeout, [] {
    if (QWidget *m = QApplication::activeModalWidget()) {
      (void)m->grab();
      m->close();
    }
  });
  modal.start();
  a->trigger();
  modal.stop();
  QApplication::processEvents();
  closedialogs(w);
}

// The whole tour.  `csvpath` receives the export.
inline void viewall(SorvaneWindow &w, const QString &csvpath)
{
  w.show();
  auto *screentime = w.findChild<QLineEdit *>("screentimeedit");
  auto *yzoom = w.findChild<QLineEdit *>("yzoomedit");
  auto *hbar = w.findChild<QScrollBar *>("hbar");
  const char *screentimes[] = {"1", "5", "30", "3600"};
  const double starts[] = {0, 2.5, -1, -3600, 1e6};
  for (const char *st : screentimes) {
    if (screentime) screentime->setText(st);
    for (double s : starts) {
      w.setStartTime(s);
      (void)grabplot(w);
    }
  }
  if (yzoom) {
    for (const char *z : {"0.001", "1000", "1"}) {
      yzoom->setText(z);
      (void)grabplot(w);
    }
  }
  if (screentime) screentime->setText("5");
  if (hbar) {
    for (int v : {hbar->maximum(), hbar->maximum() / 2, hbar->minimum()}) {
      hbar->setValue(v);
      (void)grabplot(w);
    }
  }
  trigger(w, "edfdataaction");
  trigger(w, "signalsaction");
  trigger(w, "annotationsaction");
  trigger(w, "aboutaction");
  (void)grabplot(w);
  w.exportToCSV(csvpath);
}

}  // namespace reliability

#endif
