// What the trace filters cost, HP 0.5 Hz + LP 70 Hz + notch 50 Hz at order
// 2 and 4 on 32 signals of 256 Hz:
//   filter/alone, filter/together  a minute of every signal in memory
//                     through its chain, one filter at a time and four at a
//                     time in vector lanes; samples/s
//   filter/scipy      scipy.signal.sosfilt from the steady state on the
//                     same amount of samples (Debian's python3-scipy), timed
//                     inside the child process; samples/s
//   page/...          the values of a 10-s and a 3600-s page of the
//                     standard one-hour recording, read through the file
//                     handler, as every signal alone ("plain") or as 32
//                     bipolar derivations, unfiltered ("raw") or filtered
//                     with the page's warm-up; the 3600-s page is reduced
//                     to the lowest and highest value of 1600 columns per
//                     trace as it is computed, as a plot draws it
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/benchrecording.h"
#include "edf/edffilehandler.h"
#include "viewer/traces.h"

namespace {

constexpr int nsignals = 32;
constexpr double rate = 256;

std::vector<std::vector<double>> eegsamples(std::size_t n)
{
  std::vector<std::vector<double>> x(nsignals, std::vector<double>(n));
  for (int s = 0; s < nsignals; ++s)
    for (std::size_t i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / rate;
      x[s][i] = 40 * std::sin(2 * M_PI * (8 + s * 0.1) * t) + 25 * std::sin(2 * M_PI * 50 * t)
                + 100 * std::sin(2 * M_PI * 0.03 * t + s) + static_cast<double>((i * 7919 + s * 104729) % 61) - 30;
    }
  return x;
}

filters::FilterChain benchchain(int order)
{
  return *filters::designchain({0.5, 70, 50, order}, rate, nullptr);
}

const std::size_t minute = static_cast<std::size_t>(60 * rate);

void alone(benchmark::State &state, int order)
{
  const filters::FilterChain chain = benchchain(order);
  auto x = eegsamples(minute);
  for (auto _ : state) {
    for (int s = 0; s < nsignals; ++s) {
      filters::FilterState f(chain);
      f.start(x[s][0]);
      f.run(x[s].data(), x[s].size());
    }
    benchmark::DoNotOptimize(x[0].data());
  }
  state.SetItemsProcessed(state.iterations() * nsignals * static_cast<std::int64_t>(minute));
}

void together(benchmark::State &state, int order)
{
  const filters::FilterChain chain = benchchain(order);
  auto x = eegsamples(minute);
  std::vector<filters::FilterState> states(nsignals, filters::FilterState(chain));
  std::vector<filters::FilterState *> sp;
  std::vector<double *> xp;
  for (int s = 0; s < nsignals; ++s) {
    sp.push_back(&states[s]);
    xp.push_back(x[s].data());
  }
  for (auto _ : state) {
    for (int s = 0; s < nsignals; ++s) states[s].start(x[s][0]);
    filters::runtogether(sp.data(), xp.data(), nsignals, x[0].size());
    benchmark::DoNotOptimize(x[0].data());
  }
  state.SetItemsProcessed(state.iterations() * nsignals * static_cast<std::int64_t>(minute));
}

// scipy's rate on the same shape of data, measured by the child itself so
// that starting Python does not count.
void scipy(benchmark::State &state, int order)
{
  const std::string script =
      "import time, numpy as np\n"
      "from scipy import signal\n"
      "b, a = signal.iirnotch(50, 30, fs=256)\n"
      "sos = np.vstack([signal.butter(" + std::to_string(order) + ", 0.5, 'highpass', fs=256, output='sos'),"
      " signal.butter(" + std::to_string(order) + ", 70, 'lowpass', fs=256, output='sos'),"
      " np.concatenate([b, a])[np.newaxis, :]])\n"
      "x = np.random.default_rng(1).standard_normal((32, " + std::to_string(minute) + "))\n"
      "zi = signal.sosfilt_zi(sos)\n"
      "best = 1e9\n"
      "for _ in range(5):\n"
      "    t = time.perf_counter()\n"
      "    for s in range(32): signal.sosfilt(sos, x[s], zi=zi * x[s, 0])\n"
      "    best = min(best, time.perf_counter() - t)\n"
      "print(best)\n";
  double seconds = 0;
  for (auto _ : state) {
    std::FILE *p = popen(("/usr/bin/python3 -c \"" + script + "\"").c_str(), "r");
    if (!p || std::fscanf(p, "%lf", &seconds) != 1) seconds = 0;
    if (p) pclose(p);
    state.SetIterationTime(seconds);
  }
  if (seconds > 0) state.counters["samples_per_second"] = nsignals * static_cast<double>(minute) / seconds;
}

EDFfilehandler *handler = nullptr;
std::vector<montage::SignalInfo> sigs;

std::vector<traces::Trace> pagetraces(bool bipolar, const filters::FilterChain *chain)
{
  std::vector<traces::Trace> t;
  for (int s = 0; s < nsignals; ++s)
    t.push_back({bipolar ? *montage::bipolar(sigs, s, (s + 1) % nsignals) : *montage::single(sigs, s), chain});
  return t;
}

void page(benchmark::State &state, int seconds, bool bipolar, int order)
{
  const filters::FilterChain chain = order ? benchchain(order) : filters::FilterChain();
  const std::vector<traces::Trace> t = pagetraces(bipolar, order ? &chain : nullptr);
  const std::int64_t count = static_cast<std::int64_t>(seconds * rate);
  // A page in the middle of the recording where it fits, else at its start.
  const std::int64_t first = seconds < 3600 ? 1800 * 256 : 0;
  const std::int64_t columns = 1600, percolumn = (count + columns - 1) / columns;
  std::vector<double> low(t.size() * columns), high(t.size() * columns);
  for (auto _ : state) {
    if (seconds <= 10) {
      const auto values = traces::computepage(*handler, sigs, t, first, count);
      benchmark::DoNotOptimize(values.data());
      continue;
    }
    std::fill(low.begin(), low.end(), HUGE_VAL);
    std::fill(high.begin(), high.end(), -HUGE_VAL);
    // Column by column within each stretch, as a plot reduces a page.
    traces::computetraces(*handler, sigs, t, first, count,
                          [&](std::int64_t begin, std::size_t n, const double *const *v) {
                            const std::int64_t at = begin - first;
                            for (std::int64_t i = 0; i < static_cast<std::int64_t>(n);) {
                              const std::int64_t column = (at + i) / percolumn;
                              const std::int64_t stop = std::min<std::int64_t>(n, (column + 1) * percolumn - at);
                              for (std::size_t k = 0; k < t.size(); ++k) {
                                double lo = low[k * columns + column], hi = high[k * columns + column];
                                for (std::int64_t j = i; j < stop; ++j) {
                                  lo = std::min(lo, v[k][j]);
                                  hi = std::max(hi, v[k][j]);
                                }
                                low[k * columns + column] = lo;
                                high[k * columns + column] = hi;
                              }
                              i = stop;
                            }
                            return true;
                          });
    benchmark::DoNotOptimize(low.data());
  }
  const std::int64_t warmup = order ? chain.warmupstart(first) : first;
  state.counters["warmup_s"] = static_cast<double>(first - warmup) / rate;
  state.counters["ns_per_sample"] = benchmark::Counter(
      static_cast<double>(nsignals) * static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

int main(int argc, char **argv)
{
  const std::string path =
      benchsupport::makerecording(benchsupport::benchdir() + "/sorvane_bench_1h_32x256.edf");
  auto owner = std::make_unique<EDFfilehandler>(10000);
  handler = owner.get();
  if (handler->openfile(path.c_str()) != 1) return 1;
  sigs = montage::readsignals(*handler);

  for (int order : {2, 4}) {
    const std::string o = "/order" + std::to_string(order);
    benchmark::RegisterBenchmark(("filter/alone" + o).c_str(), alone, order)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("filter/together" + o).c_str(), together, order)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("filter/scipy" + o).c_str(), scipy, order)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
  }
  for (int seconds : {10, 3600})
    for (bool bipolar : {false, true})
      for (int order : {0, 2, 4}) {
        const std::string name = "page/" + std::to_string(seconds) + "s/" + (bipolar ? "bipolar" : "plain") + "/"
                                 + (order ? "order" + std::to_string(order) : std::string("raw"));
        auto *b = benchmark::RegisterBenchmark(name.c_str(), page, seconds, bipolar, order)
                      ->Unit(benchmark::kMillisecond)->UseRealTime();
        if (seconds == 3600) b->Iterations(3);
      }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
