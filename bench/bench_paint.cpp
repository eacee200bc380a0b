// Paint time of the plot on the standard one-hour, 32-signal, 256 Hz
// recording at 1600 x 1000 pixels, column drawing against one segment per
// sample, and what reading the samples alone costs; the same recording
// with 100,000 annotations, and what opening annotated recordings costs
// (their annotations collected from every record).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "bench/support/benchrecording.h"
#include "edf/edffilehandler.h"
#include "viewer/paintwidget.h"
#include "viewer/sorvanewindow.h"

namespace {

SorvaneWindow *window = nullptr;
PaintWidget *widget = nullptr;
SorvaneWindow *annotatedwindow = nullptr;
PaintWidget *annotatedwidget = nullptr;

// The plot of the annotated hour, markers on, at the same views.
void paintannotated(benchmark::State &state, int seconds)
{
  annotatedwindow->screentimechanged(QString::number(seconds));
  annotatedwindow->setStartTime(0);
  QImage image(annotatedwidget->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    annotatedwidget->render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["marked"] = static_cast<double>(
      annotatedwindow->annotationIndex().between(0, seconds).size());
}

// Opening a recording as File > Open does, from the page cache, or (cold)
// with the file's pages dropped from it before each open.
void openrecording(benchmark::State &state, const std::string &path, bool cold)
{
  SorvaneWindow w;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      const int fd = ::open(path.c_str(), O_RDONLY);
      if (fd >= 0) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
      }
      state.ResumeTiming();
    }
    if (!w.fileOpen(path.c_str())) state.SkipWithError("cannot open");
  }
  state.counters["annotations"] = static_cast<double>(w.annotationIndex().size());
}

void paint(benchmark::State &state, int seconds, bool columns)
{
  window->screentimechanged(QString::number(seconds));
  window->setStartTime(0);
  widget->setColumnDrawing(columns);
  QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    widget->render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["samples"] = 32.0 * 256 * seconds;
}

// Every sample a paint reads, through getdata alone.
void readonly(benchmark::State &state, int seconds)
{
  EDFfilehandler &h = window->edfHandler();
  const std::int64_t n = std::int64_t{256} * seconds;
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (int s = 0; s < 32; ++s)
      for (std::int64_t i = 0; i < n; ++i) sum += h.getdata(s, i);
    benchmark::DoNotOptimize(sum);
  }
}

}  // namespace

int main(int argc, char **argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::string path =
      benchsupport::makerecording(benchsupport::benchdir() + "/sorvane_bench_1h_32x256.edf");
  auto owner = std::make_unique<SorvaneWindow>();
  window = owner.get();
  if (!window->fileOpen(path.c_str())) return 1;
  widget = window->findChild<PaintWidget *>("paintwidget");
  widget->setFixedSize(1600, 1000);
  const std::string annotated = benchsupport::makeannotatedrecording(
      benchsupport::benchdir() + "/sorvane_bench_1h_32x256_100k_annotations.edf", 100000);
  // About 1.4 GB, made once: a day in one-second records, time-keeping
  // TALs only.
  const std::string day = benchsupport::makeannotatedrecording(
      benchsupport::benchdir() + "/sorvane_bench_24h_32x256_annotated.edf", 0, 86400);
  auto annotatedowner = std::make_unique<SorvaneWindow>();
  annotatedwindow = annotatedowner.get();
  if (!annotatedwindow->fileOpen(annotated.c_str())) return 1;
  annotatedwidget = annotatedwindow->findChild<PaintWidget *>("paintwidget");
  annotatedwidget->setFixedSize(1600, 1000);

  for (int seconds : {10, 300, 3600}) {
    const std::string t = std::to_string(seconds) + "s";
    benchmark::RegisterBenchmark(("paint/columns/" + t).c_str(), paint, seconds, true)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    auto *segments = benchmark::RegisterBenchmark(("paint/segments/" + t).c_str(), paint, seconds, false)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    if (seconds == 3600) segments->Iterations(2);
    benchmark::RegisterBenchmark(("read/getdata/" + t).c_str(), readonly, seconds)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(("paint/annotated/" + t).c_str(), paintannotated, seconds)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  for (bool cold : {false, true}) {
    const std::string how = cold ? "/cold" : "/cached";
    benchmark::RegisterBenchmark(("open/1h-32x256" + how).c_str(), openrecording, path, cold)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(("open/1h-32x256-100k-annotations" + how).c_str(), openrecording, annotated, cold)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(("open/24h-32x256-annotated" + how).c_str(), openrecording, day, cold)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
