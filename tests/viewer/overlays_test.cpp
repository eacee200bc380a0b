// What the plot draws over the plain picture: the time axis under the last
// band, the annotation markers, and band labels moved clear of the scale
// labels and drawn over the trace.  With the time axis and the markers
// off, the picture is the plain one.
#include <gtest/gtest.h>

#include <QAction>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QPainter>

#include <cstdio>
#include <string>
#include <vector>

#include "edf/edffilehandler.h"
#include "tests/support/edfbuilder.h"
#include "tests/support/literalplot.h"
#include "tests/support/plainplot.h"
#include "tests/support/tempdir.h"
#include "viewer/labelplacement.h"
#include "viewer/paintwidget.h"
#include "viewer/sorvanewindow.h"

using namespace edftest;

namespace {

const QColor tracecolour(0xDD, 0xDD, 0xDD);

QImage render(QWidget *w)
{
  QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
  w->render(&img);
  return img;
}

struct PlainCase {
  const char *name;
  double start, screentime;
  int width, height;
  int tolerance;  // dense views are drawn by columns, whose blends may round apart
};
void PrintTo(const PlainCase &c, std::ostream *os) { *os << c.name; }

class PlainPicture : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainPicture, WithTheTimeAxisAndMarkersOffIsTheLiteralDrawing)
{
  const PlainCase &c = GetParam();
  SorvaneWindow window;
  const std::string demo = std::string(SORVANE_BINARY_DIR) + "/tools/demo.edf";
  ASSERT_TRUE(window.fileOpen(demo.c_str()));
  window.findChild<QLineEdit *>("screentimeedit")->setText(QString::number(c.screentime));
  window.setStartTime(c.start);
  auto *plot = window.findChild<PaintWidget *>("paintwidget");
  plot->setFixedSize(c.width, c.height);

  EDFfilehandler &h = window.edfHandler();
  PlotView view;
  view.starttime = c.start;
  view.screentime = c.screentime;
  const QImage literal = literalplot(h, view, plot->size(), plot->font());
  std::vector<QRect> ignore = literaltextrects(h, view, plot->size(), plot->font());
  const int graphs = h.numofgraphsingals(), band = c.height / graphs;
  for (int g = 0; g < graphs; ++g)
    ignore.push_back(bandlabelrect(h, g, 10, g * band + 10, (g + 1) * band - 10, plot->font()));

  plainplot(window);
  EXPECT_LE(maxdifference(render(plot), literal, ignore), c.tolerance);
  // The annotation markers draw where the demo has an annotation in view,
  // and the time axis always, somewhere outside those texts: the
  // comparison sees them.
  window.findChild<QAction *>("annotationmarkersaction")->setChecked(true);
  const bool annotated = !window.annotationIndex().between(c.start, c.start + c.screentime).empty();
  EXPECT_EQ(maxdifference(render(plot), literal, ignore) > 100, annotated);
  window.findChild<QAction *>("annotationmarkersaction")->setChecked(false);
  window.findChild<QAction *>("timeaxisaction")->setChecked(true);
  EXPECT_GT(maxdifference(render(plot), literal, ignore), 100);
}

INSTANTIATE_TEST_SUITE_P(
    Views, PlainPicture,
    ::testing::Values(PlainCase{"FiveSecondsFromTheStart", 0, 5, 800, 600, 0},
                      PlainCase{"OneSecondNarrowBands", 123.4, 1, 450, 300, 0},
                      PlainCase{"HalfAMinuteByColumns", 300, 30, 500, 400, 4}),
    [](const auto &info) { return std::string(info.param.name); });

struct AxisCase {
  const char *name;
  double start, screentime;
  std::vector<const char *> texts;  // at the ten grid lines
};
void PrintTo(const AxisCase &c, std::ostream *os) { *os << c.name; }

class TimeAxisPicture : public ::testing::TestWithParam<AxisCase> {};

// A plot 2020 pixels wide has a grid line every 200 pixels, room enough for
// every label: each stands centred under its line, the last one moved left
// to end 2 pixels inside the plot, any that would meet the start-time text
// left out;
// nothing else of the picture changes.
TEST_P(TimeAxisPicture, ElapsedTimesUnderTheGridLines)
{
  const AxisCase &c = GetParam();
  TempDir dir;
  EdfFile f;
  SignalHeader s;
  s.spr = "4";
  f.signalheaders = {s};
  f.records(60, [](int, std::int64_t k) { return static_cast<std::int16_t>(k * 97 % 2000 - 1000); });
  f.write(dir.file("rec.edf"));
  SorvaneWindow window;
  ASSERT_TRUE(window.fileOpen(dir.file("rec.edf").c_str()));
  window.findChild<QLineEdit *>("screentimeedit")->setText(QString::number(c.screentime));
  window.setStartTime(c.start);
  auto *plot = window.findChild<PaintWidget *>("paintwidget");
  const int w = 2020, h = 160;
  plot->setFixedSize(w, h);
  const QImage withaxis = render(plot);
  plainplot(window);
  QImage expected = render(plot);

  const QFontMetrics fm(plot->font());
  char corner[64];
  std::snprintf(corner, sizeof corner, "  %5.1f sec", c.start);
  const QRect starttext = fm.boundingRect(QString::fromUtf8(corner)).translated(2, h - 2);
  const int gap = fm.horizontalAdvance(' ');
  int drawn = 0;
  {
    QPainter p(&expected);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setFont(plot->font());
    p.setPen(tracecolour);
    ASSERT_EQ(c.texts.size(), 10u);
    for (int k = 0; k < 10; ++k) {
      const QString text = c.texts[k];
      const QRect box = fm.boundingRect(text);
      QPoint at(10 + (k + 1) * 200 - box.left() - box.width() / 2, h - 2);
      const int overshoot = box.translated(at).right() - (w - 3);
      if (overshoot > 0) at.rx() -= overshoot;
      if (box.translated(at).left() - gap <= starttext.right()) continue;
      p.drawText(at, text);
      ++drawn;
    }
  }
  EXPECT_GE(drawn, 9);
  EXPECT_EQ(maxdifference(withaxis, expected), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, TimeAxisPicture,
    ::testing::Values(AxisCase{"WholeSeconds", 20, 10,
                               {"0:00:21", "0:00:22", "0:00:23", "0:00:24", "0:00:25", "0:00:26",
                                "0:00:27", "0:00:28", "0:00:29", "0:00:30"}},
                      AxisCase{"TenthsBelowTenSeconds", 12.3, 5,
                               {"0:00:12.8", "0:00:13.3", "0:00:13.8", "0:00:14.3", "0:00:14.8",
                                "0:00:15.3", "0:00:15.8", "0:00:16.3", "0:00:16.8", "0:00:17.3"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BandLabel, ReadableWhereTheTraceRunsThrough)
{
  // Noise at 40 times the band's height: the trace covers the whole band.
  TempDir dir;
  EdfFile f;
  SignalHeader s;
  s.label = "EEG Fp1";
  s.spr = "2000";
  f.signalheaders = {s};
  f.records(6, [](int, std::int64_t k) { return static_cast<std::int16_t>((k * 2654435761u >> 7) % 60001 - 30000); });
  f.write(dir.file("noise.edf"));
  SorvaneWindow window;
  ASSERT_TRUE(window.fileOpen(dir.file("noise.edf").c_str()));
  window.yzoomchanged("40");
  auto *plot = window.findChild<PaintWidget *>("paintwidget");
  plot->setFixedSize(600, 140);
  const QImage img = render(plot).convertToFormat(QImage::Format_RGB32);
  const QRect label = bandlabelrect(window.edfHandler(), 0, 10, 10, 130, plot->font()).adjusted(2, 2, -2, -2);
  auto blackshare = [&img](const QRect &r) {
    int black = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) black += (img.pixel(x, y) & 0xFFFFFF) == 0;
    return static_cast<double>(black) / (r.width() * r.height());
  };
  // The label's letters on their black ground; beside it, the trace alone.
  EXPECT_GT(blackshare(label), 0.3);
  // Beside it, the trace alone, in the band's rows: the trace is kept to
  // its band, the label's ascent may reach above it.
  EXPECT_LT(blackshare(label.translated(200, 0).intersected(QRect(0, 9, 600, 122))), 0.02);
}

}  // namespace
