#include "viewer/plotmath.h"

#include <algorithm>
#include <climits>
#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace plotmath {

bool truncateinto(double v, std::int64_t lo, std::int64_t hi, std::int64_t *out)
{
  if (!std::isfinite(v)) return false;
  const double t = std::trunc(v);
  // Both bounds are compared as doubles; they are chosen well inside what a
  // double holds exactly, so the comparison decides before any conversion.
  if (t < static_cast<double>(lo) || t > static_cast<double>(hi)) return false;
  *out = static_cast<std::int64_t>(t);
  return true;
}

int samplecount(double screentime, double recordduration, int spr)
{
  std::int64_t n = 0;
  if (!truncateinto(screentime / recordduration * spr, INT_MIN, INT_MAX, &n)) return 0;
  return n > 0 ? static_cast<int>(n) : 0;
}

bool firstsample(double starttime, double recordduration, int spr, std::int64_t *first)
{
  constexpr std::int64_t limit = std::int64_t{1} << 62;
  return truncateinto(starttime / recordduration * spr, -limit, limit, first);
}

int indextox(int left, int width, std::int64_t i, int n)
{
  if (n <= 0) return left;
  return left + static_cast<int>((i * width) / n);
}

YMapping ymapping(int top, int bottom, int dmin, int dmax, double zoom)
{
  YMapping m;
  m.h = static_cast<std::int64_t>(bottom) - top;
  const std::int64_t d = static_cast<std::int64_t>(dmax) - dmin;
  if (d == 0) {
    m.flat = true;
    m.middle = static_cast<int>((static_cast<std::int64_t>(top) + bottom) / 2);
    return m;
  }
  m.base = bottom + (static_cast<std::int64_t>(dmin) * m.h) / d;
  m.divisor = static_cast<double>(d) / zoom;
  return m;
}

int sampletoyslow(const YMapping &m, int sample)
{
  double q = static_cast<double>(static_cast<std::int64_t>(sample) * m.h) / m.divisor;
  // An infinite zoom makes the divisor 0; digital 0 then stays at its level
  // (0 / 0) and everything else leaves the band.
  if (std::isnan(q)) q = 0;
  const double y = static_cast<double>(m.base) - q;
  std::int64_t row = 0;
  if (truncateinto(y, -farrow, farrow, &row)) return static_cast<int>(row);
  return y < 0 ? -farrow : farrow;
}

int zeroheight(float pmin, float pmax, int h)
{
  const float zf = (-pmin * static_cast<float>(h)) / (pmax - pmin);
  double z = zf;
  if (!std::isfinite(zf))
    z = (-static_cast<double>(pmin) * h) / (static_cast<double>(pmax) - pmin);
  if (!std::isfinite(z)) z = h / 2;
  z = std::clamp(z, static_cast<double>(std::min(0, h)), static_cast<double>(std::max(0, h)));
  return static_cast<int>(z);
}

std::vector<int> verticalgrid(int left, int right)
{
  const int step = (right - left) / 10;
  std::vector<int> xs;
  for (int k = 1; k <= 10; ++k) xs.push_back(left + k * step);
  return xs;
}

std::vector<int> horizontalgrid(int top, int bottom, bool zeroinside, int z)
{
  const int h = bottom - top;
  std::vector<int> ys;
  if (!zeroinside) {
    const int gstep = h / 10;
    for (int k = 1; k <= 10; ++k) ys.push_back(bottom - k * gstep);
    return ys;
  }
  if (h < 50) return ys;
  const int gstep = h / 10;
  for (int t = z + gstep; t < h; t += gstep) ys.push_back(bottom - t);
  for (int r = z - gstep; r > 0; r -= gstep) ys.push_back(bottom - r);
  return ys;
}

Range zoomedrange(float pmin, float pmax, int dmin, int dmax, double zoom)
{
  if (zoom == 1 || dmax == dmin) return {pmin, pmax};
  const double d = static_cast<double>(dmax) - dmin, p = static_cast<double>(pmax) - pmin;
  auto physical = [&](double s) { return pmin + (s - dmin) * p / d; };
  return {physical(dmin / zoom), physical(dmax / zoom)};
}

Range zoomedrange(const Range &r, double zoom)
{
  if (zoom == 1) return r;
  const double middle = r.low / 2 + r.high / 2, half = (r.high / 2 - r.low / 2) / zoom;
  return {middle - half, middle + half};
}

ValueMapping valuemapping(int top, int bottom, const Range &range)
{
  ValueMapping m;
  m.middle = static_cast<int>((static_cast<std::int64_t>(top) + bottom) / 2);
  const double units = range.high - range.low;
  m.rowsperunit = (static_cast<double>(bottom) - top) / units;
  m.flat = !(units > 0) || !std::isfinite(units) || !std::isfinite(m.rowsperunit);
  m.bottom = bottom;
  m.low = range.low;
  return m;
}

int valuetoy(const ValueMapping &m, double value)
{
  int row = 0;
  valuestorows(m, &value, &row, 1);
  return row;
}

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// Four values a step: the comparisons of the clamps as the processor's
// minimum and maximum, which keep the second operand for a value that is
// no number, just as the plain loop does; and no multiply and add fused.
// Negated, the row comes of the negated difference, which rounds to the
// very negation, with the clamps the other way round so that a value that
// is no number still lands above the band.
__attribute__((target("avx2"))) std::size_t rowsavx2(double bottom, double low, double perunit,
                                                     const double *values, int *rows, std::size_t k,
                                                     bool negated)
{
  const __m256d b = _mm256_set1_pd(bottom), l = _mm256_set1_pd(low), p = _mm256_set1_pd(perunit);
  const __m256d lowest = _mm256_set1_pd(-static_cast<double>(farrow)), highest = _mm256_set1_pd(farrow);
  std::size_t j = 0;
  if (negated) {
    for (; j + 4 <= k; j += 4) {
      __m256d y = _mm256_sub_pd(_mm256_mul_pd(_mm256_sub_pd(_mm256_loadu_pd(values + j), l), p), b);
      y = _mm256_max_pd(_mm256_min_pd(y, highest), lowest);
      _mm_storeu_si128(reinterpret_cast<__m128i *>(rows + j), _mm256_cvttpd_epi32(y));
    }
  } else {
    for (; j + 4 <= k; j += 4) {
      __m256d y = _mm256_sub_pd(b, _mm256_mul_pd(_mm256_sub_pd(_mm256_loadu_pd(values + j), l), p));
      y = _mm256_min_pd(_mm256_max_pd(y, lowest), highest);
      _mm_storeu_si128(reinterpret_cast<__m128i *>(rows + j), _mm256_cvttpd_epi32(y));
    }
  }
  return j;
}
#endif

}  // namespace

void valuestorows(const ValueMapping &m, const double *values, int *rows, std::size_t k, bool negated)
{
  if (m.flat) {
    std::fill(rows, rows + k, negated ? -m.middle : m.middle);
    return;
  }
  constexpr double far = farrow;
  const double bottom = m.bottom, low = m.low, perunit = m.rowsperunit;
  std::size_t j = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) j = rowsavx2(bottom, low, perunit, values, rows, k, negated);
#endif
  // A value that is no number fails the first comparison and lands above
  // the band.
  for (; j < k; ++j) {
    double y = bottom - (values[j] - low) * perunit;
    y = y > -far ? y : -far;
    y = y < far ? y : far;
    const int r = static_cast<int>(y);
    rows[j] = negated ? -r : r;
  }
}

bool drawsbycolumn(int n, int width)
{
  return width > 0 && n / 2 > width;
}

}  // namespace plotmath
