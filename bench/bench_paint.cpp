// Paint time of the plot on the standard one-hour, 32-signal, 256 Hz
// recording at 1600 x 1000 pixels, column drawing against one segment per
// sample, and what reading the samples alone costs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

#include "bench/support/benchrecording.h"
#include "edf/edffilehandler.h"
#include "viewer/paintwidget.h"
#include "viewer/sorvanewindow.h"

namespace {

SorvaneWindow *window = nullptr;
PaintWidget *widget = nullptr;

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

  for (int seconds : {10, 300, 3600}) {
    const std::string t = std::to_string(seconds) + "s";
    benchmark::RegisterBenchmark(("paint/columns/" + t).c_str(), paint, seconds, true)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    auto *segments = benchmark::RegisterBenchmark(("paint/segments/" + t).c_str(), paint, seconds, false)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    if (seconds == 3600) segments->Iterations(2);
    benchmark::RegisterBenchmark(("read/getdata/" + t).c_str(), readonly, seconds)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
