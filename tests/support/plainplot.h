#ifndef SORVANE_TESTS_SUPPORT_PLAINPLOT_H
#define SORVANE_TESTS_SUPPORT_PLAINPLOT_H

#include <QAction>
#include <QFont>
#include <QFontMetrics>
#include <QRect>

#include <cstdio>

#include "edf/edffilehandler.h"
#include "viewer/headertext.h"
#include "viewer/labelplacement.h"
#include "viewer/plotmath.h"
#include "viewer/sorvanewindow.h"

namespace edftest {

// Switches off, through the View menu, everything the plot can draw over
// the bands (the time axis, the annotation markers), so that it draws the
// bands and the start-time text alone.
inline void plainplot(SorvaneWindow &window)
{
  for (const char *name : {"timeaxisaction", "annotationmarkersaction"})
    if (auto *action = window.findChild<QAction *>(name)) action->setChecked(false);
}

// Where the window puts a band's label: at left + 60 or two spaces after a
// scale label it would meet; a pixel wider all round for its black ground.
// The plain drawing puts it at left + 60 always, so comparisons leave it out.
inline QRect bandlabelrect(EDFfilehandler &h, int signal, int left, int top, int bottom,
                           const QFont &font, double zoom = 1)
{
  char label[81] = {}, dimension[81] = {};
  float physmin = 0, physmax = 0;
  int dmin = 0, dmax = 0;
  h.getsignaldata(signal, label, nullptr, dimension, &physmin, &physmax, &dmin, &dmax, nullptr, nullptr);
  // The scale labels give the range drawn at the zoom.
  const plotmath::Range r = plotmath::zoomedrange(physmin, physmax, dmin, dmax, zoom);
  const double pmin = r.low, pmax = r.high;
  const QFontMetrics fm(font);
  auto scale = [&](double v, QPoint at) {
    char text[256];
    std::snprintf(text, sizeof text, "%.2f ", static_cast<double>(v));
    return fm.boundingRect(QString::fromUtf8(text) + headertext(dimension)).translated(at);
  };
  const QRect box = fm.boundingRect(headertext(label));
  const QPoint at = labelplacement::bandlabel(
      {left + 60, top + 10}, box, {scale(pmin, {left + 2, bottom - 2}), scale(pmax, {left + 2, top + 10})},
      fm.horizontalAdvance("  "));
  return box.translated(at).adjusted(-2, -2, 2, 2);
}

}  // namespace edftest

#endif
