// Annotation markers in the real plot: a line in the onset's column across
// the bands, a translucent span over a duration, the text along the top,
// and nothing of them with View > Annotation markers off.
#include <gtest/gtest.h>

#include <QAction>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QSettings>

#include <cmath>
#include <cstdlib>
#include <string>

#include "tests/support/edfbuilder.h"
#include "tests/support/tempdir.h"
#include "viewer/markerplacement.h"
#include "viewer/paintwidget.h"
#include "viewer/sorvanewindow.h"

using namespace edftest;

namespace {

const QRgb marker = qRgb(0xFF, 0xA0, 0x30);
const int spanalpha = 0x30;

QImage render(QWidget *w)
{
  QImage img(w->size(), QImage::Format_RGB32);
  w->render(&img);
  return img;
}

// Orange enough to be a marker's, and no other colour of the plot is.
bool markerish(QRgb c) { return qRed(c) > qGreen(c) + 40 && qRed(c) > qBlue(c) + 80; }

int markerpixels(const QImage &img)
{
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += markerish(img.pixel(x, y));
  return n;
}

// One signal at 10 Hz with a wave, 60 one-second records; record r starts
// at r + 0.5 s after the header's start time, so that onsets from the
// first sample are the stored ones less 0.5: "Spike" at 6 s, "Arousal"
// from 12 s for 3.25 s, "Later" at 30 s.
struct Marked {
  TempDir dir;
  SorvaneWindow window;
  PaintWidget *plot = nullptr;
  Marked()
  {
    EdfFile f;
    SignalHeader s;
    s.spr = "10";
    f.signalheaders = {s, annotationsignal(40)};
    f.records(60, [](int, std::int64_t k) { return static_cast<std::int16_t>(std::lround(20000 * std::sin(k * 0.7))); },
              [](int r) {
                std::string area = timekeeping("+" + std::to_string(r) + ".5");
                if (r == 6) area += tal("+6.5", {"Spike"});
                if (r == 12) area += tal("+12.5", {"Arousal"}, "3.25");
                if (r == 30) area += tal("+30.5", {"Later"});
                return area;
              });
    f.write(dir.file("marked.edf"));
    EXPECT_TRUE(window.fileOpen(dir.file("marked.edf").c_str()));
    window.findChild<QLineEdit *>("screentimeedit")->setText("20");
    window.findChild<QAction *>("timeaxisaction")->setChecked(false);
    plot = window.findChild<PaintWidget *>("paintwidget");
    plot->setFixedSize(600, 200);
  }
  void markers(bool on) { window.findChild<QAction *>("annotationmarkersaction")->setChecked(on); }
};

// 580 pixels for 20 s: 29 a second from x = 10.
int columnof(double seconds, double start) { return 10 + static_cast<int>(std::floor((seconds - start) * 29)); }

TEST(AnnotationMarkers, LineSpanAndTextWhereTheAnnotationsLie)
{
  Marked m;
  m.markers(false);
  const QImage off = render(m.plot);
  EXPECT_EQ(markerpixels(off), 0);
  m.markers(true);
  const QImage on = render(m.plot);

  const int spike = columnof(6, 0), arousal = columnof(12, 0), arousalend = columnof(15.25, 0);
  ASSERT_EQ(spike, markerplacement::column(6, 0, 20, 10, 590));
  const int below = 10 + QFontMetrics(m.plot->font()).height() + 2;  // under the texts
  for (int y = below; y < 190; ++y) {
    EXPECT_EQ(on.pixel(spike, y), marker) << "y " << y;
    EXPECT_EQ(on.pixel(arousal, y), marker) << "y " << y;
    for (int x : {spike - 1, spike + 1, arousal - 1, arousalend})
      EXPECT_EQ(on.pixel(x, y), off.pixel(x, y)) << "x " << x << " y " << y;
    for (int x : {arousal + 1, (arousal + arousalend) / 2, arousalend - 1}) {
      const QRgb under = off.pixel(x, y);
      auto blend = [&](int was, int add) { return (was * (255 - spanalpha) + add * spanalpha) / 255.0; };
      EXPECT_NEAR(qRed(on.pixel(x, y)), blend(qRed(under), 0xFF), 1.5) << "x " << x << " y " << y;
      EXPECT_NEAR(qBlue(on.pixel(x, y)), blend(qBlue(under), 0x30), 1.5) << "x " << x << " y " << y;
    }
  }
  // Below the texts, the lines and the span are all that changed.
  for (int y = below; y < on.height(); ++y)
    for (int x = 0; x < on.width(); ++x) {
      if (x != spike && (x < arousal || x >= arousalend)) {
        ASSERT_EQ(on.pixel(x, y), off.pixel(x, y)) << "x " << x << " y " << y;
      }
    }
  // Each text begins just right of its line, at the top of the plot.
  for (int x0 : {spike, arousal}) {
    int lit = 0;
    for (int y = 10; y < below; ++y)
      for (int x = x0 + 2; x < x0 + 40; ++x) lit += markerish(on.pixel(x, y));
    EXPECT_GT(lit, 10) << "text at " << x0;
  }

  // The view from 13 s: the span begun before it shows from the left edge,
  // without a line there.
  m.window.setStartTime(13);
  m.markers(false);
  const QImage lateroff = render(m.plot);
  m.markers(true);
  const QImage later = render(m.plot);
  const int y = (below + 190) / 2, end = columnof(15.25, 13);
  for (int x = 10; x < end; ++x) {
    EXPECT_NE(later.pixel(x, y), marker) << "x " << x;
    EXPECT_GT(qRed(later.pixel(x, y)), qRed(lateroff.pixel(x, y))) << "x " << x;
  }
  EXPECT_EQ(later.pixel(end, y), lateroff.pixel(end, y));
  EXPECT_EQ(later.pixel(columnof(30, 13), y), marker);
}

TEST(AnnotationMarkers, SwitchedInTheViewMenuAndKept)
{
  QSettings("Sorvane", "Sorvane").remove("view/annotationmarkers");
  {
    Marked m;
    auto *action = m.window.findChild<QAction *>("annotationmarkersaction");
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isCheckable());
    EXPECT_TRUE(action->isChecked());  // on by default
    EXPECT_EQ(action->text(), "Annotation markers");
    EXPECT_GT(markerpixels(render(m.plot)), 0);
    action->setChecked(false);
    EXPECT_EQ(markerpixels(render(m.plot)), 0);
    EXPECT_EQ(QSettings("Sorvane", "Sorvane").value("view/annotationmarkers"), QVariant(false));
  }
  Marked again;
  EXPECT_FALSE(again.window.findChild<QAction *>("annotationmarkersaction")->isChecked());
  EXPECT_EQ(markerpixels(render(again.plot)), 0);
}

}  // namespace
