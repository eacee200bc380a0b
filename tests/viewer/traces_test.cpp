// The shown traces of a page: filtered derivations whose values depend on
// the page alone, never on which page came before it, and that match the
// filter run from the start of the recording.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "edf/edffilehandler.h"
#include "tests/support/edfbuilder.h"
#include "tests/support/tempdir.h"
#include "viewer/traces.h"

using namespace traces;
using montage::SignalInfo;

namespace {

// Writes a synthetic recording into a temporary directory, opens it through a handler and computes
// pages of several derivations with different filter chains. Pages are compared bit for bit where
// the filter starts at the same sample, and within a small relative error where a page's warm-up
// starts later than the run it is held against. A Trace only points to its chain, so the chains
// are fixture members that outlive the traces made by pagetraces.
constexpr int seconds = 180;

// Four EEG signals at 256 Hz (drift, alpha, mains, noise) and a 100-Hz one.
std::string writerecording(const edftest::TempDir &dir)
{
  edftest::EdfFile f;
  for (const char *label : {"EEG Fp1", "EEG F3", "EEG C3", "EEG P3"}) {
    edftest::SignalHeader s;
    s.label = label;
    s.physmin = "-3276.8";
    s.physmax = "3276.7";
    f.signalheaders.push_back(s);
  }
  edftest::SignalHeader slow;
  slow.label = "EEG slow";
  slow.spr = "100";
  f.signalheaders.push_back(slow);
  f.records(seconds, [](int s, std::int64_t k) {
    const double rate = s == 4 ? 100 : 256;
    const double t = static_cast<double>(k) / rate;
    // The remainder less 200 is repeatable noise from -200 to 200. The peaks add up to 400 + 1500
    // + 250 + 200 = 2350, well inside the 16 bits of the cast below.
    const double v = 400 * std::sin(2 * M_PI * (9 + s) * t) + 1500 * std::sin(2 * M_PI * 0.03 * t + s)
                     + 250 * std::sin(2 * M_PI * 50 * t) + static_cast<double>((k * 7919 + s * 104729) % 401) - 200;
    return static_cast<std::int16_t>(v);
  });
  const std::string path = dir.file("page.edf");
  f.write(path);
  return path;
}

class TracesTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    path = writerecording(dir);
    ASSERT_EQ(handler.openfile(path.c_str()), 1);
    sigs = montage::readsignals(handler);
    // The tests index sigs up to 4 without checking, so a wrong count must stop them here.
    ASSERT_EQ(sigs.size(), 5u);
  }
  filters::FilterChain chain(const filters::FilterSettings &f, double rate = 256)
  {
    // The result is dereferenced unchecked, so pass only settings that designchain accepts.
    return *filters::designchain(f, rate, nullptr);
  }

  // Members are destroyed in reverse order, so the handler goes before the directory that holds
  // its file.
  edftest::TempDir dir;
  std::string path;
  EDFfilehandler handler{10000};
  std::vector<SignalInfo> sigs;
  // chain() uses no members, so these initialisers may call it while the fixture is still being
  // built.
  const filters::FilterChain order4 = chain({0.5, 70, 50, 4});
  const filters::FilterChain order2 = chain({0.1, 0, 0, 2});
  const filters::FilterChain slowchain = chain({0.3, 35, 0, 3}, 100);
  const filters::FilterChain none;

  // Mixes differences, an average reference and single signals with chains of two orders, a null
  // chain and an empty one; the last two both mean unfiltered. All five use 256-Hz signals and so
  // share one sample index.
  std::vector<Trace> pagetraces()
  {
    return {
        {*montage::bipolar(sigs, 0, 1), &order4},
        {*montage::averagereference(sigs, 2, {0, 1, 2, 3}, -2), &order4},
        {*montage::single(sigs, 3), nullptr},
        {*montage::bipolar(sigs, 3, 2, 0.5), &order2},
        {*montage::single(sigs, 1), &none},
    };
  }
};

// Compares bits, not values: 0.0 and -0.0 differ here. Rounding that changes with the path taken
// would therefore show.
bool same(const std::vector<double> &a, const std::vector<double> &b)
{
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The largest deviation divided by the largest magnitude wanted: 0.5 off against a peak of 2000
// gives 0.00025. The wanted values must not all be 0, or the division has no meaning.
double relativeerror(const double *got, const double *want, std::size_t n)
{
  double diff = 0, peak = 0;
  for (std::size_t i = 0; i < n; ++i) {
    diff = std::max(diff, std::abs(got[i] - want[i]));
    peak = std::max(peak, std::abs(want[i]));
  }
  return diff / peak;
}

}  // namespace

TEST_F(TracesTest, PageIsTheSameWhicheverWayTheUserCameToIt)
{
  const std::vector<Trace> t = pagetraces();
  // The extra 17 samples keep the page from starting on a multiple of 256, the samples in one
  // second.
  const std::int64_t first = 80 * 256 + 17, page = 10 * 256;
  const auto direct = computepage(handler, sigs, t, first, page);

  // Scrolled there from the left and from the right, on a handler whose
  // cache was just elsewhere.
  computepage(handler, sigs, t, first - page, page);
  const auto fromleft = computepage(handler, sigs, t, first, page);
  computepage(handler, sigs, t, first + page, page);
  const auto fromright = computepage(handler, sigs, t, first, page);
  // A wider page from the same start, each trace alone, and beside a trace
  // of another sample rate.
  const auto wider = computepage(handler, sigs, t, first, 3 * page);
  std::vector<Trace> withslow = t;
  withslow.insert(withslow.begin() + 2, Trace{*montage::single(sigs, 4), &slowchain});
  const auto mixed = computepage(handler, sigs, withslow, first, page);
  for (std::size_t k = 0; k < t.size(); ++k) {
    SCOPED_TRACE("trace " + std::to_string(k));
    EXPECT_TRUE(same(fromleft[k], direct[k]));
    EXPECT_TRUE(same(fromright[k], direct[k]));
    EXPECT_TRUE(same(std::vector<double>(wider[k].begin(), wider[k].begin() + page), direct[k]));
    EXPECT_TRUE(same(computepage(handler, sigs, {t[k]}, first, page)[0], direct[k]));
    // The slow trace was inserted at index 2, so traces 2, 3 and 4 are found one place further on.
    EXPECT_TRUE(same(mixed[k < 2 ? k : k + 1], direct[k]));
  }
}

TEST_F(TracesTest, FilteredTraceIsItsChainRunOverItsDerivationFromTheWarmup)
{
  // A derivation, and a signal as it stands, which is filtered straight
  // from what was read.
  for (const Trace &trace : {pagetraces()[1], Trace{*montage::single(sigs, 2), &order4}}) {
    SCOPED_TRACE(trace.derivation.label);
    const std::int64_t first = 100 * 256, page = 4000;
    const std::int64_t s0 = order4.warmupstart(first);
    // The page lies far enough in that the warm-up is not cut off at sample 0.
    ASSERT_EQ(s0, first - order4.warmupsamples());
    montage::SampleBlock block(handler, sigs);
    block.read(montage::signalsof(trace.derivation), s0, static_cast<std::size_t>(first + page - s0));
    std::vector<double> want(block.count());
    block.derive(trace.derivation, want.data());
    filters::FilterState state(order4);
    // A recursive filter's output depends on its starting state, so this run must start on the
    // same sample and value as computepage for the bits to agree.
    state.start(want[0]);
    state.run(want.data(), want.size());
    // The warm-up output is dropped, so want[0] is the page's first sample.
    want.erase(want.begin(), want.begin() + (first - s0));
    EXPECT_TRUE(same(computepage(handler, sigs, {trace}, first, page)[0], want));
  }
}

TEST_F(TracesTest, PageShowsWhatTheFilterRunFromTheRecordingsStartShows)
{
  const std::vector<Trace> t = pagetraces();
  const std::int64_t total = std::int64_t{seconds} * 256, page = 10 * 256;
  const auto whole = computepage(handler, sigs, t, 0, total);
  // The last start, total - page, makes the page end exactly with the recording.
  for (const std::int64_t first : {std::int64_t{0}, std::int64_t{3 * 256}, std::int64_t{45 * 256 + 100},
                                   std::int64_t{120 * 256}, total - page}) {
    const auto p = computepage(handler, sigs, t, first, page);
    for (std::size_t k = 0; k < t.size(); ++k) {
      SCOPED_TRACE("trace " + std::to_string(k) + " page at " + std::to_string(first));
      const std::vector<double> slice(whole[k].begin() + first, whole[k].begin() + first + page);
      const bool filtered = t[k].chain && !t[k].chain->empty();
      // Exactly, where the page's warm-up reaches back to the start.
      if (!filtered || t[k].chain->warmupstart(first) == 0)
        EXPECT_TRUE(same(p[k], slice));
      else
        EXPECT_LT(relativeerror(p[k].data(), slice.data(), slice.size()), 5e-4);
    }
  }
}

TEST_F(TracesTest, IndicesBeforeTheRecordingAreShownUnfilteredAndTheFilterStartsAtZero)
{
  const std::vector<Trace> t = {{*montage::single(sigs, 0, 3), &order4}};
  const auto whole = computepage(handler, sigs, t, 0, 5000);
  const auto p = computepage(handler, sigs, t, -300, 5300);
  // Digital 0 need not be physical 0, so the expected level goes through the signal's own scale
  // and then the derivation's factor 3.
  const double zero = 3 * montage::PhysicalScale(sigs[0]).value(0);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(p[0][i], zero);
  EXPECT_TRUE(same(std::vector<double>(p[0].begin() + 300, p[0].end()), whole[0]));
}

TEST_F(TracesTest, StretchesCoverThePageOnceAndInOrder)
{
  const std::vector<Trace> t = pagetraces();
  for (const std::int64_t first : {std::int64_t{-5000}, std::int64_t{0}, std::int64_t{70001}}) {
    // next is where the coming stretch must begin; a gap, an overlap or a swap breaks the equality
    // in the sink.
    std::int64_t next = first, calls = 0;
    computetraces(handler, sigs, t, first, 9999, [&](std::int64_t begin, std::size_t n, const double *const *v) {
      EXPECT_EQ(begin, next);
      EXPECT_GT(n, 0u);
      EXPECT_LE(n, stretchlength);
      EXPECT_NE(v[4], nullptr);
      next = begin + static_cast<std::int64_t>(n);
      ++calls;
      return true;
    });
    EXPECT_EQ(next, first + 9999);
    EXPECT_GE(calls, 5);
  }
  auto never = [](std::int64_t, std::size_t, const double *const *) {
    ADD_FAILURE();
    return true;
  };
  // Neither an empty page nor an empty list of traces may reach the sink.
  computetraces(handler, sigs, t, 100, 0, never);
  computetraces(handler, sigs, {}, 100, 50, never);
  // A sink that says stop is not called again.
  int calls = 0;
  // Returns true on the first call and false on the second, so exactly two calls are expected
  // although 20000 samples would need more.
  computetraces(handler, sigs, t, 0, 20000, [&](std::int64_t, std::size_t, const double *const *) { return ++calls < 2; });
  EXPECT_EQ(calls, 2);
}
