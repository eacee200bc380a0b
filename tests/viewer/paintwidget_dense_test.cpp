// Dense stretches are drawn column by column; the picture must stay the one
// that one segment per sample gives.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/edfbuilder.h"
#include "tests/support/plainplot.h"
#include "tests/support/tempdir.h"
#include "viewer/paintwidget.h"
#include "viewer/sorvanewindow.h"

using namespace edftest;

namespace {

struct DenseCase {
  const char *name;
  std::function<std::int16_t(std::int64_t)> sample;
  double zoom;
};

void PrintTo(const DenseCase &c, std::ostream *os) { *os << c.name; }

std::int16_t rhythm(std::int64_t k)
{
  const double t = static_cast<double>(k) / 4000;
  const double v = 8000 * std::sin(2 * M_PI * 10 * t) + 3000 * std::sin(2 * M_PI * 0.3 * t)
                   + static_cast<double>((k * 2654435761u) % 2001) - 1000;
  return static_cast<std::int16_t>(std::lround(v));
}

struct Difference {
  int lit = 0;        // pixels the trace touches in either picture
  int differing = 0;  // of these, pixels differing by more than `tolerance` in a channel
  int largest = 0;    // the largest difference in a channel, of 255
};

Difference compare(const QImage &a, const QImage &b, int tolerance)
{
  Difference d;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if ((p & 0xFFFFFF) == 0 && (q & 0xFFFFFF) == 0) continue;
      ++d.lit;
      const int diff = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                 std::abs(qBlue(p) - qBlue(q))});
      if (diff > tolerance) ++d.differing;
      d.largest = std::max(d.largest, diff);
    }
  return d;
}

class PaintWidgetDense : public ::testing::TestWithParam<DenseCase> {};

// 4000 samples a second over the default 5 seconds: 20000 samples in a band
// 400 pixels wide, 50 to a column.
TEST_P(PaintWidgetDense, ColumnsMatchOneSegmentPerSample)
{
  const DenseCase &c = GetParam();
  TempDir dir;
  EdfFile f;
  SignalHeader s;
  s.spr = "4000";
  f.signalheaders = {s};
  f.records(6, [&](int, std::int64_t k) { return c.sample(k); });
  const std::string path = dir.file("dense.edf");
  f.write(path);
  SorvaneWindow window;
  ASSERT_TRUE(window.fileOpen(path.c_str()));
  window.yzoomchanged(QString::number(c.zoom));
  auto *widget = window.findChild<PaintWidget *>("paintwidget");
  auto draw = [&](bool columns) {
    widget->setColumnDrawing(columns);
    QImage img(420, 140, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    widget->drawsignal(&p, 0, 10, 10, 410, 130);
    return img;
  };
  // With the grid, so that the fills must blend over what lies beneath.
  const QImage bycolumn = draw(true), bysegment = draw(false);

  const Difference exact = compare(bycolumn, bysegment, 0);
  const Difference visible = compare(bycolumn, bysegment, 8);
  ASSERT_GT(exact.lit, 800);
  const double exactshare = static_cast<double>(exact.differing) / exact.lit;
  const double visibleshare = static_cast<double>(visible.differing) / visible.lit;
  std::printf("[ %s ] %d trace pixels: %.2f%% differ at all, %.2f%% by more than 8 of 255, "
              "largest difference %d\n",
              c.name, exact.lit, 100 * exactshare, 100 * visibleshare, exact.largest);
  RecordProperty("differing_percent", std::to_string(100 * exactshare));
  RecordProperty("differing_over_8_percent", std::to_string(100 * visibleshare));
  // Only the rounding of blends may differ: nothing the eye can tell.
  EXPECT_LE(exact.largest, 4);
  EXPECT_EQ(visible.differing, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, PaintWidgetDense,
    ::testing::Values(
        DenseCase{"Rhythm", rhythm, 1},
        // One cycle across the band: every column's samples climb or fall,
        // each row of it covered by one segment only.
        DenseCase{"SlowWave",
                  [](std::int64_t k) {
                    return static_cast<std::int16_t>(std::lround(30000 * std::sin(2 * M_PI * k / 20000.0)));
                  },
                  1},
        DenseCase{"Noise",
                  [](std::int64_t k) {
                    return static_cast<std::int16_t>((k * 2654435761u >> 7) % 60001 - 30000);
                  },
                  1},
        // Runs of equal samples: segments of length zero.
        DenseCase{"Steps", [](std::int64_t k) { return static_cast<std::int16_t>((k / 37) % 5 * 9000 - 18000); }, 1},
        DenseCase{"RhythmZoomedOutOfTheBand", rhythm, 40}),
    [](const auto &info) { return std::string(info.param.name); });

// A paint reads all dense bands ahead in file order; each band must come
// out exactly as drawsignal() draws it reading alone, whatever the bands'
// rates and wherever the view starts, and also where the read-ahead runs
// out of room and leaves bands to be read on their own.
struct ReadAheadCase {
  const char *name;
  double start;
  std::size_t budget;
};

void PrintTo(const ReadAheadCase &c, std::ostream *os) { *os << c.name; }

class PaintWidgetReadAhead : public ::testing::TestWithParam<ReadAheadCase> {};

TEST_P(PaintWidgetReadAhead, PaintsEachBandAsDrawsignalAlone)
{
  const ReadAheadCase &c = GetParam();
  TempDir dir;
  EdfFile f;
  // Dense at 4000, 3000, 1000 and 2500 Hz, sparse at 7 Hz; the flat one
  // keeps far fewer fills than the noisy ones.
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
    default: return rhythm(k * (signal + 1) + signal * 977);
    }
  });
  const std::string path = dir.file("rates.edf");
  f.write(path);
  SorvaneWindow window;
  plainplot(window);
  ASSERT_TRUE(window.fileOpen(path.c_str()));
  window.setStartTime(c.start);
  auto *widget = window.findChild<PaintWidget *>("paintwidget");
  widget->setFixedSize(420, 600);
  widget->setReadAheadBudget(c.budget);

  QImage painted(widget->size(), QImage::Format_RGB32);
  widget->render(&painted);

  // What paintEvent draws, band by band, with nothing read ahead.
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

  const Difference d = compare(painted, alone, 0);
  EXPECT_GT(d.lit, 3000);
  EXPECT_EQ(d.differing, 0) << "largest difference " << d.largest;
}

INSTANTIATE_TEST_SUITE_P(
    Views, PaintWidgetReadAhead,
    ::testing::Values(ReadAheadCase{"FromTheStart", 0, std::size_t{1} << 21},
                      ReadAheadCase{"WithinARecord", 1.37, std::size_t{1} << 21},
                      ReadAheadCase{"BeforeTheRecording", -2.5, std::size_t{1} << 21},
                      ReadAheadCase{"PastItsEnd", 9.3, std::size_t{1} << 21},
                      ReadAheadCase{"SomeBandsOverTheirShare", 1.37, 12000},
                      ReadAheadCase{"NoRoomAtAll", 1.37, 0}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
