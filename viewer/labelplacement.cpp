#include "viewer/labelplacement.h"

#include <algorithm>

namespace labelplacement {

namespace {

// r grown by `gap` to the left and right: texts on the same lines need
// that much room between them, texts one above the other none.
QRect margin(const QRect &r, int gap) { return r.adjusted(-gap, 0, gap, 0); }

}  // namespace

QPoint bandlabel(QPoint preferred, const QRect &box, const std::vector<QRect> &avoid, int gap)
{
  QPoint at = preferred;
  // Each move goes right past the rectangle met, so this ends after at
  // most one move per rectangle.
  for (std::size_t moves = 0; moves <= avoid.size(); ++moves) {
    const QRect here = box.translated(at);
    int past = at.x();
    bool met = false;
    for (const QRect &r : avoid) {
      if (r.isEmpty() || !margin(here, gap).intersects(r)) continue;
      met = true;
      past = std::max(past, r.right() + 1 + gap - box.left());
    }
    if (!met) break;
    at.setX(past);
  }
  return at;
}

std::vector<GridTime> gridtimes(const std::vector<int> &gridxs, int left, int right, double start,
                                double screentime)
{
  std::vector<GridTime> out;
  const int w = right - left;
  for (int x : gridxs)
    out.push_back({x, w > 0 ? start + static_cast<double>(x - left) / w * screentime : start});
  return out;
}

std::vector<AxisLabel> timeaxis(const std::vector<int> &xs, const std::vector<QRect> &boxes,
                                int baseline, int width, const QRect &keepclear, int gap)
{
  const int count = static_cast<int>(std::min(xs.size(), boxes.size()));
  std::vector<AxisLabel> placed;
  for (int stride : {1, 2, 5, 10}) {
    placed.clear();
    bool crowded = false, any = false;
    QRect previous;
    // Counted from the right, so that the last grid line, the end of the
    // screen, keeps its label at every stride.
    for (int k = count - 1; k >= 0; k -= stride) {
      const QRect &box = boxes[k];
      QPoint at(xs[k] - box.left() - box.width() / 2, baseline);
      if (box.translated(at).right() >= width) at.rx() -= box.translated(at).right() - width + 1;
      if (box.translated(at).left() < 0) at.rx() -= box.translated(at).left();
      const QRect here = box.translated(at);
      if (!keepclear.isEmpty() && margin(here, gap).intersects(keepclear)) continue;
      if (any && margin(here, gap).intersects(previous)) {
        crowded = true;
        break;
      }
      placed.push_back({k, at});
      previous = here;
      any = true;
    }
    if (!crowded) break;
  }
  std::reverse(placed.begin(), placed.end());
  return placed;
}

}  // namespace labelplacement
