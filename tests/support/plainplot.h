#ifndef SORVANE_TESTS_SUPPORT_PLAINPLOT_H
#define SORVANE_TESTS_SUPPORT_PLAINPLOT_H

#include <QAction>

#include "viewer/sorvanewindow.h"

namespace edftest {

// Switches off, through the View menu, everything the plot can draw over
// the bands (the time axis), so that it draws the bands and the start-time
// text alone.
inline void plainplot(SorvaneWindow &window)
{
  if (auto *axis = window.findChild<QAction *>("timeaxisaction")) axis->setChecked(false);
}

}  // namespace edftest

#endif
