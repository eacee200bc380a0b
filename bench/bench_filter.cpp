// What the trace filters cost: samples per second through HP 0.5 Hz +
// LP 70 Hz + notch 50 Hz at order 2 and 4 on 32 signals of 256 Hz, one
// filter at a time and four at a time, beside scipy's sosfilt on the same
// samples.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/filters.h"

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

// In memory: a minute of every signal through the chain, one at a time.
void alone(benchmark::State &state, int order)
{
  const filters::FilterChain chain = benchchain(order);
  const auto input = eegsamples(static_cast<std::size_t>(60 * rate));
  auto x = input;
  for (auto _ : state) {
    for (int s = 0; s < nsignals; ++s) {
      filters::FilterState f(chain);
      f.start(x[s][0]);
      f.run(x[s].data(), x[s].size());
    }
    benchmark::DoNotOptimize(x[0].data());
  }
  state.SetItemsProcessed(state.iterations() * nsignals * static_cast<std::int64_t>(input[0].size()));
}

// The same, every signal's filter run together with the others'.
void together(benchmark::State &state, int order)
{
  const filters::FilterChain chain = benchchain(order);
  const auto input = eegsamples(static_cast<std::size_t>(60 * rate));
  auto x = input;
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
  state.SetItemsProcessed(state.iterations() * nsignals * static_cast<std::int64_t>(input[0].size()));
}

}  // namespace

int main(int argc, char **argv)
{
  for (int order : {2, 4}) {
    const std::string o = "/order" + std::to_string(order);
    benchmark::RegisterBenchmark(("filter/alone" + o).c_str(), alone, order)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("filter/together" + o).c_str(), together, order)->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
