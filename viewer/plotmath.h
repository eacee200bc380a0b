#ifndef SORVANE_VIEWER_PLOTMATH_H
#define SORVANE_VIEWER_PLOTMATH_H

// The plot's pixel arithmetic as pure functions, so that every coordinate
// the widget draws at can be checked without a widget.  Everything that a
// recording or a typed value can push outside an int is computed in wider
// types first and converted only when it fits.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plotmath {

// Truncates v toward zero into `out` when the result lies within
// [lo, hi]; false (and `out` untouched) for NaN, infinities and values
// outside that range.
bool truncateinto(double v, std::int64_t lo, std::int64_t hi, std::int64_t *out);

// Samples across a band: screentime / recordduration * spr, truncated.
// 0 when that is not positive or does not fit an int, in which case the
// band gets no trace.
int samplecount(double screentime, double recordduration, int spr);

// Index of the first sample shown: starttime / recordduration * spr,
// truncated.  False when that is not a finite number that leaves room for a
// screen's worth of 64-bit indices after it.  Negative indices are valid:
// a start before the recording shows samples that read as 0.
bool firstsample(double starttime, double recordduration, int spr, std::int64_t *first);

// x of sample i of n across a band from `left`, `width` pixels wide:
// left + (i * width) / n, in 64 bits since i * width can pass 2^31.
int indextox(int left, int width, std::int64_t i, int n);

// The mapping of a digital sample value to a pixel row in a band.
struct YMapping {
  std::int64_t base = 0;  // bottom + (dmin * h) / d
  std::int64_t h = 0;     // band height, bottom - top
  double divisor = 1;     // d / zoom
  bool flat = false;      // d is 0: every sample sits in the middle of the band
  int middle = 0;
};
YMapping ymapping(int top, int bottom, int dmin, int dmax, double zoom);

// Rows further out than this are clamped to it: no widget is taller
// (QWIDGETSIZE_MAX is 2^24 - 1), and QPainter's fixed-point rasteriser
// stays clear of overflow.
constexpr int farrow = 1 << 24;

// y(s) = base - (s * h) / divisor, truncated toward zero and clamped to
// [-farrow, farrow].  Inline: it runs once per sample shown.
int sampletoyslow(const YMapping &m, int sample);
inline int sampletoy(const YMapping &m, int sample)
{
  if (m.flat) return m.middle;
  const double y = static_cast<double>(m.base)
                   - static_cast<double>(static_cast<std::int64_t>(sample) * m.h) / m.divisor;
  // A cast truncates toward zero, as the mapping asks; NaN fails both
  // comparisons and takes the careful way.
  if (y > -farrow && y < farrow) return static_cast<int>(y);
  return sampletoyslow(m, sample);
}

// Height of physical zero above the band's bottom edge, computed in single
// precision and truncated; falls back to double precision where the float
// quotient overflows, and to the band's middle where no finite answer
// exists (an infinite physical range).
int zeroheight(float pmin, float pmax, int h);

// x of the ten vertical grid lines of a band.
std::vector<int> verticalgrid(int left, int right);

// y of the horizontal grid lines of a band.  With zero strictly inside the
// physical range (`z` its height above the bottom), the lines step away
// from the zero line by a tenth of the band, and only in bands at least 50
// pixels high; otherwise ten lines step up from the bottom.
std::vector<int> horizontalgrid(int top, int bottom, bool zeroinside, int z);

// The physical range a band shows, from its bottom edge to its top.
struct Range {
  double low = 0, high = 0;
  bool operator==(const Range &o) const { return low == o.low && high == o.high; }
};

// What the digital mapping shows at `zoom`: the signal's physical range
// scaled about the level of digital 0, which stays put.  Exactly pmin to
// pmax at zoom 1 and for a signal without a digital range.
Range zoomedrange(float pmin, float pmax, int dmin, int dmax, double zoom);

// A chosen range at `zoom`, scaled about its middle.
Range zoomedrange(const Range &r, double zoom);

// Physical values to rows in a band showing `range`: low on the bottom
// edge, high on the top, truncated toward zero and clamped to
// [-farrow, farrow], where a value that is no number goes too.  A range
// that is empty, reversed or not finite puts every value in the middle of
// the band.
struct ValueMapping {
  double bottom = 0, low = 0;
  double rowsperunit = 0;
  bool flat = true;
  int middle = 0;
};
ValueMapping valuemapping(int top, int bottom, const Range &range);
// With `negated`, each row's negation: a larger value then gives a larger
// number, as counting a dense column by levels wants it.
void valuestorows(const ValueMapping &m, const double *values, int *rows, std::size_t k, bool negated = false);
int valuetoy(const ValueMapping &m, double value);

// Whether a band of n samples over `width` columns is drawn column by
// column instead of one segment per sample.
bool drawsbycolumn(int n, int width);

}  // namespace plotmath

#endif
