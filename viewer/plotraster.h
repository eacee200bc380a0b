#ifndef SORVANE_VIEWER_PLOTRASTER_H
#define SORVANE_VIEWER_PLOTRASTER_H

// The plot's own rasteriser: the antialiased lines of a 1-pixel pen drawn
// straight into a 32-bit image, pixel for pixel as QPainter's raster engine
// covers them, so that a trace of a million samples costs a pass over its
// samples instead of a million stroked lines.
//
// How QPainter covers a pixel was measured, not read from its sources:
// segments of every slope and sub-pixel position rendered by QPainter
// into a QImage and compared with this code until none differed (the test
// plotraster_test.cpp keeps that comparison).  What it found:
// - Coordinates are fixed point with 6 fraction bits.  The line is walked
//   along its major axis one pixel at a time with a 16.16 minor coordinate
//   whose fraction splits 255 between the two pixels it falls between.
// - The square cap adds half a pixel at each end; the first and last
//   pixel of the walk get the part of their pixel the capped line covers.
// - A line of length zero paints its one pixel in full.
// - Lines are first clipped, in double precision, to the image grown by
//   one pixel above and left and two below and right.
// - Every pixel is blended on its own as a solid source-over fill at its
//   coverage, in the order the lines are drawn.

#include <QImage>
#include <QRgb>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plotraster {

// An opaque or premultiplied 32-bit image to draw on.
class Raster {
public:
  // Format_RGB32, Format_ARGB32_Premultiplied (the image must stay alive).
  explicit Raster(QImage &image);
  static bool supports(const QImage &image);

  int width() const { return w; }
  int height() const { return h; }

  // Rows [top, bottom) alone take pixels from then on: a trace kept to its
  // band.  All rows at first.
  void cliprows(int top, int bottom)
  {
    cliptop = std::clamp(top, 0, h);
    clipbottom = std::clamp(bottom, cliptop, h);
  }
  bool rowdrawn(int y) const { return static_cast<unsigned>(y - cliptop) < static_cast<unsigned>(clipbottom - cliptop); }

  // Pixel (x, y) blended with `colour` (opaque) at `coverage` of 255.
  void blend(int x, int y, QRgb colour, int coverage) { put(x, y, coverages(colour), coverage); }
  // The line from (x1, y1) to (x2, y2), as QPainter::drawLine draws it with
  // an antialiased solid pen of width 1 and square caps.
  void line(int x1, int y1, int x2, int y2, QRgb colour);

  QRgb *pixel(int x, int y) { return reinterpret_cast<QRgb *>(bits + static_cast<std::ptrdiff_t>(y) * stride) + x; }

  // Source-over of `colour` at `coverage` on `d`, rounded as Qt rounds.
  static QRgb blended(QRgb d, QRgb colour, int coverage)
  {
    if (coverage >= 255) return colour;
    const QRgb c = bytemul(colour, static_cast<unsigned>(coverage));
    return c + bytemul(d, 255 - qAlpha(c));
  }
  static QRgb bytemul(QRgb x, unsigned a)
  {
    std::uint32_t t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
  }

private:
  // `colour` at every coverage, as blended() makes it, for the colour drawn
  // last: a line's pixels then take one multiplication less each.
  const QRgb *coverages(QRgb colour)
  {
    if (colour != tablecolour || !tablevalid) {
      for (unsigned c = 0; c < 256; ++c) table[c] = bytemul(colour, c);
      tablecolour = colour;
      tablevalid = true;
    }
    return table;
  }
  void put(int x, int y, const QRgb *premultiplied, int coverage)
  {
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(w) || !rowdrawn(y) || coverage <= 0) return;
    QRgb *p = pixel(x, y);
    if (coverage >= 255) {
      *p = premultiplied[255];
      return;
    }
    const QRgb c = premultiplied[coverage];
    *p = c + bytemul(*p, 255 - qAlpha(c));
  }
  void horizontal(int x1, int x2, int y, QRgb colour);
  void vertical(int x, int y1, int y2, QRgb colour);
  void span(int x1, int x2, int y, QRgb colour, int coverage);

  uchar *bits;
  std::ptrdiff_t stride;
  int w, h;
  int cliptop = 0, clipbottom = h;
  QRgb tablecolour = 0;
  bool tablevalid = false;
  QRgb table[256];
};

// What many antialiased segments of one colour inside one pixel column add
// up to, blended in a fixed order (every quarter, then every half): within
// a unit or two of what blending them one by one in their own order gives.
class ColumnBlend {
public:
  explicit ColumnBlend(QRgb colour);
  QRgb colour() const { return c; }
  // Blends of one kind after which more of it changes no pixel by more
  // than a unit.
  int quartercap() const { return maxquarters; }
  int halfcap() const { return maxhalves; }
  // Pixel `d` after q quarter-coverage and h half-coverage blends of the
  // left (right = false) or right pixel column of a vertical segment.
  QRgb apply(QRgb d, std::int64_t q, std::int64_t h, bool right) const
  {
    // Past their caps more blends change nothing; neighbouring rows of a
    // dense column mostly share background and counts.
    q = std::min<std::int64_t>(q, maxquarters);
    h = std::min<std::int64_t>(h, maxhalves);
    const std::uint32_t key = static_cast<std::uint32_t>(q) << 8 | static_cast<std::uint32_t>(h) << 1 | (right ? 1u : 0u);
    Known &k = known[((d * 0x9e3779b1u) ^ (key * 0x85ebca6bu)) >> 22 & (knownsize - 1)];
    if (k.key == key && k.d == d) return k.out;
    return work(d, q, h, key, k);
  }

private:
  struct Steps {
    std::vector<unsigned char> table;  // [channel value][k], k blends
    int cap = 0;                       // blends after which nothing changes
  };
  static Steps steps(int channel, int coverage);
  QRgb c;
  int maxquarters = 0, maxhalves = 0;
  // Pixels worked out before, by background, counts and side: a dense
  // column meets the same few backgrounds and counts over and over.
  struct Known {
    QRgb d = 0, out = 0;
    std::uint32_t key = UINT32_MAX;  // q, h and side; never a valid one at first
  };
  static constexpr std::size_t knownsize = 1024;
  // apply() for a pixel not known, kept at `k` under `key`.
  QRgb work(QRgb d, std::int64_t q, std::int64_t h, std::uint32_t key, Known &k) const;
  mutable std::vector<Known> known = std::vector<Known>(knownsize);
  // Per side (left, right) and per channel (b, g, r, a): quarters, halves.
  Steps quarters[2][4], halves[2][4];
};

// Sample values to rows for the counting of a dense column by levels: a
// map that never moves a larger value lower.
class LevelMap {
public:
  virtual ~LevelMap() = default;
  virtual int row(int value) = 0;
  virtual void rows(const int *values, int *out, std::size_t k) = 0;
  // The smallest value at row r or above, INT_MAX when none is; asked
  // only for rows in the trace's counters' window.
  virtual int threshold(int r) = 0;
};

// One trace of n samples across the columns from `left`, `width` pixels
// wide, drawn as the segments from each sample to the one before it, fed
// the samples' rows in index order.  Segments inside one pixel column are
// counted and painted together when the trace leaves the column; every
// other segment is drawn on its own.  The result is the picture of drawing
// every segment with Raster::line in order, within the rounding of
// ColumnBlend.
class TraceRaster {
  static constexpr std::size_t sets = 2;

public:
  // Samples of a dense column counted, or looked over, at a time, and the
  // rows they may span to be counted by levels.
  static constexpr std::size_t densestretch = 512;
  static constexpr int maxdenserows = 12;

  // `counts` holds the column's counters for rows [windowtop,
  // windowbottom): countsize(windowbottom - windowtop) of them, zeroed, and
  // left zeroed by finish(), so reusable from trace to trace.  Rows beyond
  // the window are counted at its edge; with the window at the raster's
  // rows that changes no pixel.
  TraceRaster(Raster &raster, const ColumnBlend &blend, int left, int width, std::int64_t n,
              int firstrow, std::uint64_t *counts, int windowtop, int windowbottom);
  static std::size_t countsize(int height) { return (sets + 3) * (static_cast<std::size_t>(height < 0 ? 0 : height) + 8); }

  // The rows of the next k samples.
  void add(const int *rows, std::size_t k);
  // The next k samples as values mapped by `levels`: where a pixel column
  // holds many samples over few rows, they are counted a row boundary at a
  // time over a stretch of them, which the compiler vectorises, instead of
  // one sample at a time; once the column's rows can no longer change, a
  // stretch that keeps within them is only looked over.  `rows` holds k
  // ints.
  void addvalues(const int *values, std::size_t k, LevelMap &levels, int *rows);
  // The value of the last sample taken, for addvalues(); add() forgets it.
  void setlastvalue(int v)
  {
    lastvalue = v;
    lastvaluevalid = true;
  }
  // k samples more at one row, at a cost per pixel column rather than per
  // sample.
  void addrepeated(int row, std::int64_t k);
  // Paints the last column.
  void finish();

  // Rows the trace touched, its antialiasing included.
  int toprow() const { return touchtop; }
  int bottomrow() const { return touchbottom; }

private:
  // Paints the column left and moves to the next sample's, with the
  // segment from the last sample to it, at `row`.
  void enter(int row);
  void stepcolumn();
  void count(const int *rows, std::size_t m);
  void countwide(const int *rows, std::size_t m);
  // m samples inside the column, counted by levels where they fit 16 bits.
  void countdense(const int *values, std::size_t m, LevelMap &levels, int *rows);
  // The segments from `before` through m samples (at most densestretch)
  // over rows rtop to rbottom, at most maxdenserows + 1 of them; returns
  // the row of the last sample.
  int countstretch(int before, const int *values, std::size_t m, int rtop, int rbottom, LevelMap &levels);
  // levels.threshold(r), kept for the rows the counters hold.
  int rowthreshold(LevelMap &levels, int r)
  {
    const std::size_t at = static_cast<std::size_t>(r - lowest + 1);
    if (at < thresholds.size() && thresholds[at] != INT_MIN) return thresholds[at];
    return newthreshold(levels, r);
  }
  int newthreshold(LevelMap &levels, int r);
  // levels.row(v) of a 16-bit value, found from the thresholds by walking
  // from row `near`.
  int levelrow(LevelMap &levels, int v, int near);
  // Whether segments within rows [rtop, rbottom] can change no pixel.
  bool saturated(int rtop, int rbottom);
  void spill();
  void flush();
  // Index of the first sample at a column right of `x`, and by how much
  // (|x - left| + 1) * n / |width| was rounded up to it, times |width|.
  std::int64_t firstpast(int x, std::int64_t *rest) const;
  int clamprow(int r) const { return r < lowest ? lowest : r > highest ? highest : r; }
  void touch(int a, int b)
  {
    touchtop = std::min(touchtop, std::min(a, b) - 1);
    touchbottom = std::max(touchbottom, std::max(a, b) + 1);
  }

  Raster &raster;
  const ColumnBlend &blend;
  const int left, width;
  const std::int64_t n;
  const int rows;
  const int lowest, highest;  // rows the counters hold
  // Per row, the segments inside the current column whose upper end lies
  // there, whose lower end lies there, and those of length zero there.
  // Counted three to a 64-bit word, in sets taken in turn from sample to
  // sample so that runs on one row do not wait on one another's stores;
  // spilled into the wide counters before a field can overflow.
  std::uint64_t *packed[sets];
  std::uint64_t *wideupper, *widelower, *widedots;
  std::int64_t incolumn = 0;  // samples counted in the column since the last spill
  bool packedused = false;    // whether `packed` holds counts
  std::int64_t next = 1;      // index of the next sample
  std::int64_t columnend = 1; // first sample index past the current column
  std::int64_t slack = 0;     // columnend * width - (x - left + 1) * n
  // Every column holds a sample: one column to the next by n / width.
  const bool stepping;
  const std::int64_t stepquotient, stepremainder;
  int x;                      // current column
  int row;                    // row of the last sample, as mapped
  int crow;                   // the same, clamped to the counters
  int ctop, cbottom;          // counted rows of the current column, clamped
  int touchtop, touchbottom;
  int lastvalue = 0;
  bool lastvaluevalid = false;
  std::vector<int> thresholds;  // per row from lowest - 1; INT_MIN: not asked yet
};

}  // namespace plotraster

#endif
