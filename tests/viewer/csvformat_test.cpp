// The export's value texts against Qt's own QString::number(v, 'g', 6),
// byte for byte, over every digital value of several scalings, random
// floats of every magnitude and the exact ties where Qt and printf part.
#include <gtest/gtest.h>

#include <QString>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "viewer/csvformat.h"

namespace {

std::string ours(float v)
{
  char out[csvformat::maxlength + 4];
  const int n = csvformat::formatvalue(v, out);
  EXPECT_LE(n, csvformat::maxlength);
  return std::string(out, static_cast<std::size_t>(n));
}

std::string qts(float v)
{
  return QString::number(static_cast<double>(v), 'g', 6).toStdString();
}

// Compares one value; returns false (and says which) on a difference, so
// that a broken formatter reports a few values, not a million.  Makes one
// allocation per value, QString's own: the sanitizer build unwinds the
// stack for each one.
bool same(float v)
{
  char out[csvformat::maxlength + 4];
  const int n = csvformat::formatvalue(v, out);
  if (QString::number(static_cast<double>(v), 'g', 6) == QLatin1String(out, n)) return true;
  ADD_FAILURE() << "value " << std::hexfloat << v << ": ours \"" << std::string(out, n)
                << "\", Qt \"" << qts(v) << "\"";
  return false;
}

std::string printfs(float v)
{
  char out[64];
  std::snprintf(out, sizeof out, "%.6g", static_cast<double>(v));
  return out;
}

struct Scaling {
  const char *name;
  float pmin, pmax;
  int dmin, dmax;
};

const Scaling scalings[] = {
    {"EEG", -500, 500, -32768, 32767},
    {"ECG", -5.5f, 5.5f, -2048, 2047},
    {"Temperature", 34.5f, 42.25f, -32768, 32767},
    {"Tiny", -0.001f, 0.001f, -32768, 32767},
    {"Huge", -3e7f, 3e7f, -32768, 32767},
    {"Reversed", 100, -100, -200, 199},
};

class AllDigitalValues : public ::testing::TestWithParam<Scaling> {};

TEST_P(AllDigitalValues, FormatLikeQString)
{
  const Scaling &s = GetParam();
  const csvformat::SampleScale scale(s.pmin, s.pmax, s.dmin, s.dmax);
  int failures = 0;
  for (int d = -32768; d <= 32767 && failures < 5; ++d)
    if (!same(scale.value(d))) ++failures;
}

INSTANTIATE_TEST_SUITE_P(Scalings, AllDigitalValues, ::testing::ValuesIn(scalings),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

TEST(ValueText, RandomFloatsOfEveryMagnitude)
{
  std::mt19937 rng(20240611);
  int failures = 0;
  // Every bit pattern is a float: all exponents, subnormals, NaNs.
  for (int i = 0; i < 100000 && failures < 5; ++i) {
    const std::uint32_t bits = rng();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    if (!same(v)) ++failures;
  }
  // And evenly within each decade, around both form switches.
  std::uniform_real_distribution<double> unit(1.0, 10.0);
  for (int e = -12; e <= 12 && failures < 5; ++e)
    for (int i = 0; i < 1000 && failures < 5; ++i) {
      const float v = static_cast<float>(unit(rng) * std::pow(10.0, e));
      if (!same(v) || !same(-v)) ++failures;
    }
}

TEST(ValueText, ExactTiesRoundAwayFromZeroUnlikePrintf)
{
  // Odd multiples of powers of two hold every float that ends exactly on a
  // five at the seventh significant digit.
  int failures = 0;
  int printfdiffers = 0;
  for (int e = -40; e <= 30 && failures < 5; ++e)
    for (int k = 1; k < 1000 && failures < 5; k += 2) {
      const float v = std::ldexp(static_cast<float>(k), e);
      if (!same(v) || !same(-v)) ++failures;
      char out[csvformat::maxlength + 4];
      if (printfs(v) != std::string(out, csvformat::formatvalue(v, out))) ++printfdiffers;
    }
  // Without ties the test above would prove nothing.
  EXPECT_GT(printfdiffers, 100);
}

TEST(ValueText, NamedCases)
{
  const struct {
    float v;
    const char *text;
  } cases[] = {
      {25.18797f, "25.188"},
      {-100, "-100"},
      {0.0f, "0"},
      {-0.0f, "0"},
      {1.015625f, "1.01563"},  // an exact tie: printf gives 1.01562
      {1234565.0f, "1.23457e+06"},
      {123456.5f, "123457"},
      {999999.5f, "1e+06"},
      {100000, "100000"},
      {1e6f, "1e+06"},
      {0.0001f, "0.0001"},
      {1e-5f, "1e-05"},
      {-0.000123457f, "-0.000123457"},
      {3.4028235e38f, "3.40282e+38"},
      {1.4e-45f, "1.4013e-45"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
      {std::numeric_limits<float>::quiet_NaN(), "nan"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ours(c.v), c.text) << std::hexfloat << c.v;
    EXPECT_EQ(qts(c.v), c.text) << std::hexfloat << c.v;
  }
  EXPECT_EQ(printfs(1.015625f), "1.01562");
  EXPECT_EQ(printfs(-0.0f), "-0");
}

TEST(ValueText, PhysicalValueInTheExportsOrder)
{
  // 300 / 399 * 100 - 50, the quotient first: 25.18797 in float.
  EXPECT_EQ(csvformat::SampleScale(-50, 50, -200, 199).value(100), 25.18797f);
  // Header values at the int limits: 64-bit differences, no overflow.
  const csvformat::SampleScale wide(-1, 1, INT_MIN, INT_MAX);
  EXPECT_EQ(wide.value(0), static_cast<float>(2147483648.0 / 4294967295.0 * 2 - 1));
  // The range is taken in float before it is widened: here the double
  // difference of the widened limits would give -181.754715.
  const csvformat::SampleScale narrow(-0x1.38475ep+9f, 0x1.34481cp+9f, -2048, 2047);
  EXPECT_EQ(narrow.value(-587), -181.75473f);
}
