// Writing the standard recording (one hour, 32 signals at 256 Hz, EDF+ with
// an annotation signal) sample by sample through appenddata(), beside
// EDFlib writing the same samples record by record, in one run.
//
//   bench_write [--benchmark_filter=Sorvane|Edflib]
//
// Run under `strace -c -f` to count the system calls of one side.  The
// samples are computed once, before either side is timed, so that both
// figures are the writers' own.

#include <edflib.h>

#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/benchrecording.h"
#include "edf/edffilehandler.h"

namespace {

constexpr int kSeconds = 3600;
constexpr int kSignals = 32;
constexpr int kRate = 256;

// Sample k of signal s, for every signal and index of the recording.
const std::vector<std::int16_t> &samples()
{
  static const std::vector<std::int16_t> all = [] {
    std::vector<std::int16_t> v(static_cast<std::size_t>(kSignals) * kSeconds * kRate);
    for (int s = 0; s < kSignals; ++s)
      for (std::int64_t k = 0; k < static_cast<std::int64_t>(kSeconds) * kRate; ++k)
        v[static_cast<std::size_t>(s * static_cast<std::int64_t>(kSeconds) * kRate + k)] =
            benchsupport::samplevalue(s, k);
    return v;
  }();
  return all;
}

std::int16_t sample(int s, std::int64_t k)
{
  return samples()[static_cast<std::size_t>(s * static_cast<std::int64_t>(kSeconds) * kRate + k)];
}

void BM_SorvaneAppenddata(benchmark::State &state)
{
  const std::string path = benchsupport::benchdir() + "/sorvane-bench-write-sorvane.edf";
  samples();
  for (auto _ : state) {
    EDFfilehandler h(10000);
    if (h.opennewfile(path.c_str(), "X X X X", "Startdate 01-JAN-2024 X X X", "01.01.24",
                      "00.00.00", 1.0f, kSignals + 1) != 1) {
      state.SkipWithError("cannot create the file");
      return;
    }
    for (int s = 0; s < kSignals; ++s)
      h.addsignaldata(("EEG " + std::to_string(s)).c_str(), "", "uV", -500.0f, 500.0f, -32768,
                      32767, "", kRate);
    h.addannotsignaldata(30);
    int failed = 0;
    for (int r = 0; r < kSeconds; ++r)
      for (int s = 0; s < kSignals; ++s)
        for (int k = 0; k < kRate; ++k)
          failed += h.appenddata(s, sample(s, static_cast<std::int64_t>(r) * kRate + k)) == 0;
    h.closefile();
    if (failed != 0) state.SkipWithError("a sample was not written");
  }
  state.counters["samples"] = static_cast<double>(kSeconds) * kSignals * kRate;
  std::remove(path.c_str());
}

void BM_EdflibDigitalShortSamples(benchmark::State &state)
{
  const std::string path = benchsupport::benchdir() + "/sorvane-bench-write-edflib.edf";
  std::vector<short> buf(kRate);
  samples();
  for (auto _ : state) {
    const int handle = edfopen_file_writeonly(path.c_str(), EDFLIB_FILETYPE_EDFPLUS, kSignals);
    if (handle < 0) {
      state.SkipWithError("EDFlib cannot create the file");
      return;
    }
    for (int s = 0; s < kSignals; ++s) {
      edf_set_samplefrequency(handle, s, kRate);
      edf_set_physical_maximum(handle, s, 500.0);
      edf_set_physical_minimum(handle, s, -500.0);
      edf_set_digital_maximum(handle, s, 32767);
      edf_set_digital_minimum(handle, s, -32768);
      edf_set_label(handle, s, ("EEG " + std::to_string(s)).c_str());
      edf_set_physical_dimension(handle, s, "uV");
    }
    int failed = 0;
    for (int r = 0; r < kSeconds; ++r)
      for (int s = 0; s < kSignals; ++s) {
        for (int k = 0; k < kRate; ++k)
          buf[k] = sample(s, static_cast<std::int64_t>(r) * kRate + k);
        failed += edfwrite_digital_short_samples(handle, buf.data()) != 0;
      }
    edfclose_file(handle);
    if (failed != 0) state.SkipWithError("EDFlib did not write a record");
  }
  state.counters["samples"] = static_cast<double>(kSeconds) * kSignals * kRate;
  std::remove(path.c_str());
}

}  // namespace

BENCHMARK(BM_SorvaneAppenddata)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EdflibDigitalShortSamples)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
