// The real widget against the literal drawing of the plot (one antialiased
// QPainter segment per sample, samples read one by one): outside the texts
// and the bottom strip no pixel may be off by more than 4 of 255.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "edf/edffilehandler.h"
#include "tests/support/edfbuilder.h"
#include "tests/support/literalplot.h"
#include "tests/support/plainplot.h"
#include "tests/support/tempdir.h"
#include "viewer/paintwidget.h"
#include "viewer/sorvanewindow.h"

using namespace edftest;

namespace {

std::int16_t rhythm(std::int64_t k, double rate)
{
  const double t = static_cast<double>(k) / rate;
  const double v = 14000 * std::sin(2 * M_PI * 1.3 * t) + 6000 * std::sin(2 * M_PI * 0.05 * t)
                   + static_cast<double>((k * 2654435761u) % 9001) - 4500;
  return static_cast<std::int16_t>(std::lround(v));
}

struct Channel {
  const char *label;
  int rate;
  const char *physmin, *physmax, *digmin, *digmax;
  std::int16_t (*sample)(std::int64_t k);
};

// Mixed rates and shapes: a dense rhythm that keeps to a few rows, a
// noisy rhythm over the whole digital range,
// steps (runs of equal samples), a slow wave, a flat line, a signal
// without a digital range, and one whose samples run far past its digital
// range, so that even at zoom 1 its trace leaves the band.
const std::vector<Channel> channels = {
    {"Dense", 40, "-500", "500", "-32768", "32767",
     [](std::int64_t k) { return static_cast<std::int16_t>(rhythm(k, 40) / 6); }},
    {"Rhythm", 16, "-500", "500", "-32768", "32767", [](std::int64_t k) { return rhythm(k, 16); }},
    {"Steps", 10, "0", "100", "-32768", "32767",
     [](std::int64_t k) { return static_cast<std::int16_t>((k / 13) % 5 * 9000 - 18000); }},
    {"Slow", 7, "-1", "1", "-3000", "3000",
     [](std::int64_t k) { return static_cast<std::int16_t>(std::lround(2900 * std::sin(k * 0.01))); }},
    {"Flat", 4, "-5", "5", "-2048", "2047", [](std::int64_t) { return std::int16_t{1234}; }},
    {"NoRange", 5, "-5", "5", "7", "7", [](std::int64_t k) { return static_cast<std::int16_t>(k * 37); }},
    {"Wild", 8, "-5", "5", "-1000", "1000",
     [](std::int64_t k) { return static_cast<std::int16_t>(k % 97 == 0 ? 20000 : (k * 61) % 1800 - 900); }},
};

struct View {
  const char *name;
  double start, screen, zoom;
  std::vector<bool> shown;
};

void PrintTo(const View &v, std::ostream *os) { *os << v.name; }

class PlotAgainstLiteral : public ::testing::TestWithParam<View> {
protected:
  static void SetUpTestSuite()
  {
    dir = new TempDir;
    EdfFile f;
    for (const Channel &c : channels) {
      SignalHeader s;
      s.label = c.label;
      s.spr = std::to_string(c.rate);
      s.physmin = c.physmin;
      s.physmax = c.physmax;
      s.digmin = c.digmin;
      s.digmax = c.digmax;
      f.signalheaders.push_back(s);
    }
    // 600 one-second records: the longer views run past the end.
    f.records(600, [](int signal, std::int64_t k) { return channels[signal].sample(k); });
    path = dir->file("mixed.edf");
    f.write(path);
  }
  static void TearDownTestSuite()
  {
    delete dir;
    dir = nullptr;
  }
  static TempDir *dir;
  static std::string path;
};
TempDir *PlotAgainstLiteral::dir = nullptr;
std::string PlotAgainstLiteral::path;

TEST_P(PlotAgainstLiteral, NoPixelOffByMoreThanFour)
{
  const View &v = GetParam();
  SorvaneWindow window;
  plainplot(window);
  ASSERT_TRUE(window.fileOpen(path.c_str()));
  for (std::size_t i = 0; i < v.shown.size(); ++i) window.setShowSignal(static_cast<int>(i), v.shown[i]);
  window.screentimechanged(QString::number(v.screen));
  window.yzoomchanged(QString::number(v.zoom));
  auto *widget = window.findChild<PaintWidget *>("paintwidget");
  const QSize size(420, 372);
  widget->setFixedSize(size);
  QImage painted(size, QImage::Format_ARGB32_Premultiplied);
  // A paint of another start first, as scrolling gives: what the plot keeps
  // from paint to paint must not show.
  window.setStartTime(v.start + 1);
  widget->render(&painted);
  window.setStartTime(v.start);
  widget->render(&painted);

  EDFfilehandler &h = window.edfHandler();
  PlotView view;
  view.starttime = v.start;
  view.screentime = v.screen;
  view.yzoom = v.zoom;
  view.shown = v.shown;
  const QImage literal = literalplot(h, view, size, widget->font());
  std::vector<QRect> ignore = literaltextrects(h, view, size, widget->font());
  ignore.push_back(QRect(0, size.height() - 9, size.width(), 9));
  // The band labels stand where the window places them, on black.
  std::vector<int> shown;
  for (int i = 0; i < h.numofgraphsingals(); ++i)
    if (window.getShowSignal(i)) shown.push_back(i);
  const int band = size.height() / static_cast<int>(shown.size());
  for (std::size_t g = 0; g < shown.size(); ++g) {
    const int top = static_cast<int>(g) * band + 10;
    ignore.push_back(bandlabelrect(h, shown[g], 10, top, top + band - 20, widget->font(), v.zoom));
  }

  // Nothing may slip through unseen: the trace is there in both.
  int lit = 0;
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) lit += qRed(literal.pixel(x, y)) == 0xDD;
  EXPECT_GT(lit, 200);
  const int worst = maxdifference(painted, literal, ignore);
  std::printf("[ %s ] largest difference %d of 255\n", v.name, worst);
  EXPECT_LE(worst, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Views, PlotAgainstLiteral,
    ::testing::Values(View{"TenSeconds", 12.5, 10, 1, {}}, View{"ThirtySeconds", 100, 30, 1, {}},
                      View{"FiveMinutes", 0, 300, 1, {}}, View{"AnHourPastTheEnd", 0, 3600, 1, {}},
                      View{"TenSecondsZoomThree", 12.5, 10, 3, {}}, View{"FiveMinutesZoomThree", 0, 300, 3, {}},
                      View{"NegativeStart", -7.5, 30, 1, {}}, View{"PastTheEnd", 590, 30, 1, {}},
                      // Traces kept to their bands: drawn together in file order.
                      View{"WellBehavedTogether", 3, 300, 1, {true, true, true, true, true, true, false}},
                      View{"HourZoomThree", 0, 3600, 3, {true, true, true, false, false, false, true}}),
    [](const auto &info) { return std::string(info.param.name); });

// A paint reads all bands together in file order; each band must come out
// exactly as drawsignal() draws it reading alone, whatever the bands' rates
// and wherever the view starts.
struct TogetherCase {
  const char *name;
  double start, screen;
};

void PrintTo(const TogetherCase &c, std::ostream *os) { *os << c.name; }

class PlotTogether : public ::testing::TestWithParam<TogetherCase> {};

TEST_P(PlotTogether, PaintsEachBandAsDrawsignalAlone)
{
  const TogetherCase &c = GetParam();
  TempDir dir;
  EdfFile f;
  const std::vector<int> rates = {4000, 3000, 7, 1000, 2500, 2000};
  for (int r : rates) {
    SignalHeader s;
    s.spr = std::to_string(r);
    f.signalheaders.push_back(s);
  }
  f.records(12, [](int signal, std::int64_t k) -> std::int16_t {
    switch (signal) {
    case 1: return static_cast<std::int16_t>((k * 2654435761u >> 7) % 60001 - 30000);
    case 5: return 1234;
    default: return rhythm(k * (signal + 1) + signal * 977, 4000);
    }
  });
  const std::string path = dir.file("rates.edf");
  f.write(path);
  SorvaneWindow window;
  plainplot(window);
  ASSERT_TRUE(window.fileOpen(path.c_str()));
  window.screentimechanged(QString::number(c.screen));
  window.setStartTime(c.start);
  auto *widget = window.findChild<PaintWidget *>("paintwidget");
  widget->setFixedSize(420, 600);
  QImage painted(widget->size(), QImage::Format_RGB32);
  widget->render(&painted);

  QImage alone(widget->size(), QImage::Format_RGB32);
  {
    QPainter p(&alone);
    p.fillRect(alone.rect(), Qt::black);
    p.setRenderHint(QPainter::Antialiasing, true);
    const int band = alone.height() / static_cast<int>(rates.size());
    for (int g = 0; g < static_cast<int>(rates.size()); ++g)
      widget->drawsignal(&p, g, 10, g * band + 10, alone.width() - 10, (g + 1) * band - 10);
    char text[64];
    std::snprintf(text, sizeof text, "  %5.1f sec", c.start);
    p.setPen(QColor(0xDD, 0xDD, 0xDD));
    p.drawText(QPoint(2, alone.height() - 2), QString::fromUtf8(text));
  }
  EXPECT_EQ(maxdifference(painted, alone), 0);
}

INSTANTIATE_TEST_SUITE_P(Views, PlotTogether,
                         ::testing::Values(TogetherCase{"FromTheStart", 0, 5}, TogetherCase{"WithinARecord", 1.37, 5},
                                           TogetherCase{"BeforeTheRecording", -2.5, 5},
                                           TogetherCase{"PastItsEnd", 9.3, 5}, TogetherCase{"Sparse", 3.3, 0.05}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
