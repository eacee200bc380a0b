#include "viewer/plotraster.h"

#include "viewer/vectorclones.h"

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
  if (!rowdrawn(y)) return;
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
  // Long lines cross mostly one background: blend each run of it once.
  QRgb from = p[x1], to = c + bytemul(from, rest);
  for (int x = x1; x <= x2; ++x) {
    if (p[x] != from) {
      from = p[x];
      to = c + bytemul(from, rest);
    }
    p[x] = to;
  }
}

// A horizontal line on integer coordinates lies on the border of two pixel
// rows and covers half of each; its capped ends cover half of a column.
void Raster::horizontal(int x1, int x2, int y, QRgb colour)
{
  if (x1 > x2) std::swap(x1, x2);
  if (y - 1 >= cliptop && y < clipbottom && x1 >= 1 && x2 < w && x2 - x1 <= 4) {
    // A trace's short steps, wholly inside: no bounds to check.
    const QRgb *premultiplied = coverages(colour);
    QRgb *top = pixel(0, y - 1), *bottom = pixel(0, y);
    auto mix = [premultiplied](QRgb &d, int coverage) { d = premultiplied[coverage] + bytemul(d, 255 - coverage); };
    mix(top[x1 - 1], (127 * 32) >> 6);
    mix(bottom[x1 - 1], (128 * 32) >> 6);
    for (int x = x1; x < x2; ++x) {
      mix(top[x], 127);
      mix(bottom[x], 128);
    }
    mix(top[x2], (127 * 32) >> 6);
    mix(bottom[x2], (128 * 32) >> 6);
    return;
  }
  const int top = (127 * 32) >> 6, bottom = (128 * 32) >> 6;
  blend(x1 - 1, y - 1, colour, top);
  blend(x1 - 1, y, colour, bottom);
  if (x2 - x1 <= 4) {
    // A trace's short steps: no run to keep.
    for (int x = x1; x < x2; ++x) {
      blend(x, y - 1, colour, 127);
      blend(x, y, colour, 128);
    }
  } else {
    span(x1, x2 - 1, y - 1, colour, 127);
    span(x1, x2 - 1, y, colour, 128);
  }
  blend(x2, y - 1, colour, top);
  blend(x2, y, colour, bottom);
}

void Raster::vertical(int x, int y1, int y2, QRgb colour)
{
  if (y1 > y2) std::swap(y1, y2);
  const int left = (127 * 32) >> 6, right = (128 * 32) >> 6;
  blend(x - 1, y1 - 1, colour, left);
  blend(x, y1 - 1, colour, right);
  const int from = std::max(y1, cliptop), to = std::min(y2, clipbottom);
  if (x - 1 >= 0 && x - 1 < w)
    for (int y = from; y < to; ++y) blend(x - 1, y, colour, 127);
  if (x >= 0 && x < w)
    for (int y = from; y < to; ++y) blend(x, y, colour, 128);
  blend(x - 1, y2, colour, left);
  blend(x, y2, colour, right);
}

// The ends of a line cut to min <= a <= max, the other coordinate b moved
// along; false when nothing of it is left.
static bool clipaxis(double &a1, double &b1, double &a2, double &b2, double min, double max)
{
  if (a1 < min) {
    if (a2 <= min) return false;
    b1 += (b2 - b1) / (a2 - a1) * (min - a1);
    a1 = min;
  } else if (a1 > max) {
    if (a2 >= max) return false;
    b1 += (b2 - b1) / (a2 - a1) * (max - a1);
    a1 = max;
  }
  if (a2 < min) {
    b2 += (b2 - b1) / (a2 - a1) * (min - a2);
    a2 = min;
  } else if (a2 > max) {
    b2 += (b2 - b1) / (a2 - a1) * (max - a2);
    a2 = max;
  }
  return true;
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
  // the walk below must start where its walk starts: in x, then in y.
  double x1 = ix1, y1 = iy1, x2 = ix2, y2 = iy2;
  if (!clipaxis(x1, y1, x2, y2, -1, w + 1) || !clipaxis(y1, x1, y2, x2, -1, h + 1)) return;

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
  const int inc = static_cast<int>((static_cast<std::int64_t>(b2 - b1) * 65536) / (a2 - a1));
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
  const QRgb *premultiplied = coverages(colour);
  // The walk's pixels wholly inside the image: no bounds to check on the
  // way.  |inc| is at most one pixel a step, so the minor coordinate stays
  // between its ends.
  const std::int64_t bend = b + static_cast<std::int64_t>(inc) * (last - first);
  const std::int64_t lowminor = std::min<std::int64_t>(b, bend) >> 16,
                     highminor = (std::max<std::int64_t>(b, bend) >> 16) + 1;
  const int majorsize = xmajor ? w : h, minorsize = xmajor ? h : w;
  const int majorlow = xmajor ? 0 : cliptop, minorlow = xmajor ? cliptop : 0;
  const int majorend = xmajor ? majorsize : clipbottom, minorend = xmajor ? clipbottom : minorsize;
  const bool inside = first >= majorlow && last < majorend && lowminor >= minorlow && highminor < minorend;
  const std::ptrdiff_t step = xmajor ? 1 : stride / 4, across = xmajor ? stride / 4 : 1;
  QRgb *origin = reinterpret_cast<QRgb *>(bits);
  for (int a = first; a <= last; ++a, b += inc) {
    int coverage = 64;
    if (a == first && a == last) coverage = (a2 & 63) - (a1 & 63);
    else if (a == first) coverage = 64 - (a1 & 63);
    else if (a == last) coverage = a2 & 63;
    const int fraction = (b >> 8) & 0xff, minor = b >> 16;
    const int near = ((255 - fraction) * coverage) >> 6, far = (fraction * coverage) >> 6;
    if (!inside) {
      put(xmajor ? a : minor, xmajor ? minor : a, premultiplied, near);
      put(xmajor ? a : minor + 1, xmajor ? minor + 1 : a, premultiplied, far);
      continue;
    }
    QRgb *p = origin + a * step + static_cast<std::ptrdiff_t>(minor) * across;
    if (near > 0) *p = near >= 255 ? premultiplied[255] : premultiplied[near] + bytemul(*p, 255 - near);
    if (far > 0) p[across] = far >= 255 ? premultiplied[255] : premultiplied[far] + bytemul(p[across], 255 - far);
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
      maxquarters = std::max(maxquarters, quarters[side][ch].cap);
      maxhalves = std::max(maxhalves, halves[side][ch].cap);
    }
}

QRgb ColumnBlend::work(QRgb d, std::int64_t q, std::int64_t h, std::uint32_t key, Known &k) const
{
  const int side = static_cast<int>(key & 1);
  // An opaque colour over an opaque pixel leaves it opaque.
  const bool opaque = (d >> 24) == 0xff && qAlpha(c) == 0xff;
  QRgb out = opaque ? 0xff000000u : 0;
  for (int ch = 0; ch < (opaque ? 3 : 4); ++ch) {
    const Steps &sq = quarters[side][ch], &sh = halves[side][ch];
    int v = (d >> (8 * ch)) & 0xff;
    v = sq.table[v * static_cast<std::size_t>(sq.cap + 1) + static_cast<std::size_t>(std::min<std::int64_t>(q, sq.cap))];
    v = sh.table[v * static_cast<std::size_t>(sh.cap + 1) + static_cast<std::size_t>(std::min<std::int64_t>(h, sh.cap))];
    out |= static_cast<QRgb>(v) << (8 * ch);
  }
  k = {d, out, key};
  return out;
}

namespace {
constexpr int fieldbits = 21;
constexpr std::uint64_t fieldmask = (std::uint64_t{1} << fieldbits) - 1;
constexpr std::uint64_t upperone = 1, lowerone = std::uint64_t{1} << fieldbits,
                        dotone = std::uint64_t{1} << (2 * fieldbits);
// Samples a set of packed counters takes before a field could overflow.
constexpr std::int64_t spillafter = std::int64_t{1} << (fieldbits - 1);
}  // namespace

TraceRaster::TraceRaster(Raster &r, const ColumnBlend &b, int left_, int width_, std::int64_t n_,
                         int firstrow, std::uint64_t *counts, int windowtop, int windowbottom)
  : raster(r), blend(b), left(left_), width(width_), n(n_), rows(r.height()), lowest(windowtop - 2),
    highest(std::max(windowtop, windowbottom) + 1), stepping(width_ > 0 && n_ >= width_),
    stepquotient(width_ > 0 ? n_ / width_ : 0), stepremainder(width_ > 0 ? n_ % width_ : 0)
{
  // Row r is counted at [r - lowest + 1]: the quarter above the highest
  // segment lands one row above `lowest`, and a row below the lowest one
  // is read too.
  const std::size_t size = countsize(highest - 1 - windowtop) / (sets + 3);
  std::uint64_t *at = counts + 1 - lowest;
  for (std::size_t k = 0; k < sets; ++k) packed[k] = at + k * size;
  wideupper = at + sets * size;
  widelower = at + (sets + 1) * size;
  widedots = at + (sets + 2) * size;
  x = left;
  row = firstrow;
  crow = clamprow(firstrow);
  ctop = INT_MAX;
  cbottom = INT_MIN;
  touchtop = INT_MAX;
  touchbottom = INT_MIN;
  columnend = firstpast(x, &slack);
}

std::int64_t TraceRaster::firstpast(int at, std::int64_t *rest) const
{
  *rest = 0;
  if (width == 0 || n <= 0) return INT64_MAX;
  // Sample i lies at left + (i * width) / n, rounded toward zero: the
  // column moves on at the first i with |i * width| >= (|at - left| + 1) * n.
  const std::int64_t steps = std::abs(static_cast<std::int64_t>(at) - left) + 1;
  const std::int64_t wide = std::abs(static_cast<std::int64_t>(width));
  const std::int64_t end = (steps * n + wide - 1) / wide;
  *rest = end * wide - steps * n;
  return end;
}

// Where every column holds a sample, the next column's first sample
// follows from this one's without a division: (c + 1) * n / width rounded
// up, kept as the quotient and what rounding up added.
void TraceRaster::stepcolumn()
{
  ++x;
  columnend += stepquotient;
  if (stepremainder > slack) {
    ++columnend;
    slack += width - stepremainder;
  } else {
    slack -= stepremainder;
  }
}

void TraceRaster::enter(int newrow)
{
  flush();
  const int from = x;
  if (stepping) {
    stepcolumn();
  } else {
    x = left + static_cast<int>((next * width) / n);
    columnend = firstpast(x, &slack);
  }
  raster.line(x, newrow, from, row, blend.colour());
  touch(newrow, row);
  row = newrow;
  crow = clamprow(newrow);
}

// The segments between m samples inside the column and the one before
// each, as counters: no branch but the loop's.
void TraceRaster::count(const int *in, std::size_t m)
{
  int pc = crow, top = ctop, bottom = cbottom;
  packedused = true;
  std::uint64_t *p0 = packed[0], *p1 = packed[1];
  const int minrow = lowest, maxrow = highest;
  // Written without conditional jumps: on noisy samples any of these
  // comparisons would be mispredicted half the time.
  auto one = [&](std::uint64_t *p, int v) {
    const int r = std::max(minrow, std::min(v, maxrow));
    // min and max by arithmetic: the compiler turns the pair into a jump.
    const int d = r - pc;
    const int lo = pc + (d & (d >> 31)), hi = r + pc - lo;
    const std::uint64_t same = static_cast<std::uint64_t>(d == 0);
    p[lo] += upperone + same * (dotone - upperone);
    p[hi] += (1 - same) * lowerone;
    top = std::min(top, lo);
    bottom = std::max(bottom, hi);
    pc = r;
  };
  std::size_t j = 0;
  for (; j + 1 < m; j += 2) {
    one(p0, in[j]);
    one(p1, in[j + 1]);
  }
  for (; j < m; ++j) one(p0, in[j]);
  crow = pc;
  ctop = top;
  cbottom = bottom;
}

void TraceRaster::countwide(const int *in, std::size_t m)
{
  for (std::size_t j = 0; j < m; ++j) {
    const int r = clamprow(in[j]);
    const int lo = std::min(crow, r), hi = std::max(crow, r);
    if (lo == hi) {
      ++widedots[r];
    } else {
      ++wideupper[lo];
      ++widelower[hi];
    }
    ctop = std::min(ctop, lo);
    cbottom = std::max(cbottom, hi);
    crow = r;
  }
}

void TraceRaster::spill()
{
  incolumn = 0;
  if (ctop > cbottom || !packedused) return;
  packedused = false;
  for (int r = ctop - 1; r <= cbottom + 1; ++r) {
    for (std::uint64_t *p : packed) {
      wideupper[r] += p[r] & fieldmask;
      widelower[r] += (p[r] >> fieldbits) & fieldmask;
      widedots[r] += p[r] >> (2 * fieldbits);
      p[r] = 0;
    }
  }
}

void TraceRaster::add(const int *in, std::size_t k)
{
  lastvaluevalid = false;
  while (k > 0) {
    if (next >= columnend) {
      enter(*in);
      ++next;
      ++in;
      --k;
      continue;
    }
    std::int64_t m = std::min<std::int64_t>(static_cast<std::int64_t>(k), columnend - next);
    m = std::min(m, spillafter - incolumn);
    if (m < 8 && ctop > cbottom) {
      // A column of few samples, none counted yet: its segments drawn as
      // they come, as the literal drawing draws them.
      const QRgb colour = blend.colour();
      int r = row;
      for (std::int64_t j = 0; j < m; ++j) {
        raster.line(x, in[j], x, r, colour);
        touch(in[j], r);
        r = in[j];
      }
      crow = clamprow(r);
    } else if (m < 8) {
      // A column of few samples: straight into the wide counters, with
      // nothing to spill.
      countwide(in, static_cast<std::size_t>(m));
    } else {
      count(in, static_cast<std::size_t>(m));
      incolumn += m;
      if (incolumn >= spillafter) spill();
    }
    row = in[m - 1];
    next += m;
    in += m;
    k -= static_cast<std::size_t>(m);
  }
}

void TraceRaster::addvalues(const int *in, std::size_t k, LevelMap &levels, int *rowbuffer)
{
  while (k > 0) {
    if (next >= columnend || !lastvaluevalid) {
      const std::size_t m = next >= columnend ? 1 : std::min<std::size_t>(k, static_cast<std::size_t>(columnend - next));
      levels.rows(in, rowbuffer, m);
      add(rowbuffer, m);
      setlastvalue(in[m - 1]);
      in += m;
      k -= m;
      continue;
    }
    std::int64_t m = std::min<std::int64_t>(static_cast<std::int64_t>(k), columnend - next);
    m = std::min(m, spillafter - incolumn);
    const std::size_t um = static_cast<std::size_t>(m);
    countdense(in, um, levels, rowbuffer);
    incolumn += m;
    if (incolumn >= spillafter) spill();
    next += m;
    in += m;
    k -= um;
  }
}

namespace {

// The smallest and the largest of `before` and in[0 .. m).
SORVANE_VECTOR_CLONES void extremes(int before, const int *in, std::size_t m, int *lowest, int *highest)
{
  int mn = before, mx = before;
  for (std::size_t j = 0; j < m; ++j) {
    mn = in[j] < mn ? in[j] : mn;
    mx = in[j] > mx ? in[j] : mx;
  }
  *lowest = mn;
  *highest = mx;
}

// The segments from the sample before to in[0], and on to in[m - 1] (m at
// most TraceRaster::densestretch, all values within 16 bits), over `rows`
// rows whose boundaries t[1 .. rows) lie between: per row k, at [k], how
// many have their upper end there, their lower end there, and both ends
// there; at *lastrow, the row of in[m - 1].  Each sample's row is found as a byte first, from the boundaries
// it lies below, so that the counting takes bytes, 32 a vector, over
// whole vectors: the segments past m lie at no row.
SORVANE_VECTOR_CLONES void tallies(int before, const int *__restrict in, std::size_t m, const int *t, int rows,
                                   std::int64_t *__restrict upper, std::int64_t *__restrict lower,
                                   std::int64_t *__restrict dots, int *lastrow)
{
  constexpr std::size_t lanes = 32, most = TraceRaster::densestretch + 2 * lanes;
  alignas(32) std::int16_t value[most];
  alignas(32) std::uint8_t at[most], lo[most], hi[most];
  const std::size_t whole = (m + lanes - 1) / lanes * lanes, withbefore = (m + lanes) / lanes * lanes;
  value[0] = static_cast<std::int16_t>(before);
  for (std::size_t j = 0; j < m; ++j) value[j + 1] = static_cast<std::int16_t>(in[j]);
  for (std::size_t j = m + 1; j < withbefore; ++j) value[j] = 0;
  for (std::size_t j = 0; j < withbefore; ++j) at[j] = 0;
  for (int k = 1; k < rows; ++k) {
    const std::int16_t tk = static_cast<std::int16_t>(std::clamp(t[k], INT16_MIN, INT16_MAX));
    for (std::size_t j = 0; j < withbefore; ++j) at[j] = static_cast<std::uint8_t>(at[j] + (value[j] < tk));
  }
  // Read by the last vector's last segment, which lies past m.
  if (withbefore == whole) at[whole] = 0;
  for (std::size_t j = 0; j < whole; ++j) {
    const std::uint8_t a = at[j], b = at[j + 1];
    lo[j] = a < b ? a : b;
    hi[j] = a < b ? b : a;
  }
  *lastrow = at[m];
  for (std::size_t j = m; j < whole; ++j) lo[j] = hi[j] = UINT8_MAX;
  // Byte counts, in pieces that cannot overflow them.
  constexpr std::size_t piece = 224;
  for (int k = 0; k < rows; ++k) {
    const std::uint8_t row = static_cast<std::uint8_t>(k);
    std::int64_t up = 0, down = 0, dot = 0;
    for (std::size_t from = 0; from < whole; from += piece) {
      const std::size_t to = std::min(whole, from + piece);
      std::uint8_t cu = 0, cd = 0, cb = 0;
      for (std::size_t j = from; j < to; ++j) {
        const std::uint8_t u = lo[j] == row, d = hi[j] == row;
        cu = static_cast<std::uint8_t>(cu + u);
        cd = static_cast<std::uint8_t>(cd + d);
        cb = static_cast<std::uint8_t>(cb + (u & d));
      }
      up += cu;
      down += cd;
      dot += cb;
    }
    upper[k] = up - dot;
    lower[k] = down - dot;
    dots[k] = dot;
  }
}

}  // namespace

int TraceRaster::newthreshold(LevelMap &levels, int r)
{
  if (thresholds.empty()) thresholds.assign(static_cast<std::size_t>(highest - lowest + 3), INT_MIN);
  const std::size_t at = static_cast<std::size_t>(r - lowest + 1);
  if (r < lowest - 1 || at >= thresholds.size()) return levels.threshold(r);
  return thresholds[at] = levels.threshold(r);
}

void TraceRaster::countdense(const int *in, std::size_t m, LevelMap &levels, int *rowbuffer)
{
  auto plain = [&](std::size_t from, std::size_t to) {
    crow = clamprow(levels.row(from == 0 ? lastvalue : in[from - 1]));
    levels.rows(in + from, rowbuffer, to - from);
    count(rowbuffer, to - from);
  };
  // A stretch at a time, so that once the column's rows can no longer
  // change the stretches that keep within them are only looked over.
  int lastrow = INT_MIN;  // the last sample's row, where the last stretch found it
  for (std::size_t a = 0; a < m; a += densestretch) {
    lastrow = INT_MIN;
    const std::size_t b = std::min(m, a + densestretch);
    const int before = a == 0 ? lastvalue : in[a - 1];
    int mn = 0, mx = 0;
    extremes(before, in + a, b - a, &mn, &mx);
    // Few samples gain nothing from the passes over row boundaries, and
    // these compare in 16 bits.
    if (b - a < 24 || mn < INT16_MIN || mx > INT16_MAX) {
      plain(a, b);
      continue;
    }
    // row(v) is the first row r with v >= threshold(r).
    int rtop = 0, rbottom = 0;
    if (ctop <= cbottom && ctop > lowest && cbottom < highest && mx < rowthreshold(levels, ctop - 1)
        && mn >= rowthreshold(levels, cbottom)) {
      rtop = ctop;
      while (mx < rowthreshold(levels, rtop)) ++rtop;
      rbottom = rtop;
      while (mn < rowthreshold(levels, rbottom)) ++rbottom;
      if (saturated(rtop, rbottom)) continue;
    } else {
      rtop = levelrow(levels, mx, crow);
      rbottom = levelrow(levels, mn, rtop);
    }
    // Worth it over a few rows only, and only where no row needs clamping.
    if (rbottom - rtop > maxdenserows || rtop - 1 <= lowest || rbottom >= highest) {
      plain(a, b);
      continue;
    }
    lastrow = countstretch(before, in + a, b - a, rtop, rbottom, levels);
  }
  lastvalue = in[m - 1];
  row = lastrow != INT_MIN ? lastrow
      : lastvalue >= INT16_MIN && lastvalue <= INT16_MAX ? levelrow(levels, lastvalue, crow) : levels.row(lastvalue);
  crow = clamprow(row);
}

int TraceRaster::levelrow(LevelMap &levels, int v, int near)
{
  // The rows whose thresholds tell row(v) lie from lowest + 1 to highest:
  // v is at row r when it reaches threshold(r) but not threshold(r - 1).
  int r = std::clamp(near, lowest + 1, highest);
  if (v >= rowthreshold(levels, r)) {
    while (r > lowest + 1 && v >= rowthreshold(levels, r - 1)) --r;
    return v >= rowthreshold(levels, r - 1) ? levels.row(v) : r;
  }
  while (r < highest && v < rowthreshold(levels, r)) ++r;
  return v < rowthreshold(levels, r) ? levels.row(v) : r;
}

// Row boundary r lies between rows r and r + 1, at value threshold(r): a
// value lies in row rtop + k when it lies below k of the boundaries from
// rtop to rbottom - 1.
int TraceRaster::countstretch(int before, const int *in, std::size_t m, int rtop, int rbottom,
                              LevelMap &levels)
{
  constexpr int most = maxdenserows + 1;
  int t[most] = {};
  std::int64_t upper[most], lower[most], dots[most];
  const int rows = rbottom - rtop + 1;
  for (int k = 1; k < rows; ++k) t[k] = rowthreshold(levels, rtop - 1 + k);
  int last = 0;
  tallies(before, in, m, t, rows, upper, lower, dots, &last);
  for (int k = 0; k < rows; ++k) {
    wideupper[rtop + k] += upper[k];
    widelower[rtop + k] += lower[k];
    widedots[rtop + k] += dots[k];
  }
  ctop = std::min(ctop, rtop);
  cbottom = std::max(cbottom, rbottom);
  return rtop + last;
}

bool TraceRaster::saturated(int rtop, int rbottom)
{
  if (ctop > cbottom || rtop < ctop || rbottom > cbottom) return false;
  if (packedused) spill();
  // Segments within [rtop, rbottom] add halves to the rows from rtop to
  // rbottom - 1 and quarters to those from rtop - 1 to rbottom.  A row
  // with its fill of halves changes no more; one that takes quarters only
  // changes no more with its fill of either.
  const std::int64_t qcap = blend.quartercap(), hcap = blend.halfcap();
  std::int64_t halves = 0;
  for (int r = ctop - 1; r <= rbottom; ++r) {
    halves += static_cast<std::int64_t>(wideupper[r] - widelower[r]);
    if (r < rtop - 1 || halves >= hcap) continue;
    if (r >= rtop && r < rbottom) return false;
    if (static_cast<std::int64_t>(wideupper[r + 1] + widelower[r]) < qcap) return false;
  }
  return true;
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
  spill();
  touch(ctop, cbottom);
  const bool hasleft = x - 1 >= 0 && x - 1 < raster.width();
  const bool hasright = x >= 0 && x < raster.width();
  const QRgb colour = blend.colour();
  std::int64_t halves = 0;
  for (int r = ctop - 1; r <= cbottom; ++r) {
    halves += wideupper[r] - widelower[r];
    const std::int64_t quarters = wideupper[r + 1] + widelower[r];
    const bool dot = widedots[r] > 0;
    if (!raster.rowdrawn(r) || (quarters == 0 && halves == 0 && !dot)) continue;
    // A segment of length zero covers the right pixel alone.
    if (hasleft && (quarters > 0 || halves > 0)) {
      QRgb *p = raster.pixel(x - 1, r);
      *p = blend.apply(*p, quarters, halves, false);
    }
    if (hasright) {
      QRgb *p = raster.pixel(x, r);
      *p = dot ? colour : blend.apply(*p, quarters, halves, true);
    }
  }
  for (int r = ctop - 1; r <= cbottom + 1; ++r) wideupper[r] = widelower[r] = widedots[r] = 0;
  ctop = INT_MAX;
  cbottom = INT_MIN;
}

void TraceRaster::finish() { flush(); }

}  // namespace plotraster
