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
  // Onset order gives texts that begin left to right; the first of those
  // that begin together is the one shown.
  for (std::size_t k = 0; k < out.size(); ++k) {
    if (k > 0 && out[k].textx == out[k - 1].textx) continue;
    std::size_t next = k + 1;
    while (next < out.size() && out[next].textx == out[k].textx) ++next;
    const int limit = next < out.size() ? out[next].textx - gap : right;
    out[k].textroom = std::max(0, limit - out[k].textx);
  }
  return out;
}

}  // namespace markerplacement
