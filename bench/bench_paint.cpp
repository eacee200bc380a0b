// Paint time of the plot at 1600 x 1000 pixels on the standard one-hour,
// 32-signal, 256 Hz recording, beside the literal drawing of the same view
// (one antialiased QPainter segment per sample, samples read one by one),
// and the whole page of a 24-hour recording of the same kind; the same hour
// with 100,000 annotations, and what opening annotated recordings costs
// (their annotations collected from every record).  The same hour filtered
// (high-pass 0.5 Hz, low-pass 70 Hz, notch 50 Hz, order 2, on every signal)
// and in a bipolar montage (each signal less the next), beside the plain
// plot, each paint of a page other than the one before.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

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

Viewer hour, day, annotated, filtered, bipolar;

// Pages one after another: each paint draws a page the one before did not,
// so that nothing kept from the paint before serves it whole.
void pages(benchmark::State &state, Viewer *v, int seconds)
{
  v->window->screentimechanged(QString::number(seconds));
  QImage image(plotsize, QImage::Format_ARGB32_Premultiplied);
  int k = 0;
  for (auto _ : state) {
    v->window->setStartTime((k++ % 2) * seconds / 100.0);
    v->widget->render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}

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
  // The filters and the montage set here are kept as settings: in a
  // folder of this run's own, never the user's.
  QTemporaryDir config;
  if (!config.isValid()) return 1;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  QApplication app(argc, argv);
  const std::string dir = benchsupport::benchdir();
  const std::string path = benchsupport::makerecording(dir + "/sorvane_bench_1h_32x256.edf");
  const std::string annotatedpath =
      benchsupport::makeannotatedrecording(dir + "/sorvane_bench_1h_32x256_100k_annotations.edf", 100000);
  // About 1.4 GB, made once: a day in one-second records, time-keeping
  // TALs only.
  const std::string daypath =
      benchsupport::makeannotatedrecording(dir + "/sorvane_bench_24h_32x256_annotated.edf", 0, 86400);
  if (!hour.open(path) || !day.open(daypath) || !annotated.open(annotatedpath) || !filtered.open(path)
      || !bipolar.open(path))
    return 1;
  if (!filtered.window->setFilters({0.5, 70, 50, 2})) return 1;
  {
    const std::vector<montage::SignalInfo> &sigs = bipolar.window->traceSetup().signalinfo();
    montage::Montage m;
    for (std::size_t k = 0; k < sigs.size(); ++k)
      m.push_back(*montage::bipolar(sigs, static_cast<int>(k), static_cast<int>((k + 1) % sigs.size())));
    bipolar.window->setMontage(m);
  }

  for (int seconds : {10, 30, 300, 3600})
    std::printf("%d s: largest difference from the literal drawing %d of 255\n", seconds, difference(seconds));
  for (int seconds : {10, 30, 300, 3600}) {
    const std::string t = std::to_string(seconds) + "s";
    benchmark::RegisterBenchmark(("paint/plot/" + t).c_str(), plot, &hour, seconds)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    auto *ref = benchmark::RegisterBenchmark(("paint/literal/" + t).c_str(), literal, seconds)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    if (seconds == 3600) ref->Iterations(2);
    // Markers on.
    benchmark::RegisterBenchmark(("paint/annotated/" + t).c_str(), plot, &annotated, seconds)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  for (int seconds : {10, 3600}) {
    const std::string t = std::to_string(seconds) + "s";
    for (auto [name, v] : {std::pair<const char *, Viewer *>{"plain", &hour}, {"filtered", &filtered}, {"bipolar", &bipolar}})
      benchmark::RegisterBenchmark(("pages/" + std::string(name) + "/" + t).c_str(), pages, v, seconds)
          ->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  for (bool cold : {false, true}) {
    const std::string how = cold ? "/cold" : "/cached";
    benchmark::RegisterBenchmark(("open/1h-32x256" + how).c_str(), openrecording, path, cold)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(("open/1h-32x256-100k-annotations" + how).c_str(), openrecording, annotatedpath,
                                 cold)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(("open/24h-32x256-annotated" + how).c_str(), openrecording, daypath, cold)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  benchmark::RegisterBenchmark("paint/plot/24h-whole-recording", plot, &day, 86400)
      ->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The windows go before the application object, not after it among the
  // globals.
  for (Viewer *v : {&hour, &day, &annotated, &filtered, &bipolar}) v->window.reset();
  return 0;
}
