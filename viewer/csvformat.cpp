#include "viewer/csvformat.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace csvformat {

namespace {

// If |v| lies exactly halfway between two six-digit decimals at the
// rounding position 10^n, returns the lower one's six digits N (so that
// |v| = (N + 0.5) * 10^n); otherwise -1.  A float is m * 2^q with m odd,
// and (N + 0.5) * 10^n = (2N + 1) * 5^n * 2^(n-1): the two agree only
// when q = n - 1 and the odd parts match, which integer arithmetic decides
// without rounding.
std::int64_t tiedigits(float v, int n)
{
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const int biased = static_cast<int>((bits >> 23) & 0xFF);
  std::uint32_t m = bits & 0x7FFFFF;
  int q;
  if (biased == 0) {
    q = -149;
  } else {
    m |= 0x800000;
    q = biased - 150;
  }
  if (m == 0) return -1;
  while ((m & 1) == 0) {
    m >>= 1;
    ++q;
  }
  if (q != n - 1) return -1;
  std::int64_t twice;  // 2N + 1
  if (n >= 0) {
    // 5^11 exceeds every 24-bit m.
    if (n > 10) return -1;
    std::int64_t p = 1;
    for (int i = 0; i < n; ++i) p *= 5;
    if (m % p != 0) return -1;
    twice = m / p;
  } else {
    // 2N + 1 stays below 2 * 10^6, so 5^-n does too.
    if (-n > 9) return -1;
    twice = m;
    for (int i = 0; i < -n; ++i) twice *= 5;
  }
  const std::int64_t low = (twice - 1) / 2;
  return low >= 100000 && low < 1000000 ? low : -1;
}

// The six digits and decimal exponent of |v| = d.ddddd * 10^exponent,
// rounded as Qt rounds (an exact tie away from zero); digits may come out
// as 1000000 when rounding reaches the next power of ten.
//
// Fast way: from 1e-7 to 1e6 the scale factor 10^k needed to bring |v|
// into [1e5, 1e6) has k from 0 to 12, and 5^12 < 2^28, so the product of
// a 24-bit float and 10^k fits a double's 53 bits: the scaled value, its
// integer part and its fraction are all exact, ties included.
bool scaleddigits(float mag, std::int64_t &digits, int &exponent)
{
  static const double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4,  1e5, 1e6,
                                  1e7, 1e8, 1e9, 1e10, 1e11, 1e12};
  int binary;
  (void)std::frexp(mag, &binary);
  // log10(mag) lies in [(binary - 1) * log10(2), binary * log10(2)): a
  // start at or below the true exponent, raised until the scaled value
  // drops under 1e6.
  int e = static_cast<int>(std::floor((binary - 1) * 0.30102999566398120));
  double x;
  for (;;) {
    const int k = 5 - e;
    if (k < 0 || k > 12) return false;
    x = static_cast<double>(mag) * powers[k];
    if (x >= 1e6) {
      ++e;
      continue;
    }
    if (x < 1e5) return false;
    break;
  }
  const auto whole = static_cast<std::int64_t>(x);
  digits = whole + (x - static_cast<double>(whole) >= 0.5 ? 1 : 0);
  exponent = e;
  return true;
}

// Any magnitude: correctly rounded digits from std::to_chars, whose ties
// go to even, then mended where the value is an exact tie.
void slowdigits(float mag, std::int64_t &digits, int &exponent)
{
  char sci[32];
  const auto r = std::to_chars(sci, sci + sizeof sci, static_cast<double>(mag),
                               std::chars_format::scientific, 5);
  digits = sci[0] - '0';
  for (int i = 2; i < 7; ++i) digits = digits * 10 + (sci[i] - '0');
  exponent = 0;
  for (const char *c = sci + 9; c < r.ptr; ++c) exponent = exponent * 10 + (*c - '0');
  if (sci[8] == '-') exponent = -exponent;
  // A tie that to_chars rounded up to a new power of ten (999999.5) is
  // found at no level here, and needs no change.
  const std::int64_t tie = tiedigits(mag, exponent - 5);
  if (tie >= 0) digits = tie + 1;
}

}  // namespace

int formatvalue(float v, char *out)
{
  if (std::isnan(v)) {
    std::memcpy(out, "nan", 3);
    return 3;
  }
  if (std::isinf(v)) {
    if (v < 0) {
      std::memcpy(out, "-inf", 4);
      return 4;
    }
    std::memcpy(out, "inf", 3);
    return 3;
  }
  if (v == 0) {
    out[0] = '0';
    return 1;
  }

  const float mag = std::fabs(v);
  std::int64_t digits;
  int exponent;
  if (!scaleddigits(mag, digits, exponent)) slowdigits(mag, digits, exponent);
  if (digits == 1000000) {
    digits = 100000;
    ++exponent;
  }

  char d[6];
  for (int i = 5; i >= 0; --i) {
    d[i] = static_cast<char>('0' + digits % 10);
    digits /= 10;
  }
  int count = 6;
  while (count > 1 && d[count - 1] == '0') --count;

  char *p = out;
  if (v < 0) *p++ = '-';
  if (exponent < -4 || exponent >= 6) {
    *p++ = d[0];
    if (count > 1) {
      *p++ = '.';
      for (int i = 1; i < count; ++i) *p++ = d[i];
    }
    *p++ = 'e';
    *p++ = exponent < 0 ? '-' : '+';
    const int e = exponent < 0 ? -exponent : exponent;
    *p++ = static_cast<char>('0' + e / 10);
    *p++ = static_cast<char>('0' + e % 10);
  } else if (exponent >= 0) {
    for (int i = 0; i <= exponent; ++i) *p++ = i < count ? d[i] : '0';
    if (count > exponent + 1) {
      *p++ = '.';
      for (int i = exponent + 1; i < count; ++i) *p++ = d[i];
    }
  } else {
    *p++ = '0';
    *p++ = '.';
    for (int i = 0; i < -exponent - 1; ++i) *p++ = '0';
    for (int i = 0; i < count; ++i) *p++ = d[i];
  }
  return static_cast<int>(p - out);
}

SampleScale::SampleScale(float physmin_, float physmax_, int digmin_, int digmax_)
  : dmin(digmin_),
    digrange(static_cast<double>(static_cast<std::int64_t>(digmax_) - digmin_)),
    physrange(static_cast<double>(physmax_ - physmin_)),
    physmin(static_cast<double>(physmin_))
{
}

bool SampleScale::operator==(const SampleScale &o) const
{
  return std::memcmp(&dmin, &o.dmin, sizeof dmin) == 0
         && std::memcmp(&digrange, &o.digrange, sizeof digrange) == 0
         && std::memcmp(&physrange, &o.physrange, sizeof physrange) == 0
         && std::memcmp(&physmin, &o.physmin, sizeof physmin) == 0;
}

}  // namespace csvformat
