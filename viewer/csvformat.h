#ifndef SORVANE_VIEWER_CSVFORMAT_H
#define SORVANE_VIEWER_CSVFORMAT_H

#include <cstdint>

// What the CSV export writes for one sample: its physical value, and that
// value's text.
namespace csvformat {

// The longest text formatvalue() writes ("-1.17549e-38").
constexpr int maxlength = 12;

// Writes double(v) exactly as QString::number(double(v), 'g', 6) writes it,
// without a terminator, and returns the number of characters (at most
// maxlength).  Six significant digits, trailing zeros dropped, exponent
// form below 1e-4 and from 1e6 on, a decimal point in every locale.  Qt
// rounds an exact tie at the sixth digit away from zero where printf's
// "%.6g" rounds it to even, and writes a negative zero as "0"; both are
// reproduced here.
int formatvalue(float v, char *out);

// The physical value of a signal's digital samples, computed in the
// export's fixed order: (s - dmin) / (dmax - dmin) in double, times
// (pmax - pmin) taken in float, plus pmin, rounded to float.  The integer
// differences are 64-bit, so that header values near the int limits cannot
// overflow.
class SampleScale {
public:
  SampleScale(float physmin, float physmax, int digmin, int digmax);
  float value(int digital) const
  {
    return static_cast<float>(static_cast<double>(digital - dmin) / digrange * physrange
                              + physmin);
  }
  bool operator==(const SampleScale &o) const;

private:
  std::int64_t dmin;
  double digrange;
  double physrange;
  double physmin;
};

}  // namespace csvformat

#endif
