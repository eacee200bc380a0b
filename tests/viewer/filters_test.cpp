// The trace filters: against scipy.signal (Debian's python3-scipy, an
// independent implementation) for every corner and order the menus offer,
// their refusals and labels, the kept settings, and the warm-up that makes
// a page's picture independent of where its filter started.
#include <gtest/gtest.h>

#include <QProcess>
#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/edfbuilder.h"
#include "tests/support/tempdir.h"
#include "viewer/bandmenus.h"
#include "viewer/filters.h"

using namespace filters;

namespace {

constexpr double pi = 3.141592653589793;

// The three test signals at `rate`: a sum of sines on an offset, a step,
// and white noise from a fixed seed; 20 s each.
std::vector<std::vector<double>> testsignals(double rate)
{
  // 20 s give 5120 samples at 256 Hz and 10000 at 500 Hz, both whole, so the cast cuts nothing
  // off.
  const std::size_t n = static_cast<std::size_t>(20 * rate);
  std::vector<std::vector<double>> s(3, std::vector<double>(n));
  // The scipy test calls this function once to write the inputs and again to filter them, so both
  // calls must return the same numbers. Engine and distribution are local for that reason: nothing
  // carries over from one call to the next.
  std::mt19937_64 random(20240611);
  std::normal_distribution<double> noise(5, 10);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    s[0][i] = 100 + 30 * std::sin(2 * pi * 10 * t) + 20 * std::sin(2 * pi * 50 * t + 0.3)
              + 15 * std::sin(2 * pi * 60 * t + 1.1) + 10 * std::sin(2 * pi * 0.2 * t);
    // The step comes a quarter of the way in, 5 s after the start, and the level before it is not
    // zero, so a wrong starting state shows as well as a wrong step response.
    s[1][i] = i < n / 4 ? -20 : 50;
    s[2][i] = noise(random);
  }
  return s;
}

// Takes x by value because run overwrites the samples in place; callers keep their input to
// compare with. x must hold at least one sample, since x[0] is read.
std::vector<double> filtered(const FilterChain &chain, std::vector<double> x)
{
  FilterState state(chain);
  // x[0] has to be read before run replaces it with filtered output.
  state.start(x[0]);
  state.run(x.data(), x.size());
  return x;
}

// The largest difference over the largest magnitude of the reference.
double relativeerror(const double *got, const double *want, std::size_t n)
{
  double diff = 0, peak = 0;
  for (std::size_t i = 0; i < n; ++i) {
    diff = std::max(diff, std::abs(got[i] - want[i]));
    peak = std::max(peak, std::abs(want[i]));
  }
  // With want {0, -4} and got {1, -4} the result is 1 / 4 = 0.25. A reference of nothing but zeros
  // has no magnitude to divide by, so the plain difference is returned.
  return peak > 0 ? diff / peak : diff;
}

struct Case {
  std::string name;
  double rate;
  FilterSettings settings;
};

// Writes a frequency so that it can be part of a case name and a file name: 0.5 becomes
// "0.500000", then "0.5", then "0p5".
std::string hz(double v)
{
  std::string s = std::to_string(v);
  // to_string gives six decimals, so the zeros end at the point at the latest: "100.000000" is cut
  // to "100." and keeps its own zeros. The point left over goes in the next step.
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.') s.pop_back();
  for (char &c : s)
    if (c == '.') c = 'p';
  return s;
}

// Every corner and order the menus offer, both notches, and the menu's
// combinations, at 256 Hz and at 500 Hz.
std::vector<Case> menucases()
{
  // Each rate gives 4 orders of 13 cases and 2 notches alone, 54 in all, so 108 for both rates. A
  // corner of 0 leaves that filter out.
  std::vector<Case> cases;
  // The highest corner below, 100 Hz, is under half of either rate (128 and 250 Hz), so
  // designchain must accept each case.
  for (double rate : {256.0, 500.0}) {
    const std::string at = "_at" + hz(rate);
    for (int order = 1; order <= 4; ++order) {
      const std::string o = "_order" + std::to_string(order);
      for (double hp : {0.1, 0.3, 0.5, 1.0, 5.0})
        cases.push_back({"HP" + hz(hp) + o + at, rate, {hp, 0, 0, order}});
      for (double lp : {15.0, 30.0, 35.0, 70.0, 100.0})
        cases.push_back({"LP" + hz(lp) + o + at, rate, {0, lp, 0, order}});
      cases.push_back({"HP0p5_LP70_N50" + o + at, rate, {0.5, 70, 50, order}});
      cases.push_back({"HP0p1_LP100_N60" + o + at, rate, {0.1, 100, 60, order}});
      cases.push_back({"HP5_LP15" + o + at, rate, {5, 15, 0, order}});
    }
    // A notch alone runs once per rate with the order fixed at 2, and its name carries no order.
    for (double notch : {50.0, 60.0}) cases.push_back({"N" + hz(notch) + at, rate, {0, 0, notch, 2}});
  }
  return cases;
}

// Raw doubles in the machine's own byte order, without a header. The stream closes on return, so
// the file is complete before the script is started.
void writedoubles(const std::string &path, const std::vector<double> &v)
{
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(double)));
}

std::vector<double> readdoubles(const std::string &path)
{
  const std::string bytes = edftest::readfile(path);
  std::vector<double> v(bytes.size() / sizeof(double));
  // Copied rather than cast, because a string's bytes need not be aligned for double.
  std::memcpy(v.data(), bytes.data(), v.size() * sizeof(double));
  return v;
}

}  // namespace

// Hands the inputs and the case list to a Python script, which leaves one .out file per case: the
// number of sections, six coefficients for each section, then the three filtered signals. Design
// and filtering are checked apart, so a failure tells which of them differs.
TEST(FiltersScipy, EveryMenuCornerAndOrderAgreesWithSosfiltFromSteadyState)
{
  const std::vector<Case> cases = menucases();
  edftest::TempDir dir;
  std::ofstream list(dir.file("cases.txt"));
  for (double rate : {256.0, 500.0}) {
    const auto inputs = testsignals(rate);
    for (std::size_t k = 0; k < inputs.size(); ++k)
      writedoubles(dir.file("in" + hz(rate) + "_" + std::to_string(k)), inputs[k]);
  }
  for (const Case &c : cases) {
    // The stream prints six significant digits, enough for the corners in use: 0.1 is written as
    // 0.1. A corner with more digits would reach the script rounded and its coefficients would no
    // longer match.
    list << c.name << ' ' << c.rate << ' ' << c.settings.highpass << ' ' << c.settings.lowpass
         << ' ' << c.settings.notch << ' ' << c.settings.order;
    // These names must match the files written above, such as in256_0 for the first signal at 256
    // Hz.
    for (int k = 0; k < 3; ++k) list << " in" << hz(c.rate) << "_" << k;
    list << '\n';
  }
  // Closing flushes the list; the script could otherwise read it cut short.
  list.close();

  // pyenv's python3 does not see Debian's modules.
  QProcess python;
  python.start("/usr/bin/python3",
               {QString(SORVANE_SOURCE_DIR "/tests/viewer/scipy_filters.py"), QString::fromStdString(dir.path())});
  // Two minutes instead of Qt's default of 30 s. The wait also fails if the interpreter cannot be
  // started, and the exit code means something only once it has succeeded.
  ASSERT_TRUE(python.waitForFinished(120000)) << "python did not finish";
  ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();

  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    const auto chain = designchain(c.settings, c.rate, &why);
    ASSERT_TRUE(chain) << why;
    const std::vector<double> ref = readdoubles(dir.file(c.name + ".out"));
    ASSERT_FALSE(ref.empty());
    const std::size_t rows = static_cast<std::size_t>(ref[0]);
    // Checked before the loop, which indexes both the chain's sections and the reference by this
    // count.
    ASSERT_EQ(chain->sections().size(), rows);
    // The same sections in the same order, to rounding.
    for (std::size_t r = 0; r < rows; ++r) {
      const Section &s = chain->sections()[r];
      // Past the count at ref[0], section 0 starts at ref[1] and section 1 at ref[7].
      const double *want = &ref[1 + 6 * r];
      // Section holds no a0, so the 1 stands in its place to line up with scipy's order b0, b1,
      // b2, a0, a1, a2.
      const double got[6] = {s.b0, s.b1, s.b2, 1, s.a1, s.a2};
      // The tolerance follows the largest of the section's six coefficients, so a tiny b value is
      // not held to a relative error of its own.
      double scale = 0;
      for (int i = 0; i < 6; ++i) scale = std::max(scale, std::abs(want[i]));
      for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-13 * scale) << "section " << r << " coefficient " << i;
    }
    const auto inputs = testsignals(c.rate);
    // The signals follow the coefficients: with two sections the first one starts at ref[13].
    std::size_t at = 1 + 6 * rows;
    for (std::size_t k = 0; k < inputs.size(); ++k) {
      // Guards the read below against an output file that is too short.
      ASSERT_GE(ref.size(), at + inputs[k].size());
      const std::vector<double> y = filtered(*chain, inputs[k]);
      EXPECT_LT(relativeerror(y.data(), &ref[at], y.size()), 1e-9) << "signal " << k;
      at += inputs[k].size();
    }
  }
}

TEST(Filters, CornersThatCannotBeDesignedAreRefusedWithOneSentence)
{
  const double nan = std::nan("");
  const double inf = INFINITY;
  // A corner equal to its limit is refused like one beyond it: 100 Hz at a rate of 200, or a
  // high-pass and a low-pass both at 15 Hz.
  const struct {
    const char *name;
    FilterSettings settings;
    double rate;
    const char *message;  // null: any message
  } cases[] = {
      {"LowPassAtHalfTheRate", {0, 100, 0, 2}, 200,
       "The low-pass corner of 100 Hz must lie below half the signal's sample rate (100 Hz)."},
      {"LowPassAboveHalfTheRate", {0, 70, 0, 4}, 128, nullptr},
      {"HighPassAtHalfTheRate", {128, 0, 0, 1}, 256, nullptr},
      {"NotchAtHalfTheRate", {0, 0, 60, 2}, 120,
       "The notch frequency of 60 Hz must lie below half the signal's sample rate (60 Hz)."},
      {"NegativeHighPass", {-0.5, 0, 0, 2}, 256, "The high-pass corner must be a number of hertz above 0."},
      {"NotANumber", {0, nan, 0, 2}, 256, nullptr},
      {"Infinite", {inf, 0, 0, 2}, 256, nullptr},
      {"TooLowToCompute", {0.001, 0, 0, 4}, 256,
       "The high-pass corner of 0.001 Hz is too low for a signal sampled at 256 Hz."},
      {"HighPassAboveLowPass", {30, 15, 0, 2}, 256,
       "The high-pass corner of 30 Hz must lie below the low-pass corner of 15 Hz."},
      {"HighPassAtLowPass", {15, 15, 0, 2}, 256, nullptr},
      {"OrderZero", {0.5, 0, 0, 0}, 256, "The filter order must be 1, 2, 3 or 4."},
      {"OrderFive", {0.5, 0, 0, 5}, 256, nullptr},
      {"NoSampleRate", {0.5, 0, 0, 2}, 0, "The signal has no sample rate to filter at."},
      {"SampleRateNotANumber", {0.5, 0, 0, 2}, nan, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_FALSE(designchain(c.settings, c.rate, &why));
    if (c.message) {
      EXPECT_EQ(why, c.message);
    }
    // One sentence.
    ASSERT_GE(why.size(), 2u);
    // isupper is undefined for negative values, hence the cast.
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(why[0])));
    EXPECT_EQ(why.back(), '.');
    // A decimal point passes, as in "0.001 Hz", because no space follows it.
    EXPECT_EQ(why.find(". "), std::string::npos);
  }
}

// Typed corners, gains and ranges read with '.' or ',' whatever the numeric
// locale the program runs in.
TEST(Filters, TypedNumbersReadWithEitherSeparatorInEveryLocale)
{
  for (const char *locale : {"C", "de_DE.UTF-8"}) {
    edftest::NumericLocale guard(locale);
    // Without this a machine lacking the German locale would not test the comma at all.
    ASSERT_TRUE(guard.ok()) << locale;
    for (const auto &[text, expected] : {std::pair{"0.5", 0.5}, {"0,5", 0.5}, {" -12,25 ", -12.25}, {"1e-3", 1e-3}}) {
      double v = 0;
      EXPECT_TRUE(bandmenus::parsedecimal(text, &v)) << locale << " " << text;
      // Exact equality: the parser must give the same double as the compiler does for the literal,
      // also for 1e-3, which binary cannot hold exactly.
      EXPECT_EQ(v, expected) << locale << " " << text;
    }
    double v = 0;
    // Refused are an empty text, a trailing unit, both separators in one number, infinity and
    // hexadecimal.
    for (const char *text : {"", "0.5 Hz", "1,000.5", "inf", "0x1p3"}) EXPECT_FALSE(bandmenus::parsedecimal(text, &v)) << text;
  }
}

TEST(Filters, EverythingOffIsAnEmptyChainThatPassesSamplesThrough)
{
  // Even at a sample rate no filter could run at: nothing is designed.
  const auto chain = designchain({0, 0, 0, 9}, 0, nullptr);
  // Order 9 and rate 0 would each be refused if a filter were on.
  ASSERT_TRUE(chain);
  EXPECT_TRUE(chain->empty());
  EXPECT_EQ(chain->warmupsamples(), 0);
  std::vector<double> x = {1, -2, 3.5};
  EXPECT_EQ(filtered(*chain, x), x);
}

TEST(Filters, LabelNamesTheFiltersInForce)
{
  // The order is not part of the label, and the notch goes without a unit.
  EXPECT_EQ(filterlabel({0.5, 70, 50, 2}), "HP 0.5 Hz LP 70 Hz N 50");
  EXPECT_EQ(filterlabel({0.1, 0, 0, 4}), "HP 0.1 Hz");
  EXPECT_EQ(filterlabel({0, 35, 60, 1}), "LP 35 Hz N 60");
  EXPECT_EQ(filterlabel({0.15, 0, 0, 2}), "HP 0.15 Hz");
  EXPECT_EQ(filterlabel({1.0 / 3, 0, 0, 2}), "HP 0.333333 Hz");
  EXPECT_EQ(filterlabel({}), "");
  // The same text under a comma locale.
  edftest::NumericLocale german("de_DE.UTF-8");
  ASSERT_TRUE(german.ok());
  EXPECT_EQ(filterlabel({0.3, 0, 0, 2}), "HP 0.3 Hz");
}

TEST(Filters, SettingsAreKeptAndBadValuesReadAsDefaults)
{
  edftest::TempDir dir;
  const QString path = QString::fromStdString(dir.file("sorvane.ini"));
  {
    // Each block has its own QSettings: the destructor of the first writes the file before the
    // second opens it.
    QSettings s(path, QSettings::IniFormat);
    EXPECT_EQ(loadfiltersettings(s), FilterSettings{});
    savefiltersettings(s, {0.3, 35, 60, 4});
  }
  {
    QSettings s(path, QSettings::IniFormat);
    EXPECT_EQ(loadfiltersettings(s), (FilterSettings{0.3, 35, 60, 4}));
    EXPECT_EQ(s.value("filter/highpass").toDouble(), 0.3);
    EXPECT_EQ(s.value("filter/order").toInt(), 4);
    s.setValue("filter/highpass", "fast");
    s.setValue("filter/lowpass", -70);
    s.setValue("filter/notch", "inf");
    s.setValue("filter/order", 7);
    // One bad value of each kind, a word, a negative, an infinity and an order out of range,
    // replaces a good one saved before, so a default cannot be mistaken for a value that was never
    // set.
    EXPECT_EQ(loadfiltersettings(s), FilterSettings{});
  }
}

TEST(Filters, WarmupCoversOneSecondFiveTimeConstantsAndTheSlowestPole)
{
  struct {
    FilterSettings f;
    double rate;
    // A lower bound in samples. At 5 Hz five time constants are only about 40 samples, so the full
    // second decides; at 0.1 Hz they are 2037, about 8 s. The order 4 case asks for fifteen time
    // constants, 2387 samples at 500 Hz.
    std::int64_t atleast;
  } cases[] = {
      {{5, 0, 0, 1}, 256, 256},                                   // one second
      {{0.1, 0, 0, 1}, 256, static_cast<std::int64_t>(5 * 256 / (2 * pi * 0.1))},
      {{0.5, 70, 50, 4}, 500, static_cast<std::int64_t>(15 * 500 / (2 * pi * 0.5))},
      {{0, 0, 50, 2}, 256, 256},
  };
  for (const auto &c : cases) {
    const auto chain = designchain(c.f, c.rate, nullptr);
    ASSERT_TRUE(chain);
    EXPECT_GE(chain->warmupsamples(), c.atleast) << filterlabel(c.f);
  }
  const auto chain = designchain({0.5, 0, 0, 2}, 256, nullptr);
  const std::int64_t w = chain->warmupsamples();
  // The start lies w samples before the page but not before sample 0.
  EXPECT_EQ(chain->warmupstart(w + 10), 10);
  EXPECT_EQ(chain->warmupstart(w - 10), 0);
  EXPECT_EQ(chain->warmupstart(-5), 0);
  // Subtracting w from INT64_MIN would overflow, so clamping after the subtraction would not be
  // enough.
  EXPECT_EQ(chain->warmupstart(INT64_MIN), 0);
  EXPECT_EQ(chain->warmupstart(INT64_MAX), INT64_MAX - w);
}

// An EEG-like signal: drift, a random walk, alpha, mains and noise.
std::vector<double> eeglike(double rate, double seconds)
{
  const std::size_t n = static_cast<std::size_t>(rate * seconds);
  std::vector<double> x(n);
  std::mt19937_64 random(7);
  std::normal_distribution<double> noise(0, 1);
  double walk = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    // The walk spreads by about 2 times the square root of the number of steps, some 550 after 300
    // s at 256 Hz. This slow, large part is what a high-pass started late takes longest to forget.
    walk += 2 * noise(random);
    x[i] = 40 * std::sin(2 * pi * 10 * t) + 100 * std::sin(2 * pi * 0.05 * t + 1)
           + 30 * std::sin(2 * pi * 50 * t) + 20 * noise(random) + walk;
  }
  return x;
}

TEST(Filters, PageStartedAtItsWarmupShowsWhatFilteringTheWholeRecordingShows)
{
  // Whether the stretch before the warm-up was filtered or not, the page
  // differs by less than 5e-4 of its own peak: a tenth of a pixel in a
  // band 200 pixels high.  Five time constants alone leave up to 8 % at
  // order 4.
  const double rate = 256;
  const std::vector<double> x = eeglike(rate, 300);
  for (const FilterSettings &f : {FilterSettings{0.1, 70, 50, 4}, FilterSettings{0.5, 0, 0, 4},
                                  FilterSettings{1, 35, 0, 2}, FilterSettings{0.3, 0, 60, 1},
                                  FilterSettings{5, 15, 50, 3}}) {
    SCOPED_TRACE(filterlabel(f) + " order " + std::to_string(f.order));
    const auto chain = designchain(f, rate, nullptr);
    ASSERT_TRUE(chain);
    const std::vector<double> whole = filtered(*chain, x);
    const std::size_t page = static_cast<std::size_t>(10 * rate);
    // The first page starts at 60 s to leave room for the warm-up. Steps of 12045 samples give
    // five pages, and the odd 13 keeps the later ones off whole seconds.
    for (std::size_t first = 60 * 256; first + page <= x.size(); first += 47 * 256 + 13) {
      const std::size_t s0 = static_cast<std::size_t>(chain->warmupstart(static_cast<std::int64_t>(first)));
      // With s0 at 0 both runs would start at the same sample and agree without proving anything.
      ASSERT_GT(s0, 0u);
      std::vector<double> part(x.begin() + static_cast<std::ptrdiff_t>(s0),
                               x.begin() + static_cast<std::ptrdiff_t>(first + page));
      part = filtered(*chain, part);
      // part begins at s0, so the page starts at index first - s0 in it; the warm-up samples are
      // not compared.
      EXPECT_LT(relativeerror(&part[first - s0], &whole[first], page), 5e-4) << "page at " << first;
    }
  }
}

TEST(Filters, FiltersRunTogetherGiveEveryBitOfFiltersRunAlone)
{
  const auto a = designchain({0.5, 70, 50, 4}, 256, nullptr);
  const auto b = designchain({0.1, 0, 0, 3}, 256, nullptr);
  const auto c = designchain({}, 256, nullptr);
  ASSERT_TRUE(a && b && c);
  // Eleven of one chain (a group of eight and one of three), two of
  // another and one empty chain, in mixed order.
  const FilterChain *chains[] = {&*a, &*b, &*a, &*a, &*c, &*a, &*b, &*a, &*a, &*a, &*a, &*a, &*a, &*a};
  const int count = sizeof chains / sizeof chains[0];
  std::vector<std::vector<double>> together, alone;
  std::vector<FilterState> states, single;
  // Each filter over its own stretch of the signal, so that lanes mixed
  // up show.
  const std::vector<double> x = eeglike(256, 60);
  for (int k = 0; k < count; ++k) {
    // Fourteen stretches of 1000 samples use 14000 of the signal's 15360; more chains need a
    // longer signal.
    together.emplace_back(x.begin() + 1000 * k, x.begin() + 1000 * (k + 1));
    alone.push_back(together.back());
    states.emplace_back(*chains[k]);
    states.back().start(together.back()[0]);
    // Copied after start, so the run alone begins from the same state as the run together.
    single.push_back(states.back());
  }
  std::vector<FilterState *> sp;
  std::vector<double *> xp;
  // The pointers are taken in a second loop, once the vectors have stopped growing; a later
  // push_back could move the elements and leave them dangling.
  for (int k = 0; k < count; ++k) {
    sp.push_back(&states[k]);
    xp.push_back(together[k].data());
  }
  // In two calls, so that the states carry over as well.
  runtogether(sp.data(), xp.data(), count, 600);
  // runtogether filters in place, so the second call must go on at sample 600 of each buffer.
  for (double *&p : xp) p += 600;
  runtogether(sp.data(), xp.data(), count, 400);
  for (int k = 0; k < count; ++k) {
    // One run of 1000 against 600 and 400, so where the calls are split must not change a bit
    // either.
    single[k].run(alone[k].data(), 1000);
    EXPECT_EQ(std::memcmp(together[k].data(), alone[k].data(), 1000 * sizeof(double)), 0) << "filter " << k;
  }
}
