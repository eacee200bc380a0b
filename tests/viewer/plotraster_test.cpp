// The plot's rasteriser against QPainter: lines must come out pixel for
// pixel as QPainter's antialiased 1-pixel pen draws them, and a trace fed
// through the column counters as the same segments drawn one by one.
#include <gtest/gtest.h>

#include <QImage>
#include <QLine>
#include <QPainter>

#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/literalplot.h"
#include "viewer/plotraster.h"

using plotraster::Raster;

namespace {

const QRgb trace = qRgb(0xDD, 0xDD, 0xDD);

QImage background(int w, int h)
{
  // Stripes of the plot's other colours, so that every blend starts from
  // something other than black too.
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::black);
  QPainter p(&img);
  p.fillRect(0, h / 3, w, 3, QColor(0x10, 0x58, 0x10));
  p.fillRect(w / 2, 0, 2, h, QColor(0x99, 0x99, 0x99));
  p.fillRect(0, 2 * h / 3, w, 1, QColor(0xA2, 0xF8, 0xA2));
  return img;
}

QImage bypainter(QImage img, const std::vector<QLine> &lines, QRgb colour)
{
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QColor(colour));
  p.drawLines(lines.data(), static_cast<int>(lines.size()));
  return img;
}

QImage byraster(QImage img, const std::vector<QLine> &lines, QRgb colour)
{
  Raster r(img);
  for (const QLine &l : lines) r.line(l.x1(), l.y1(), l.x2(), l.y2(), colour);
  return img;
}

struct LineCase {
  const char *name;
  // Endpoint ranges, as offsets from the image: x in [x0, x1], y in [y0, y1].
  int x0, x1, y0, y1;
  int maxlength;
};

void PrintTo(const LineCase &c, std::ostream *os) { *os << c.name; }

class RasterLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(RasterLines, MatchQPainterPixelForPixel)
{
  const LineCase &c = GetParam();
  const int w = 90, h = 70;
  std::mt19937 random(42);
  auto in = [&](int lo, int hi) { return lo + static_cast<int>(random() % static_cast<unsigned>(hi - lo + 1)); };
  for (int round = 0; round < 60; ++round) {
    std::vector<QLine> lines;
    for (int k = 0; k < 25; ++k) {
      const int x1 = in(c.x0, c.x1), y1 = in(c.y0, c.y1);
      int x2 = in(c.x0, c.x1), y2 = in(c.y0, c.y1);
      if (c.maxlength > 0) {
        x2 = std::clamp(x1 + in(-c.maxlength, c.maxlength), c.x0, c.x1);
        y2 = std::clamp(y1 + in(-c.maxlength, c.maxlength), c.y0, c.y1);
      }
      lines.emplace_back(x1, y1, x2, y2);
    }
    const QRgb colour = round % 2 ? trace : qRgb(0x10, 0x58, 0x10);
    const QImage a = bypainter(background(w, h), lines, colour);
    const QImage b = byraster(background(w, h), lines, colour);
    ASSERT_EQ(edftest::maxdifference(a, b), 0) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Segments, RasterLines,
    ::testing::Values(LineCase{"Short", 2, 87, 2, 67, 4}, LineCase{"Long", 2, 87, 2, 67, 0},
                      // Clipped at every edge, some far beyond it.
                      LineCase{"CrossingTheEdges", -60, 150, -50, 120, 0},
                      LineCase{"FarOutside", -(1 << 24), 1 << 24, -(1 << 24), 1 << 24, 0},
                      LineCase{"SteepAndFlat", 0, 89, -30, 100, 2}),
    [](const auto &info) { return std::string(info.param.name); });

// A trace through the column counters against the same segments drawn
// one by one with Raster::line, fed in chunks of every size so that
// columns are cut in the middle, as reads in blocks and records cut them.
class Levels : public plotraster::LevelMap {
public:
  Levels(int base, int h, int d) : base(base), h(h), d(d) {}
  int row(int v) override { return base - static_cast<int>((static_cast<long long>(v) * h) / d); }
  void rows(const int *values, int *out, std::size_t k) override
  {
    for (std::size_t j = 0; j < k; ++j) out[j] = row(values[j]);
  }
  int threshold(int r) override
  {
    int lo = -32768, hi = 32768;
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      (row(mid) <= r ? hi : lo) = mid + (row(mid) <= r ? 0 : 1);
    }
    return lo > 32767 ? INT_MAX : lo;
  }

private:
  int base, h, d;
};

struct TraceCase {
  const char *name;
  int n, width;
  int amplitude;  // of the rows, roughly
  int (*value)(int i);
};

void PrintTo(const TraceCase &c, std::ostream *os) { *os << c.name; }

class RasterTrace : public ::testing::TestWithParam<TraceCase> {};

TEST_P(RasterTrace, CountedColumnsMatchSegmentsOneByOne)
{
  const TraceCase &c = GetParam();
  const int w = 60, h = 60, left = 5;
  Levels levels(30, 2 * c.amplitude, 65536);
  std::vector<int> values(static_cast<std::size_t>(c.n)), rows(values.size());
  for (int i = 0; i < c.n; ++i) values[static_cast<std::size_t>(i)] = c.value(i);
  levels.rows(values.data(), rows.data(), values.size());

  QImage bysegment = background(w, h);
  {
    Raster r(bysegment);
    int px = left, py = rows[0];
    for (int i = 1; i < c.n; ++i) {
      const int x = left + static_cast<int>((static_cast<long long>(i) * c.width) / c.n);
      r.line(x, rows[static_cast<std::size_t>(i)], px, py, trace);
      px = x;
      py = rows[static_cast<std::size_t>(i)];
    }
  }
  const plotraster::ColumnBlend blend(trace);
  for (std::size_t chunk : {std::size_t{7}, std::size_t{100}, std::size_t{4096}}) {
    QImage counted = background(w, h);
    Raster r(counted);
    std::vector<std::uint64_t> counts(plotraster::TraceRaster::countsize(h), 0);
    std::vector<int> rowbuffer(chunk);
    plotraster::TraceRaster t(r, blend, left, c.width, c.n, rows[0], counts.data(), 0, h);
    t.setlastvalue(values[0]);
    for (std::size_t i = 1; i < values.size(); i += chunk)
      t.addvalues(values.data() + i, std::min(chunk, values.size() - i), levels, rowbuffer.data());
    t.finish();
    EXPECT_LE(edftest::maxdifference(counted, bysegment), 2) << "chunks of " << chunk;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Traces, RasterTrace,
    ::testing::Values(
        // Thousands of samples a column over a few rows: counted by levels
        // until the rows are full, then only looked over.
        TraceCase{"DenseNoise", 60000, 40, 4, [](int i) { return static_cast<int>((i * 2654435761u >> 9) % 60001) - 30000; }},
        TraceCase{"DenseSlowWave", 60000, 40, 6,
                  [](int i) { return static_cast<int>(30000 * std::sin(i * 0.0003)); }},
        // Rows beyond the few that counting by levels takes on.
        TraceCase{"DenseTall", 20000, 40, 25, [](int i) { return static_cast<int>((i * 2654435761u >> 9) % 60001) - 30000; }},
        TraceCase{"Steps", 20000, 40, 8, [](int i) { return (i / 37) % 5 * 12000 - 24000; }},
        TraceCase{"Sparse", 30, 40, 20, [](int i) { return (i * 7919) % 60001 - 30000; }},
        // Leaves the image at top and bottom: counted at the edges.
        TraceCase{"BeyondTheImage", 20000, 40, 60, [](int i) { return static_cast<int>(32000 * std::sin(i * 0.01)); }}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
