// Paint time of the plot at 1600 x 1000 pixels on the standard one-hour,
// 32-signal, 256 Hz recording, beside the literal drawing of the same view
// (one antialiased QPainter segment per sample, samples read one by one),
// and the whole page of a 24-hour recording of the same kind.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QString>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/benchrecording.h"
#include "edf/edffilehandler.h"
#include "tests/support/literalplot.h"
#include "tests/support/plainplot.h"
#include "viewer/paintwidget.h"
#include "viewer/sorvanewindow.h"

namespace {

const QSize plotsize(1600, 1000);

struct Viewer {
  std::unique_ptr<SorvaneWindow> window;
  PaintWidget *widget = nullptr;
  bool open(const std::string &path)
  {
    window = std::make_unique<SorvaneWindow>();
    if (!window->fileOpen(path.c_str())) return false;
    widget = window->findChild<PaintWidget *>("paintwidget");
    widget->setFixedSize(plotsize);
    return true;
  }
};

Viewer hour, day;

void plot(benchmark::State &state, Viewer *v, int seconds)
{
  v->window->screentimechanged(QString::number(seconds));
  v->window->setStartTime(0);
  QImage image(plotsize, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    v->widget->render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}

void literal(benchmark::State &state, int seconds)
{
  edftest::PlotView view;
  view.screentime = seconds;
  for (auto _ : state) {
    const QImage image = edftest::literalplot(hour.window->edfHandler(), view, plotsize, hour.widget->font());
    benchmark::DoNotOptimize(image.constBits());
  }
}

// The largest difference of the plot from the literal drawing of one view,
// outside the texts, the band labels and the strip under the bands.
int difference(int seconds)
{
  hour.window->screentimechanged(QString::number(seconds));
  hour.window->setStartTime(0);
  QImage image(plotsize, QImage::Format_ARGB32_Premultiplied);
  hour.widget->render(&image);
  edftest::PlotView view;
  view.screentime = seconds;
  EDFfilehandler &h = hour.window->edfHandler();
  const QFont font = hour.widget->font();
  std::vector<QRect> ignore = edftest::literaltextrects(h, view, plotsize, font);
  const int band = plotsize.height() / h.numofgraphsingals();
  const int below = h.numofgraphsingals() * band - 9;  // under the last band's axis
  ignore.push_back(QRect(0, below, plotsize.width(), plotsize.height() - below));
  for (int g = 0; g < h.numofgraphsingals(); ++g)
    ignore.push_back(edftest::bandlabelrect(h, g, 10, g * band + 10, (g + 1) * band - 10, font));
  return edftest::maxdifference(image, edftest::literalplot(h, view, plotsize, font), ignore);
}

}  // namespace

int main(int argc, char **argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::string dir = benchsupport::benchdir();
  if (!hour.open(benchsupport::makerecording(dir + "/sorvane_bench_1h_32x256.edf"))) return 1;
  // About 1.4 GB, made once.
  if (!day.open(benchsupport::makerecording(dir + "/sorvane_bench_24h_32x256.edf", 86400))) return 1;

  for (int seconds : {10, 30, 300, 3600})
    std::printf("%d s: largest difference from the literal drawing %d of 255\n", seconds, difference(seconds));
  for (int seconds : {10, 30, 300, 3600}) {
    const std::string t = std::to_string(seconds) + "s";
    benchmark::RegisterBenchmark(("paint/plot/" + t).c_str(), plot, &hour, seconds)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    auto *ref = benchmark::RegisterBenchmark(("paint/literal/" + t).c_str(), literal, seconds)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    if (seconds == 3600) ref->Iterations(2);
  }
  benchmark::RegisterBenchmark("paint/plot/24h-whole-recording", plot, &day, 86400)
      ->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
