// The plot on real recordings: bands, axes, grid, zero line, trace and the
// start-time text, checked pixel by pixel at the coordinates they belong at.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/edfbuilder.h"
#include "tests/support/plainplot.h"
#include "tests/support/tempdir.h"
#include "viewer/paintwidget.h"
#include "viewer/sorvanewindow.h"

using namespace edftest;

namespace {

struct Trace {
  std::string physmin = "-1", physmax = "1", digmin = "-100", digmax = "100";
  int spr = 20;
  std::function<std::int16_t(std::int64_t)> sample = [](std::int64_t) { return 0; };
};

// A recording of one-second records holding the given signals.
std::string writerecording(const TempDir &dir, const std::vector<Trace> &traces, int seconds = 10)
{
  EdfFile f;
  for (std::size_t i = 0; i < traces.size(); ++i) {
    SignalHeader s;
    s.label = "S" + std::to_string(i);
    s.physmin = traces[i].physmin;
    s.physmax = traces[i].physmax;
    s.digmin = traces[i].digmin;
    s.digmax = traces[i].digmax;
    s.spr = std::to_string(traces[i].spr);
    f.signalheaders.push_back(s);
  }
  f.records(seconds, [&](int signal, std::int64_t k) { return traces[signal].sample(k); });
  const std::string path = dir.file("rec.edf");
  f.write(path);
  return path;
}

struct Plot {
  TempDir dir;
  std::unique_ptr<SorvaneWindow> window = std::make_unique<SorvaneWindow>();
  PaintWidget *widget = window->findChild<PaintWidget *>("paintwidget");

  explicit Plot(const std::vector<Trace> &traces, int seconds = 10)
  {
    plainplot(*window);
    const std::string path = writerecording(dir, traces, seconds);
    EXPECT_TRUE(window->fileOpen(path.c_str()));
  }
  Plot() { plainplot(*window); }

  // drawsignal() alone on a black image, as paintEvent sets the painter up.
  QImage band(int signal, int left, int top, int right, int bottom, QSize size = {220, 130})
  {
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    widget->drawsignal(&p, signal, left, top, right, bottom);
    return img;
  }
  QImage grab(int w, int h)
  {
    widget->setFixedSize(w, h);
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
};

struct GridOff {
  GridOff() { drawgrid = false; }
  ~GridOff() { drawgrid = true; }
};

// An antialiased 1-pixel line on integer coordinates covers half of each of
// the two pixel rows (or columns) beside it.
bool halfof(QRgb px, QColor c)
{
  return std::abs(qRed(px) - c.red() / 2) <= 3 && std::abs(qGreen(px) - c.green() / 2) <= 3
         && std::abs(qBlue(px) - c.blue() / 2) <= 3;
}
bool black(QRgb px) { return (px & 0xFFFFFF) == 0; }
// The trace is a chain of short segments whose square caps overlap at every
// joint, so its rows hold #DDDDDD at a half or more: neutral grey, no
// dimmer than half the colour.
bool traced(QRgb px)
{
  return qRed(px) == qGreen(px) && qGreen(px) == qBlue(px) && qRed(px) >= 0xDD / 2 - 3;
}

const QColor axis(0x99, 0x99, 0x99), grid(0x10, 0x58, 0x10), zero(0xA2, 0xF8, 0xA2),
    trace(0xDD, 0xDD, 0xDD);

// Expected colour class of each row of one pixel column: a horizontal line
// at y shows in rows y - 1 and y.
struct ColumnExpectation {
  std::vector<int> gridrows, zerorows, tracerows, axisrows;
};

void expectcolumn(const QImage &img, int x, int fromrow, int torow, const ColumnExpectation &e)
{
  auto on = [](const std::vector<int> &lines, int r) {
    for (int y : lines)
      if (r == y - 1 || r == y) return true;
    return false;
  };
  for (int r = fromrow; r <= torow; ++r) {
    const QRgb px = img.pixel(x, r);
    if (on(e.tracerows, r))
      EXPECT_TRUE(traced(px)) << std::hex << px << " trace expected at x " << x << " row " << r;
    else if (on(e.axisrows, r))
      EXPECT_TRUE(halfof(px, axis)) << "axis expected at x " << x << " row " << r;
    else if (on(e.zerorows, r))
      EXPECT_TRUE(halfof(px, zero)) << "zero line expected at x " << x << " row " << r;
    else if (on(e.gridrows, r))
      EXPECT_TRUE(halfof(px, grid)) << "grid line expected at x " << x << " row " << r;
    else
      EXPECT_TRUE(black(px)) << "black expected at x " << x << " row " << r << ", got "
                             << std::hex << px;
  }
}

}  // namespace

TEST(PaintWidget, BlackAndWithoutTextWhileNoRecordingIsOpen)
{
  Plot plot;
  const QImage img = plot.grab(300, 200);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) ASSERT_TRUE(black(img.pixel(x, y))) << x << "," << y;
}

struct GridCase {
  const char *name;
  const char *physmin, *physmax;
  int top, bottom;
  bool grid;
  std::vector<int> gridrows, zerorows;
};

void PrintTo(const GridCase &c, std::ostream *os) { *os << c.name; }

class PaintWidgetGrid : public ::testing::TestWithParam<GridCase> {};

// Column x = 185 of a band from x 10 to 210 lies between the vertical grid
// lines (every 20 pixels) and clear of the labels; the trace is held at the
// bottom edge by samples at the digital minimum.
TEST_P(PaintWidgetGrid, HorizontalLinesAtTheirRows)
{
  const GridCase &c = GetParam();
  Trace t;
  t.physmin = c.physmin;
  t.physmax = c.physmax;
  t.sample = [](std::int64_t) { return -100; };
  Plot plot({t});
  std::unique_ptr<GridOff> off;
  if (!c.grid) off = std::make_unique<GridOff>();
  const QImage img = plot.band(0, 10, c.top, 210, c.bottom);
  expectcolumn(img, 185, c.top - 3, c.bottom - 2, {c.gridrows, c.zerorows, {}, {}});
  // Vertical grid lines at left + k * 20, the tenth on the right edge;
  // the axis on the left edge.  Row r lies below the labels and between
  // the horizontal lines of every case.
  const int r = c.top + 27;
  for (int x : {110, 130, 190, 210}) {
    EXPECT_EQ(halfof(img.pixel(x - 1, r), grid), c.grid) << x;
    EXPECT_EQ(halfof(img.pixel(x, r), grid), c.grid) << x;
  }
  EXPECT_TRUE(halfof(img.pixel(9, r), axis));
  EXPECT_TRUE(halfof(img.pixel(10, r), axis));
  EXPECT_TRUE(black(img.pixel(8, r)));
}

INSTANTIATE_TEST_SUITE_P(
    Bands, PaintWidgetGrid,
    ::testing::Values(
        GridCase{"ZeroInsideTallBand", "-1", "1", 10, 110, true, {20, 30, 40, 50, 70, 80, 90, 100}, {60}},
        GridCase{"ZeroInsideNoGrid", "-1", "1", 10, 110, false, {}, {60}},
        GridCase{"MinimumExactlyZero", "0", "1", 10, 110, true,
                 {100, 90, 80, 70, 60, 50, 40, 30, 20, 10}, {}},
        GridCase{"MaximumExactlyZero", "-1", "0", 10, 110, true,
                 {100, 90, 80, 70, 60, 50, 40, 30, 20, 10}, {}},
        GridCase{"ZeroInsideBandUnder50", "-1", "1", 10, 50, true, {}, {30}},
        GridCase{"ZeroAtAQuarter", "-1", "3", 10, 110, true, {15, 25, 35, 45, 55, 65, 75, 95, 105}, {85}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PaintWidget, SquareWaveReachesTheBandEdgesAtZoomOne)
{
  // 20 samples a second over the default 5 seconds: 100 samples in 200
  // columns, two pixels apart; ten samples at the maximum, ten at the minimum.
  Trace t;
  t.sample = [](std::int64_t k) { return k % 20 < 10 ? 100 : -100; };
  Plot plot({t});
  GridOff off;
  const QImage img = plot.band(0, 10, 10, 210, 110);
  // Samples 80..89 (x 170..188) high, 90..99 (x 190..208) low.
  expectcolumn(img, 179, 6, 106, {{}, {60}, {10}, {}});
  // On the bottom edge the trace lies over the time axis, brighter than
  // the axis alone.
  expectcolumn(img, 199, 11, 107, {{}, {60}, {}, {}});
  for (int r : {109, 110}) EXPECT_GT(qRed(img.pixel(199, r)), 120) << r;
  // The last point lies one sample short of the right edge: past it only
  // the axis remains.
  EXPECT_TRUE(halfof(img.pixel(209, 109), axis));
}

TEST(PaintWidget, ZoomScalesAboutDigitalZero)
{
  // Digital 0 sits at row 85 whatever the zoom; a zoom of 2 doubles the
  // distance of 150 from it.
  Trace t;
  t.physmin = "0";
  t.digmax = "300";
  t.sample = [](std::int64_t) { return 150; };
  Plot plot({t});
  GridOff off;
  EXPECT_TRUE(traced(plot.band(0, 10, 10, 210, 110).pixel(179, 47)));
  plot.window->yzoomchanged("2");
  expectcolumn(plot.band(0, 10, 10, 210, 110), 179, 11, 107, {{}, {}, {10}, {}});
}

TEST(PaintWidget, EqualDigitalLimitsDrawAFlatLineInTheMiddle)
{
  Trace t;
  t.physmin = "0";
  t.digmin = "7";
  t.digmax = "7";
  t.sample = [](std::int64_t k) { return static_cast<std::int16_t>(k * 37); };
  Plot plot({t});
  GridOff off;
  expectcolumn(plot.band(0, 10, 10, 210, 110), 179, 11, 107, {{}, {}, {60}, {}});
}

TEST(PaintWidget, StartBeforeTheRecordingShowsDigitalZero)
{
  // Digital 0 at row 85, the maximum 300 at the top edge; a start time of
  // -2 s puts 40 samples before the recording, up to x = 90.
  Trace t;
  t.physmin = "0";
  t.digmax = "300";
  t.sample = [](std::int64_t) { return 300; };
  Plot plot({t});
  GridOff off;
  plot.window->setStartTime(-2);
  const QImage img = plot.band(0, 10, 10, 210, 110);
  expectcolumn(img, 49, 30, 95, {{}, {}, {85}, {}});
  expectcolumn(img, 179, 6, 107, {{}, {}, {10}, {}});
}

TEST(PaintWidget, ViewsBeyondAnIntDrawNoTraceAndStayDefined)
{
  Trace t;
  t.physmin = "0";
  t.sample = [](std::int64_t k) { return k % 2 ? 100 : -100; };
  Plot plot({t});
  GridOff off;
  auto tracepixels = [&] {
    const QImage img = plot.band(0, 10, 10, 210, 110);
    int count = 0;
    for (int y = 25; y < 105; ++y)
      for (int x = 100; x < 209; ++x) count += !black(img.pixel(x, y));
    return count;
  };
  plot.window->screentimechanged("999999999999");  // n past INT_MAX
  EXPECT_EQ(tracepixels(), 0);
  plot.window->screentimechanged("5");
  plot.window->setStartTime(1e300);  // first sample past any 64-bit index
  EXPECT_EQ(tracepixels(), 0);
  plot.window->setStartTime(0);
  EXPECT_GT(tracepixels(), 0);
  // Zoom factors that throw every row out of the band: the trace runs off
  // it vertically at every sample, clamped instead of overflowing.
  for (const char *zoom : {"1e300", "inf"}) {
    plot.window->yzoomchanged(zoom);
    EXPECT_GT(tracepixels(), 0) << zoom;
  }
}

TEST(PaintWidget, FourSignalsShareFourHundredPixels)
{
  // Bands of 100 pixels: signal g from top 100 g + 10 to bottom 100 g + 90,
  // the trace on the top edge, the time axis on the bottom edge, nothing in
  // the 20 pixels between bands.
  Trace t;
  t.physmin = "0";
  t.sample = [](std::int64_t) { return 100; };
  Plot plot({t, t, t, t});
  GridOff off;
  const QImage img = plot.grab(400, 400);
  expectcolumn(img, 300, 0, 399, {{}, {}, {10, 110, 210, 310}, {90, 190, 290, 390}});
  // The left axis of the second band runs from 110 to 190.
  EXPECT_TRUE(halfof(img.pixel(10, 150), axis));
  EXPECT_TRUE(black(img.pixel(10, 100)));
}

TEST(PaintWidget, AllFlagsOffDrawsSignalZeroAloneAndKeepsItsFlag)
{
  Trace high, low;
  high.physmin = low.physmin = "0";
  high.sample = [](std::int64_t) { return 100; };
  low.sample = [](std::int64_t) { return -100; };
  Plot plot({high, low});
  GridOff off;
  plot.window->setShowSignal(0, false);
  plot.window->setShowSignal(1, false);
  const QImage img = plot.grab(200, 200);
  expectcolumn(img, 150, 0, 199, {{}, {}, {10}, {190}});
  EXPECT_TRUE(plot.window->getShowSignal(0));
  EXPECT_FALSE(plot.window->getShowSignal(1));
}

struct StartTextCase {
  const char *name;
  double start;
  const char *text;
};

void PrintTo(const StartTextCase &c, std::ostream *os) { *os << c.name; }

class PaintWidgetStartText : public ::testing::TestWithParam<StartTextCase> {};

// A recording that holds only the annotation signal has no band to draw, so
// the start-time text is all there is: the picture must equal the text drawn
// alone at the bottom left.
TEST_P(PaintWidgetStartText, DrawnAtTheBottomLeft)
{
  const StartTextCase &c = GetParam();
  Plot plot;
  EdfFile f;
  f.signalheaders = {annotationsignal(30)};
  f.records(3, nullptr, [](int r) { return timekeeping("+" + std::to_string(r)); });
  const std::string path = plot.dir.file("annot.edf");
  f.write(path);
  ASSERT_TRUE(plot.window->fileOpen(path.c_str()));
  plot.window->setStartTime(c.start);
  const QImage img = plot.grab(300, 120);

  QImage expected(300, 120, QImage::Format_RGB32);
  expected.fill(Qt::black);
  {
    QPainter p(&expected);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setFont(plot.widget->font());
    p.setPen(trace);
    p.drawText(QPoint(2, 118), QString(c.text));
  }
  EXPECT_EQ(img, expected);
  EXPECT_TRUE(plot.window->getShowSignal(0));
  int lit = 0;
  for (int y = 100; y < 120; ++y)
    for (int x = 0; x < 120; ++x) lit += !black(img.pixel(x, y));
  EXPECT_GT(lit, 20);
}

INSTANTIATE_TEST_SUITE_P(Times, PaintWidgetStartText,
                         ::testing::Values(StartTextCase{"Zero", 0, "    0.0 sec"},
                                           StartTextCase{"Hundreds", 123.44, "  123.4 sec"},
                                           StartTextCase{"Negative", -2.5, "   -2.5 sec"}),
                         [](const auto &info) { return std::string(info.param.name); });
