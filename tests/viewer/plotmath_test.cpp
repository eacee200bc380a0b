// The plot's arithmetic on its own: values a recording or a typed field can
// push past an int must come out defined.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "viewer/plotmath.h"

using namespace plotmath;

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

struct CountCase {
  const char *name;
  double screentime, recordduration;
  int spr;
  int n;
};
void PrintTo(const CountCase &c, std::ostream *os) { *os << c.name; }

class SampleCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(SampleCount, TruncatedOrZero)
{
  const CountCase &c = GetParam();
  EXPECT_EQ(samplecount(c.screentime, c.recordduration, c.spr), c.n);
}

INSTANTIATE_TEST_SUITE_P(
    Views, SampleCount,
    ::testing::Values(CountCase{"FiveSecondsAt256", 5, 1, 256, 1280},
                      CountCase{"TruncatedTowardZero", 1, 3, 10, 3},
                      CountCase{"ShorterThanOneSample", 1, 1, 0, 0},
                      CountCase{"ZeroRecordDuration", 5, 0, 256, 0},
                      CountCase{"ZeroOverZero", 0, 0, 256, 0},
                      CountCase{"NegativeSamplesPerRecord", 5, 1, -3, 0},
                      CountCase{"JustBelowIntMax", 2147483647.0, 1, 1, INT_MAX},
                      CountCase{"PastIntMax", 2147483648.0, 1, 1, 0},
                      CountCase{"HugeScreenTime", 1e300, 1, 256, 0},
                      CountCase{"TinyRecordDuration", 5, 1e-30, 256, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PlotMath, FirstSampleCoversNegativeAndRefusesTheUnrepresentable)
{
  std::int64_t first = 7;
  ASSERT_TRUE(firstsample(30, 1, 256, &first));
  EXPECT_EQ(first, 7680);
  ASSERT_TRUE(firstsample(-2.5, 1, 10, &first));
  EXPECT_EQ(first, -25);
  // Past an int, as a long recording at a high rate reaches.
  ASSERT_TRUE(firstsample(86400.0 * 30, 1, 25000, &first));
  EXPECT_EQ(first, std::int64_t{86400} * 30 * 25000);
  for (double start : {1e300, -1e300, inf, nan}) {
    first = 7;
    EXPECT_FALSE(firstsample(start, 1, 256, &first)) << start;
    EXPECT_EQ(first, 7);
  }
  EXPECT_FALSE(firstsample(0, 0, 256, &first));  // 0 / 0
}

TEST(PlotMath, IndexToXDoesNotOverflowOnHugeCounts)
{
  EXPECT_EQ(indextox(10, 200, 0, 100), 10);
  EXPECT_EQ(indextox(10, 200, 99, 100), 208);
  EXPECT_EQ(indextox(10, 3, 1, 4), 10);
  // i * width is far past 2^31 here.
  EXPECT_EQ(indextox(10, 1580, INT_MAX - 1, INT_MAX), 10 + 1579);
}

TEST(PlotMath, SampleToYAtZoomOneAndAboutDigitalZero)
{
  const YMapping m = ymapping(10, 110, -100, 100, 1);
  EXPECT_EQ(sampletoy(m, -100), 110);
  EXPECT_EQ(sampletoy(m, 100), 10);
  EXPECT_EQ(sampletoy(m, 0), 60);
  // Full 16-bit range: dmin and dmax still land on the edges.
  const YMapping full = ymapping(10, 110, -32768, 32767, 1);
  EXPECT_EQ(sampletoy(full, -32768), 110);
  EXPECT_EQ(sampletoy(full, 32767), 10);
  // Zoom 2 doubles the distance from the level of digital 0.
  const YMapping z = ymapping(10, 110, -100, 300, 2);
  EXPECT_EQ(sampletoy(z, 0), 85);
  EXPECT_EQ(sampletoy(z, 150), 10);
  EXPECT_EQ(sampletoy(z, -50), 110);
  // Truncation toward zero of 85 - 37.5.
  EXPECT_EQ(sampletoy(ymapping(10, 110, -100, 300, 1), 150), 47);
  // Reversed digital limits turn the trace upside down, defined all the same.
  EXPECT_EQ(sampletoy(ymapping(10, 110, 100, -100, 1), 100), 110);
}

TEST(PlotMath, SampleToYStaysDefinedAtTheExtremes)
{
  const YMapping flat = ymapping(10, 111, 7, 7, 1);
  EXPECT_TRUE(flat.flat);
  EXPECT_EQ(sampletoy(flat, 7), 60);
  EXPECT_EQ(sampletoy(flat, -32768), 60);

  // Digital limits spanning more than an int, in a very tall band.
  const YMapping wide = ymapping(0, 16777215, INT_MIN, INT_MAX, 1);
  EXPECT_EQ(sampletoy(wide, 0), 16777215 / 2 + 1);

  const YMapping huge = ymapping(10, 110, -100, 100, 1e300);
  EXPECT_EQ(sampletoy(huge, 1), -farrow);
  EXPECT_EQ(sampletoy(huge, -1), farrow);
  EXPECT_EQ(sampletoy(huge, 0), 60);
  const YMapping infinite = ymapping(10, 110, -100, 100, inf);
  EXPECT_EQ(sampletoy(infinite, 5), -farrow);
  EXPECT_EQ(sampletoy(infinite, 0), 60);
  const YMapping tiny = ymapping(10, 110, -100, 100, 1e-300);
  EXPECT_EQ(sampletoy(tiny, 32767), 60);
}

TEST(PlotMath, ZeroHeight)
{
  EXPECT_EQ(zeroheight(-1, 1, 100), 50);
  EXPECT_EQ(zeroheight(-1, 3, 100), 25);
  EXPECT_EQ(zeroheight(-500, 500, 80), 40);
  // -pmin * h overflows a float: the double quotient stands in.
  EXPECT_EQ(zeroheight(-3e38f, 3e38f, 100), 50);
  EXPECT_EQ(zeroheight(-std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::infinity(), 100),
            50);
  // A band turned upside down by a small widget.
  EXPECT_EQ(zeroheight(-1, 1, -8), -4);
}

TEST(PlotMath, GridPositions)
{
  EXPECT_EQ(verticalgrid(10, 210), (std::vector<int>{30, 50, 70, 90, 110, 130, 150, 170, 190, 210}));
  // The tenth line lies just left of the right edge when the width does
  // not divide by ten.
  EXPECT_EQ(verticalgrid(10, 215).back(), 210);

  auto sorted = [](std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(horizontalgrid(10, 110, true, 50)),
            (std::vector<int>{20, 30, 40, 50, 70, 80, 90, 100}));
  EXPECT_EQ(sorted(horizontalgrid(10, 110, false, 0)),
            (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
  EXPECT_TRUE(horizontalgrid(10, 59, true, 24).empty());
  EXPECT_EQ(horizontalgrid(10, 60, true, 25).size(), 8u);
  // Bands too small for a step still give ten (coinciding) lines.
  EXPECT_EQ(horizontalgrid(10, 15, false, 0), std::vector<int>(10, 15));
}

TEST(PlotMath, ColumnsOnlyWellAboveOneSamplePerColumn)
{
  EXPECT_FALSE(drawsbycolumn(2560, 1580));
  EXPECT_TRUE(drawsbycolumn(20000, 400));
  EXPECT_FALSE(drawsbycolumn(800, 400));
  EXPECT_TRUE(drawsbycolumn(802, 400));
  EXPECT_FALSE(drawsbycolumn(INT_MAX, 0));
  EXPECT_FALSE(drawsbycolumn(INT_MAX, -5));
}

}  // namespace

// Many values at once, plain or negated, as one value at a time gives
// them: the vector path against the plain one, extremes and no-numbers
// included, over a count that leaves a tail.
TEST(PlotMath, ValuesToRowsAsOneAtATime)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> values = {0,      1,     -1,     99.5,  100,    -100,  -0.0,  1e-300, 1e300,  -1e300,
                                      inf,    -inf,  nan,    -nan,  3.25,   -7.75, 12345, 2e9,    -2e9,   50,
                                      49.999, 0.001, 1e15};
  for (const Range &r : {Range{-100, 100}, Range{0, 1e-9}, Range{5, 5}, Range{-3e300, 3e300}}) {
    const ValueMapping m = valuemapping(10, 110, r);
    std::vector<int> rows(values.size()), negated(values.size());
    valuestorows(m, values.data(), rows.data(), values.size());
    valuestorows(m, values.data(), negated.data(), values.size(), true);
    for (std::size_t j = 0; j < values.size(); ++j) {
      EXPECT_EQ(rows[j], valuetoy(m, values[j])) << values[j] << " in " << r.low << " .. " << r.high;
      EXPECT_EQ(negated[j], -valuetoy(m, values[j])) << values[j] << " in " << r.low << " .. " << r.high;
    }
  }
}
