#include "viewer/plotraster.h"

#include <climits>
#include <cstdlib>
#include <utility>

namespace plotraster {

Raster::Raster(QImage &image)
  : bits(image.bits()), stride(image.bytesPerLine()), w(image.width()), h(image.height())
{
}

bool Raster::supports(const QImage &image)
{
  // The fixed-point walk holds rows and columns in 16.16.
  return !image.isNull() && image.width() < 32000 && image.height() < 32000
         && (image.format() == QImage::Format_RGB32
             || image.format() == QImage::Format_ARGB32_Premultiplied);
}

void Raster::span(int x1, int x2, int y, QRgb colour, int coverage)
{
  if (static_cast<unsigned>(y) >= static_cast<unsigned>(h)) return;
  x1 = std::max(x1, 0);
  x2 = std::min(x2, w - 1);
  if (x1 > x2 || coverage <= 0) return;
  QRgb *p = pixel(0, y);
  if (coverage >= 255) {
    std::fill(p + x1, p + x2 + 1, colour);
    return;
  }
  const QRgb c = bytemul(colour, static_cast<unsigned>(coverage));
  const unsigned rest = 255 - qAlpha(c);
  for (int x = x1; x <= x2; ++x) p[x] = c + bytemul(p[x], rest);
}

// A horizontal line on integer coordinates lies on the border of two pixel
// rows and covers half of each; its capped ends cover half of a column.
void Raster::horizontal(int x1, int x2, int y, QRgb colour)
{
  if (x1 > x2) std::swap(x1, x2);
  const int top = (127 * 32) >> 6, bottom = (128 * 32) >> 6;
  blend(x1 - 1, y - 1, colour, top);
  blend(x1 - 1, y, colour, bottom);
  span(x1, x2 - 1, y - 1, colour, 127);
  span(x1, x2 - 1, y, colour, 128);
  blend(x2, y - 1, colour, top);
  blend(x2, y, colour, bottom);
}

void Raster::vertical(int x, int y1, int y2, QRgb colour)
{
  if (y1 > y2) std::swap(y1, y2);
  const int left = (127 * 32) >> 6, right = (128 * 32) >> 6;
  blend(x - 1, y1 - 1, colour, left);
  blend(x, y1 - 1, colour, right);
  const int from = std::max(y1, 0), to = std::min(y2, h);
  if (x - 1 >= 0 && x - 1 < w)
    for (int y = from; y < to; ++y) blend(x - 1, y, colour, 127);
  if (x >= 0 && x < w)
    for (int y = from; y < to; ++y) blend(x, y, colour, 128);
  blend(x - 1, y2, colour, left);
  blend(x, y2, colour, right);
}

void Raster::line(int ix1, int iy1, int ix2, int iy2, QRgb colour)
{
  if (ix1 == ix2 && iy1 == iy2) {
    blend(ix1, iy1, colour, 255);
    return;
  }
  if (iy1 == iy2) {
    horizontal(ix1, ix2, iy1, colour);
    return;
  }
  if (ix1 == ix2) {
    vertical(ix1, iy1, iy2, colour);
    return;
  }
  // Clipped in double precision first, as the raster engine does, since
  // the walk below must start where its walk starts.
  double x1 = ix1, y1 = iy1, x2 = ix2, y2 = iy2;
  const double xmin = -1, xmax = w + 1, ymin = -1, ymax = h + 1;
  if (x1 < xmin) {
    if (x2 <= xmin) return;
    y1 += (y2 - y1) / (x2 - x1) * (xmin - x1);
    x1 = xmin;
  } else if (x1 > xmax) {
    if (x2 >= xmax) return;
    y1 += (y2 - y1) / (x2 - x1) * (xmax - x1);
    x1 = xmax;
  }
  if (x2 < xmin) {
    y2 += (y2 - y1) / (x2 - x1) * (xmin - x2);
    x2 = xmin;
  } else if (x2 > xmax) {
    y2 += (y2 - y1) / (x2 - x1) * (xmax - x2);
    x2 = xmax;
  }
  if (y1 < ymin) {
    if (y2 <= ymin) return;
    x1 += (x2 - x1) / (y2 - y1) * (ymin - y1);
    y1 = ymin;
  } else if (y1 > ymax) {
    if (y2 >= ymax) return;
    x1 += (x2 - x1) / (y2 - y1) * (ymax - y1);
    y1 = ymax;
  }
  if (y2 < ymin) {
    x2 += (x2 - x1) / (y2 - y1) * (ymin - y2);
    y2 = ymin;
  } else if (y2 > ymax) {
    x2 += (x2 - x1) / (y2 - y1) * (ymax - y2);
    y2 = ymax;
  }

  // 26.6 fixed point; the walk runs along the major axis ("a"), the minor
  // one ("b") in 16.16.
  int a1 = static_cast<int>(x1 * 64.), b1 = static_cast<int>(y1 * 64.);
  int a2 = static_cast<int>(x2 * 64.), b2 = static_cast<int>(y2 * 64.);
  const bool xmajor = !(std::abs(a2 - a1) < std::abs(b2 - b1));
  if (!xmajor) {
    std::swap(a1, b1);
    std::swap(a2, b2);
  }
  if (a1 == a2) return;
  const int inc = static_cast<int>((static_cast<std::int64_t>(b2 - b1) << 16) / (a2 - a1));
  if (a1 > a2) {
    std::swap(a1, a2);
    std::swap(b1, b2);
  }
  int b = (b1 - 32) * (1 << 10);
  b -= (((a1 & 63) - 32) * inc) >> 6;
  // The square caps.
  a1 -= 32;
  b -= inc >> 1;
  a2 += 32;
  const int first = a1 >> 6, last = a2 >> 6;
  for (int a = first; a <= last; ++a, b += inc) {
    int coverage = 64;
    if (a == first && a == last) coverage = (a2 & 63) - (a1 & 63);
    else if (a == first) coverage = 64 - (a1 & 63);
    else if (a == last) coverage = a2 & 63;
    const int fraction = (b >> 8) & 0xff, minor = b >> 16;
    const int near = ((255 - fraction) * coverage) >> 6, far = (fraction * coverage) >> 6;
    if (xmajor) {
      blend(a, minor, colour, near);
      blend(a, minor + 1, colour, far);
    } else {
      blend(minor, a, colour, near);
      blend(minor + 1, a, colour, far);
    }
  }
}

// The left and right pixel columns of a vertical segment: a quarter at the
// capped ends, a half along it.
namespace {
constexpr int quartercoverage[2] = {(127 * 32) >> 6, (128 * 32) >> 6};
constexpr int halfcoverage[2] = {127, 128};
}  // namespace

ColumnBlend::Steps ColumnBlend::steps(int channel, int coverage)
{
  // One channel of Raster::blended(): c + (d * (255 - coverage)) / 255,
  // both rounded, c the channel at `coverage`.
  const int c = static_cast<int>(Raster::bytemul(static_cast<QRgb>(channel), static_cast<unsigned>(coverage)));
  auto once = [&](int d) { return c + static_cast<int>(Raster::bytemul(static_cast<QRgb>(d), 255 - static_cast<unsigned>(coverage))); };
  // A monotone map of 0..255 onto itself: every value settles within 256
  // steps.  Find how many it takes for all of them.
  std::vector<std::vector<unsigned char>> by(256);
  int cap = 0;
  for (int d = 0; d < 256; ++d) {
    int v = d;
    by[d].push_back(static_cast<unsigned char>(v));
    for (int k = 0; k < 256; ++k) {
      const int u = once(v);
      if (u == v) break;
      v = u;
      by[d].push_back(static_cast<unsigned char>(v));
    }
    cap = std::max(cap, static_cast<int>(by[d].size()) - 1);
  }
  Steps s;
  s.cap = cap;
  s.table.resize(256 * static_cast<std::size_t>(cap + 1));
  for (int d = 0; d < 256; ++d)
    for (int k = 0; k <= cap; ++k)
      s.table[d * static_cast<std::size_t>(cap + 1) + k] = by[d][std::min<std::size_t>(k, by[d].size() - 1)];
  return s;
}

ColumnBlend::ColumnBlend(QRgb colour) : c(colour)
{
  for (int side = 0; side < 2; ++side)
    for (int ch = 0; ch < 4; ++ch) {
      const int channel = (colour >> (8 * ch)) & 0xff;
      quarters[side][ch] = steps(channel, quartercoverage[side]);
      halves[side][ch] = steps(channel, halfcoverage[side]);
    }
}

QRgb ColumnBlend::apply(QRgb d, std::int64_t q, std::int64_t h, bool right) const
{
  const int side = right ? 1 : 0;
  QRgb out = 0;
  for (int ch = 0; ch < 4; ++ch) {
    const Steps &sq = quarters[side][ch], &sh = halves[side][ch];
    int v = (d >> (8 * ch)) & 0xff;
    v = sq.table[v * static_cast<std::size_t>(sq.cap + 1) + static_cast<std::size_t>(std::min<std::int64_t>(q, sq.cap))];
    v = sh.table[v * static_cast<std::size_t>(sh.cap + 1) + static_cast<std::size_t>(std::min<std::int64_t>(h, sh.cap))];
    out |= static_cast<QRgb>(v) << (8 * ch);
  }
  return out;
}

TraceRaster::TraceRaster(Raster &r, const ColumnBlend &b, int left_, int width_, std::int64_t n_,
                         int firstrow, std::int32_t *counts, int windowtop, int windowbottom)
  : raster(r), blend(b), left(left_), width(width_), n(n_), rows(r.height()), lowest(windowtop - 2),
    highest(std::max(windowtop, windowbottom) + 1)
{
  // Row r is counted at [r - lowest + 1]: the quarter above the highest
  // segment lands one row above `lowest`, the rows below the lowest one
  // need two more.
  const std::size_t size = countsize(highest - 1 - windowtop) / 3;
  upper = counts + 1 - lowest;
  lower = counts + size + 1 - lowest;
  dots = counts + 2 * size + 1 - lowest;
  x = left;
  row = firstrow;
  crow = clamprow(firstrow);
  ctop = INT_MAX;
  cbottom = INT_MIN;
  touchtop = INT_MAX;
  touchbottom = INT_MIN;
  columnend = firstpast(x);
}

std::int64_t TraceRaster::firstpast(int at) const
{
  if (width == 0 || n <= 0) return INT64_MAX;
  // Sample i lies at left + (i * width) / n, rounded toward zero: the
  // column moves on at the first i with |i * width| >= (|at - left| + 1) * n.
  const std::int64_t steps = std::abs(static_cast<std::int64_t>(at) - left) + 1;
  const std::int64_t wide = std::abs(static_cast<std::int64_t>(width));
  return (steps * n + wide - 1) / wide;
}

void TraceRaster::enter(int newx, int newrow)
{
  flush();
  raster.line(newx, newrow, x, row, blend.colour());
  touch(newrow, row);
  x = newx;
  row = newrow;
  crow = clamprow(newrow);
  columnend = firstpast(x);
}

void TraceRaster::add(const int *in, std::size_t k)
{
  while (k > 0) {
    if (next >= columnend) {
      enter(left + static_cast<int>((next * width) / n), *in);
      ++next;
      ++in;
      --k;
      continue;
    }
    const std::size_t m = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(k), columnend - next));
    // The segments inside the column, as counters: no branch but the loop's.
    int pc = crow, top = ctop, bottom = cbottom;
    std::int32_t *up = upper, *low = lower, *dot = dots;
    const int minrow = lowest, maxrow = highest;
    for (std::size_t j = 0; j < m; ++j) {
      const int v = in[j];
      const int r = v < minrow ? minrow : v > maxrow ? maxrow : v;
      const int lo = std::min(pc, r), hi = std::max(pc, r);
      ++up[lo];
      ++low[hi];
      dot[r] += pc == r;
      top = std::min(top, lo);
      bottom = std::max(bottom, hi);
      pc = r;
    }
    crow = pc;
    row = in[m - 1];
    ctop = top;
    cbottom = bottom;
    next += static_cast<std::int64_t>(m);
    in += m;
    k -= m;
  }
}

void TraceRaster::addrepeated(int r, std::int64_t k)
{
  while (k > 0) {
    if (next >= columnend) {
      add(&r, 1);
      --k;
      continue;
    }
    // The first sample in the column makes its segment; the others are
    // segments of length zero on the same pixel, which change nothing
    // after the first.
    const std::int64_t m = std::min(k, columnend - next);
    const int twice[2] = {r, r};
    const std::int64_t before = next;
    add(twice, m > 1 ? 2 : 1);
    next = before + m;
    k -= m;
  }
}

void TraceRaster::flush()
{
  if (ctop > cbottom) return;
  touch(ctop, cbottom);
  const bool hasleft = x - 1 >= 0 && x - 1 < raster.width();
  const bool hasright = x >= 0 && x < raster.width();
  const QRgb colour = blend.colour();
  std::int64_t halves = 0;
  for (int r = ctop - 1; r <= cbottom; ++r) {
    halves += upper[r] - lower[r];
    const std::int64_t quarters = (upper[r + 1] - dots[r + 1]) + (lower[r] - dots[r]);
    const bool dot = dots[r] > 0;
    if (r < 0 || r >= rows || (quarters == 0 && halves == 0 && !dot)) continue;
    if (hasleft) {
      QRgb *p = raster.pixel(x - 1, r);
      *p = blend.apply(*p, quarters, halves, false);
    }
    if (hasright) {
      QRgb *p = raster.pixel(x, r);
      *p = dot ? colour : blend.apply(*p, quarters, halves, true);
    }
  }
  for (int r = ctop - 1; r <= cbottom + 1; ++r) upper[r] = lower[r] = dots[r] = 0;
  ctop = INT_MAX;
  cbottom = INT_MIN;
}

void TraceRaster::finish() { flush(); }

}  // namespace plotraster
