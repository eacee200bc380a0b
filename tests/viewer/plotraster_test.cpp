// The plot's rasteriser against QPainter: lines must come out pixel for
// pixel as QPainter's antialiased 1-pixel pen draws them, and a trace fed
// through the column counters as the same segments drawn one by one.
#include <gtest/gtest.h>

#include <QImage>
#include <QLine>
#include <QPainter>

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

}  // namespace
