#include "viewer/markerplacement.h"

#include <algorithm>
#include <cmath>

#include "viewer/annotationindex.h"

namespace markerplacement {

int column(double seconds, double start, double screentime, int left, int right)
{
  const double x = left + std::floor((seconds - start) / screentime * (right - left));
  // NaN fails both comparisons and lands left of the plot.
  if (!(x >= left - 1)) return left - 1;
  if (x > right + 1) return right + 1;
  return static_cast<int>(x);
}

std::vector<Mark> marks(const AnnotationIndex &index, double start, double screentime, int left,
                        int right, int gap)
{
  std::vector<Mark> out;
  if (!(screentime > 0) || right <= left) return out;
  const double end = start + screentime;
  for (std::size_t i : index.between(start, end)) {
    Mark m{};
    m.annotation = i;
    const double onset = index.onset(i);
    m.line = onset >= start;
    m.x = column(onset, start, screentime, left, right);
    if (index.hasduration(i)) {
      m.spanleft = std::max(m.x, left);
      m.spanright = std::min(column(onset + index.duration(i), start, screentime, left, right), right);
    }
    m.textx = (m.line ? m.x : left) + 2;
    out.push_back(m);
  }
  // Onset order gives texts that begin left to right.  Of those that
  // begin together the latest begun is shown, the first of equal onsets:
  // at the left edge that is the event which begins there or the span
  // most recently begun, not one that merely runs on from before (a
  // scored night's stage ends where the next begins).
  for (std::size_t k = 0; k < out.size();) {
    std::size_t next = k + 1, shown = k;
    for (; next < out.size() && out[next].textx == out[k].textx; ++next)
      if (index.onset(out[next].annotation) > index.onset(out[shown].annotation)) shown = next;
    const int limit = next < out.size() ? out[next].textx - gap : right;
    out[shown].textroom = std::max(0, limit - out[shown].textx);
    k = next;
  }
  return out;
}

}  // namespace markerplacement
