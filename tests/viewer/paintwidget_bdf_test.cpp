// The plot of a BDF recording (24-bit samples, ranges beyond 16 bits,
// mixed rates) against the plain reference drawing, view by view.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <string>

#include "tests/support/edfbuilder.h"
#include "tests/support/literalplot.h"
#include "tests/support/plainplot.h"
#include "tests/support/tempdir.h"
#include "viewer/paintwidget.h"
#include "viewer/sorvanewindow.h"

using namespace edftest;

namespace {

// One view, set both on the window and on the reference drawing, so the two pictures must agree
// for the same start, screen time and zoom.
struct BdfView {
  const char *name;
  double start, screentime, zoom;
};

// GoogleTest finds this overload by argument lookup and prints the view's name instead of its raw
// bytes.
void PrintTo(const BdfView &v, std::ostream *os) { *os << v.name; }

std::string writebdf(const TempDir &dir)
{
  EdfFile f;
  f.makebdf("BDF+C");
  SignalHeader eeg, gsr, temp;
  eeg.label = "EEG Cz";
  eeg.spr = "256";
  eeg.digmin = "-8388608";
  eeg.digmax = "8388607";
  eeg.physmin = "-262144";
  eeg.physmax = "262143";
  gsr.label = "GSR";
  gsr.spr = "50";
  gsr.digmin = "-500000";
  gsr.digmax = "2000000";
  gsr.physmin = "-3000";
  gsr.physmax = "12000";
  temp.label = "Temp";
  temp.spr = "3";
  // The digital range lies wholly below zero, so scaling cannot count on zero being inside it.
  temp.digmin = "-8388608";
  temp.digmax = "-100000";
  temp.physmin = "-40";
  temp.physmax = "-10";
  f.signalheaders = {eeg, gsr, temp, bdfannotationsignal(10)};
  // Each formula stays inside its signal's digital range: the sine within ±8000000, the second
  // from -400000 to 1899999, the third in seven steps from -8000000 to -2000000. All exceed 16
  // bits.
  f.records(60, [](int s, std::int64_t k) {
    const double t = static_cast<double>(k);
    switch (s) {
    case 0: return static_cast<std::int32_t>(std::lround(8000000 * std::sin(t / 9.0)));
    case 1: return static_cast<std::int32_t>(-400000 + (k * 48271) % 2300000);
    default: return static_cast<std::int32_t>(-8000000 + (k % 7) * 1000000);
    }
  }, [](int r) { return timekeeping("+" + std::to_string(r)); });
  const std::string path = dir.file("rec.bdf");
  f.write(path);
  return path;
}

class PaintWidgetBdf : public ::testing::TestWithParam<BdfView> {};

TEST_P(PaintWidgetBdf, MatchesTheLiteralDrawing)
{
  const BdfView &v = GetParam();
  TempDir dir;
  const std::string path = writebdf(dir);
  SorvaneWindow window;
  ASSERT_TRUE(window.fileOpen(path.c_str()));
  // Three bytes a sample: the file was taken as BDF, not as 16-bit EDF.
  ASSERT_EQ(window.edfHandler().samplewidth, 3);
  window.screentimechanged(QString::number(v.screentime));
  window.yzoomchanged(QString::number(v.zoom));
  window.setStartTime(v.start);
  // A screen time the window did not take would leave the two drawings showing different views.
  ASSERT_DOUBLE_EQ(window.getScreenTime(), v.screentime);
  plainplot(window);
  auto *widget = window.findChild<PaintWidget *>("paintwidget");
  const QSize size(800, 330);
  widget->setFixedSize(size);
  QImage real(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, so it is cleared before rendering.
  real.fill(Qt::transparent);
  widget->render(&real);

  PlotView view;
  view.starttime = v.start;
  view.screentime = v.screentime;
  view.yzoom = v.zoom;
  EDFfilehandler &h = window.edfHandler();
  const QImage literal = literalplot(h, view, size, widget->font());
  std::vector<QRect> ignore = literaltextrects(h, view, size, widget->font());
  // Integer division, as for the bands drawn: with three graphs, 330 / 3 gives 110, and the label
  // area of graph 1 runs from 120 to 210.
  const int graphs = h.numofgraphsingals(), band = size.height() / graphs;
  for (int g = 0; g < graphs; ++g)
    ignore.push_back(bandlabelrect(h, g, 10, g * band + 10, (g + 1) * band - 10, widget->font(), v.zoom));
  // Dense stretches are drawn by columns, whose blends may round slightly differently from single
  // segments.
  EXPECT_LE(maxdifference(real, literal, ignore), 4);
}

// The views at -3 and 50 reach 3 seconds before the first record and 10 seconds beyond the last.
INSTANTIATE_TEST_SUITE_P(
    Bdf, PaintWidgetBdf,
    ::testing::Values(BdfView{"TenSeconds", 0, 10, 1}, BdfView{"ZoomThree", 2, 10, 3},
                      BdfView{"NegativeStart", -3, 10, 1}, BdfView{"WholeRecording", 0, 60, 1},
                      BdfView{"PastTheEnd", 50, 20, 1}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
