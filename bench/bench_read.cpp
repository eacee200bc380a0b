// Reading speed of the file handler beside Debian's EDFlib on the same
// 1-hour, 32-signal, 256 Hz recording:
//   OneSignal        one signal from start to end, sample by sample
//   AllSignals       every signal, sample index by sample index (the
//                    export's order); EDFlib reads each signal whole, its
//                    fastest way to get the same samples
//   BdfAllSignals    the same on the BDF form of the recording (3-byte
//                    samples), beside EDFlib's edfread_digital_samples
#include <benchmark/benchmark.h>

#include <edflib.h>

#include <vector>

#include "bench/support/benchrecording.h"
#include "edf/edffilehandler.h"

namespace {

const std::string &recording()
{
  static const std::string path =
      benchsupport::makerecording(benchsupport::benchdir() + "/sorvane-bench-1h-32x256.edf");
  return path;
}

const std::string &bdfrecording()
{
  static const std::string path =
      benchsupport::makebdfrecording(benchsupport::benchdir() + "/sorvane-bench-1h-32x256.bdf");
  return path;
}

const int probe = 5;  // the signal read alone

void SorvaneOneSignal(benchmark::State &state)
{
  EDFfilehandler h(10000);
  h.openfile(recording().c_str());
  const std::int64_t n = h.numofsamples[probe];
  for (auto _ : state) {
    long sum = 0;
    for (std::int64_t k = 0; k < n; ++k) sum += h.getdata(probe, k);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void EdflibOneSignal(benchmark::State &state)
{
  edf_hdr_struct hdr;
  edfopen_file_readonly(recording().c_str(), &hdr, EDFLIB_DO_NOT_READ_ANNOTATIONS);
  const long long n = hdr.signalparam[probe].smp_in_file;
  std::vector<int> buf(n);
  for (auto _ : state) {
    edfseek(hdr.handle, probe, 0, EDFSEEK_SET);
    benchmark::DoNotOptimize(edfread_digital_samples(hdr.handle, probe, static_cast<int>(n), buf.data()));
  }
  edfclose_file(hdr.handle);
  state.SetItemsProcessed(state.iterations() * n);
}

void sorvaneall(benchmark::State &state, const std::string &path)
{
  EDFfilehandler h(10000);
  h.openfile(path.c_str());
  const int ns = h.numofgraphsingals();
  const std::int64_t n = h.numofsamples[0];
  for (auto _ : state) {
    long sum = 0;
    for (std::int64_t k = 0; k < n; ++k)
      for (int j = 0; j < ns; ++j) sum += h.getdata(j, k);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n * ns);
}

void edfliball(benchmark::State &state, const std::string &path)
{
  edf_hdr_struct hdr;
  edfopen_file_readonly(path.c_str(), &hdr, EDFLIB_DO_NOT_READ_ANNOTATIONS);
  const long long n = hdr.signalparam[0].smp_in_file;
  std::vector<int> buf(n);
  for (auto _ : state) {
    for (int j = 0; j < hdr.edfsignals; ++j) {
      edfseek(hdr.handle, j, 0, EDFSEEK_SET);
      benchmark::DoNotOptimize(edfread_digital_samples(hdr.handle, j, static_cast<int>(n), buf.data()));
    }
  }
  state.SetItemsProcessed(state.iterations() * n * hdr.edfsignals);
  edfclose_file(hdr.handle);
}

void SorvaneAllSignals(benchmark::State &state) { sorvaneall(state, recording()); }
void EdflibAllSignals(benchmark::State &state) { edfliball(state, recording()); }
void SorvaneBdfAllSignals(benchmark::State &state) { sorvaneall(state, bdfrecording()); }
void EdflibBdfAllSignals(benchmark::State &state) { edfliball(state, bdfrecording()); }

}  // namespace

BENCHMARK(SorvaneOneSignal)->Unit(benchmark::kMillisecond);
BENCHMARK(EdflibOneSignal)->Unit(benchmark::kMillisecond);
BENCHMARK(SorvaneAllSignals)->Unit(benchmark::kMillisecond);
BENCHMARK(EdflibAllSignals)->Unit(benchmark::kMillisecond);
BENCHMARK(SorvaneBdfAllSignals)->Unit(benchmark::kMillisecond);
BENCHMARK(EdflibBdfAllSignals)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
