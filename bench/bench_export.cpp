// CSV export of the 1-hour, 32-signal, 256 Hz recording (29.5 million
// values) beside an independent reference, in one run:
//   SorvaneExport     File > Export To csv through the window, values/s;
//                     counter peak_MB: resident memory at the peak of the
//                     export beyond the window's idle size with the file open
//   MneReference      Debian's python3-mne reads the same file
//                     (read_raw_edf, preload=True) and numpy.savetxt writes
//                     it with '%.6g' and ';' (bench/export_mne.py), timed
//                     as a child process; peak_MB is the child's peak
//   FormatValue       the export's value formatter alone, values/s
//   QStringNumber     QString::number(v, 'g', 6), whose texts it reproduces
//   Printf            snprintf("%.6g"), for orientation
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QString>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/benchrecording.h"
#include "viewer/csvformat.h"
#include "viewer/sorvanewindow.h"

namespace {

const std::string &recording()
{
  static const std::string path =
      benchsupport::makerecording(benchsupport::benchdir() + "/sorvane-bench-1h-32x256.edf");
  return path;
}

const std::int64_t values = 3600LL * 256 * 32;

// A /proc/self/status figure in kB.
long statuskb(const char *key)
{
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(status, line))
    if (line.compare(0, prefix.size(), prefix) == 0) return std::atol(line.c_str() + prefix.size());
  return -1;
}

// Lets the next VmHWM start from the present resident size.
void resetpeak()
{
  std::ofstream("/proc/self/clear_refs") << "5";
}

void SorvaneExport(benchmark::State &state)
{
  SorvaneWindow w;
  if (!w.fileOpen(recording().c_str())) {
    state.SkipWithError("cannot open the recording");
    return;
  }
  const QString out = QString::fromStdString(benchsupport::benchdir() + "/sorvane-bench-export.csv");
  long peak = 0;
  for (auto _ : state) {
    // A new file each time, as a user's export usually is: replacing the
    // last one would add freeing its blocks to the time.
    state.PauseTiming();
    std::remove(out.toUtf8().constData());
    state.ResumeTiming();
    resetpeak();
    const long idle = statuskb("VmRSS");
    w.exportToCSV(out);
    peak = std::max(peak, statuskb("VmHWM") - idle);
  }
  state.SetItemsProcessed(state.iterations() * values);
  state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
  std::remove(out.toUtf8().constData());
}

void MneReference(benchmark::State &state)
{
  const std::string out = benchsupport::benchdir() + "/sorvane-bench-mne.csv";
  // The script lies beside this source file.
  std::string script = __FILE__;
  script = script.substr(0, script.rfind('/') + 1) + "export_mne.py";
  // Debian's interpreter, with which python3-mne is installed.
  const std::string command = "/usr/bin/python3 '" + script + "' '" + recording() + "' '" + out + "'";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int rc = std::system(command.c_str());
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (rc != 0) {
      state.SkipWithError("python3-mne reference failed (is python3-mne installed?)");
      return;
    }
    state.SetIterationTime(took.count());
  }
  rusage children;
  getrusage(RUSAGE_CHILDREN, &children);
  state.SetItemsProcessed(state.iterations() * values);
  state.counters["peak_MB"] = static_cast<double>(children.ru_maxrss) / 1024.0;
  std::remove(out.c_str());
}

// The physical values of the recording's first 10 seconds, all signals.
const std::vector<float> &samplevalues()
{
  static const std::vector<float> v = [] {
    const csvformat::SampleScale scale(-500, 500, -32768, 32767);
    std::vector<float> out;
    for (int s = 0; s < 32; ++s)
      for (std::int64_t k = 0; k < 2560; ++k) out.push_back(scale.value(benchsupport::samplevalue(s, k)));
    return out;
  }();
  return v;
}

void FormatValue(benchmark::State &state)
{
  char buf[32];
  for (auto _ : state)
    for (float v : samplevalues()) benchmark::DoNotOptimize(csvformat::formatvalue(v, buf));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(samplevalues().size()));
}

void QStringNumber(benchmark::State &state)
{
  for (auto _ : state)
    for (float v : samplevalues())
      benchmark::DoNotOptimize(QString::number(static_cast<double>(v), 'g', 6));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(samplevalues().size()));
}

void Printf(benchmark::State &state)
{
  char buf[32];
  for (auto _ : state)
    for (float v : samplevalues())
      benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%.6g", static_cast<double>(v)));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(samplevalues().size()));
}

}  // namespace

BENCHMARK(SorvaneExport)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
BENCHMARK(MneReference)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();
BENCHMARK(FormatValue)->Unit(benchmark::kMillisecond);
BENCHMARK(QStringNumber)->Unit(benchmark::kMillisecond);
BENCHMARK(Printf)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
