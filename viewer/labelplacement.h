#ifndef SORVANE_VIEWER_LABELPLACEMENT_H
#define SORVANE_VIEWER_LABELPLACEMENT_H

// Where the plot's texts go, as pure functions of their rectangles, so
// that a test can check that no two of them overlap.  A text's `box` is
// its bounding rectangle relative to the left end of its baseline (what
// QFontMetrics::boundingRect gives); drawn at point p it covers
// box.translated(p).

#include <QPoint>
#include <QRect>
#include <vector>

namespace labelplacement {

// A band's signal label: at `preferred` unless its box there meets one of
// `avoid` (the band's scale labels) or comes within `gap` pixels of it
// sideways; then `gap` pixels after the right end of what it meets, on
// the same baseline.
QPoint bandlabel(QPoint preferred, const QRect &box, const std::vector<QRect> &avoid, int gap);

// x of the band's vertical grid lines and the elapsed time at each, as
// the trace maps time to pixels: start + (x − left) / (right − left) ×
// screen time.
struct GridTime {
  int x;
  double seconds;
};
std::vector<GridTime> gridtimes(const std::vector<int> &gridxs, int left, int right, double start,
                                double screentime);

// One time-axis label to draw: which grid line it names, and the left end
// of its baseline.
struct AxisLabel {
  int grid;
  QPoint at;
};

// The time-axis labels on `baseline`, each centred under its grid line
// at `xs[k]`: moved left where it would leave the widget's `width`, and
// left out where it would come within `gap` pixels sideways of
// `keepclear` (the start-time text).  Every grid line is labelled when
// the labels have room, otherwise every second, fifth or tenth one,
// counted back from the last, so that no two labels come within `gap`
// of each other.
std::vector<AxisLabel> timeaxis(const std::vector<int> &xs, const std::vector<QRect> &boxes,
                                int baseline, int width, const QRect &keepclear, int gap);

}  // namespace labelplacement

#endif
