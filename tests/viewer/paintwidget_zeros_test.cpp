// Samples before the start and past the end of the file read as 0 and are
// drawn a column at a time, without reading them one by one: the picture
// must be the one that zeros stored in the file give.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QElapsedTimer>
#include <QLineEdit>

#include <cmath>
#include <memory>
#include <string>

#include "tests/support/edfbuilder.h"
#include "tests/support/tempdir.h"
#include "viewer/paintwidget.h"
#include "viewer/sorvanewindow.h"

using namespace edftest;

namespace {

std::int16_t wave(std::int64_t k) { return static_cast<std::int16_t>(3000 * std::sin(k * 0.05) + (k * 37) % 900); }

// `records` one-second records of two 400 Hz signals; the samples of
// records from `zerofrom` on are stored as zeros.
std::string recording(const TempDir &dir, const std::string &name, int records, int zerofrom,
                      int shift = 0)
{
  EdfFile f;
  SignalHeader s;
  s.spr = "400";
  s.physmin = "-1";
  s.physmax = "1";
  s.digmin = "-8000";
  s.digmax = "8000";
  f.signalheaders = {s, s};
  f.records(records, [&](int sig, std::int64_t k) {
    const std::int64_t j = k - shift;
    return j < 0 || j >= static_cast<std::int64_t>(zerofrom) * 400 ? std::int16_t(0)
                                                                   : static_cast<std::int16_t>(wave(j) + sig);
  });
  const std::string path = dir.file(name);
  f.write(path);
  return path;
}

QImage paint(const std::string &path, const char *screentime, double start)
{
  SorvaneWindow w;
  EXPECT_TRUE(w.fileOpen(path.c_str()));
  w.findChild<QLineEdit *>("screentimeedit")->setText(screentime);
  w.setStartTime(start);
  auto *plot = w.findChild<PaintWidget *>("paintwidget");
  plot->setFixedSize(300, 240);
  return plot->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

TEST(PlotZeros, PastTheEndLooksLikeStoredZeros)
{
  TempDir dir;
  // 3 records of data; the view runs 20 s, i.e. 17 s past the end.
  const std::string shortfile = recording(dir, "short.edf", 3, 3);
  const std::string padded = recording(dir, "padded.edf", 20, 3);
  for (const char *screentime : {"20", "8"}) {
    const QImage a = paint(shortfile, screentime, 0.5);
    const QImage b = paint(padded, screentime, 0.5);
    EXPECT_TRUE(a == b) << "screen time " << screentime;
  }
}

TEST(PlotZeros, BeforeTheStartLooksLikeStoredZeros)
{
  TempDir dir;
  // A start 6 s before the recording, against a file whose first 6 s are
  // stored zeros followed by the same samples.
  const std::string plain = recording(dir, "plain.edf", 4, 4);
  const std::string shifted = recording(dir, "shifted.edf", 10, 10, 6 * 400);
  const QImage a = paint(plain, "10", -6);
  const QImage b = paint(shifted, "10", 0);
  // The start-time text differs ("-6.0" against "0.0"): compare the bands only.
  EXPECT_TRUE(a.copy(0, 0, 300, 220) == b.copy(0, 0, 300, 220));
}

TEST(PlotZeros, HugeAnnouncedRecordsPaintAtOnce)
{
  TempDir dir;
  EdfFile f;
  SignalHeader s;
  s.spr = "99999999";
  f.signalheaders = {s, s};
  f.numrecords = "1";
  f.data = std::string(400, '\x11');
  const std::string path = dir.file("huge.edf");
  f.write(path);
  QElapsedTimer clock;
  clock.start();
  const QImage img = paint(path, "5", 0);
  EXPECT_LT(clock.elapsed(), 3000);
  EXPECT_FALSE(img.isNull());
}
