// A recording of more than 4 GiB, made sparse so that nothing large is
// written: it opens at once, samples near its end read back as written
// (64-bit offsets), and the plot and the scroll bar work at its end.
#include <gtest/gtest.h>

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>

#include <cstdint>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "tests/reliability/viewerdriver.h"
#include "tests/support/edfbuilder.h"
#include "tests/support/tempdir.h"

using namespace edftest;

namespace {

constexpr std::int64_t records = 4200000;  // of 1 s, 2 signals of 256 and 256 samples
constexpr std::int64_t spr = 256;
constexpr std::int64_t recordbytes = 2 * 2 * spr;

// The last 3 s of signal 0 hold the digital maximum, the rest reads as 0.
std::string hugefile(const TempDir &dir, std::int64_t *length)
{
  EdfFile f;
  SignalHeader s;
  s.spr = std::to_string(spr);
  f.signalheaders = {s, s};
  f.numrecords = std::to_string(records);
  const std::string header = f.header();
  const std::string path = dir.file("huge.edf");
  const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  EXPECT_GE(fd, 0);
  *length = static_cast<std::int64_t>(header.size()) + records * recordbytes;
  EXPECT_EQ(::pwrite(fd, header.data(), header.size(), 0), static_cast<ssize_t>(header.size()));
  EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(*length)), 0);
  const std::string high = sample16(32767);
  for (std::int64_t r = records - 3; r < records; ++r)
    for (std::int64_t p = 0; p < spr; ++p) {
      const off_t at = static_cast<off_t>(header.size() + r * recordbytes + 2 * p);
      EXPECT_EQ(::pwrite(fd, high.data(), 2, at), 2);
    }
  // One marked sample of signal 1 in the last record, one in the middle.
  const std::string mark = sample16(-1234);
  const off_t last = static_cast<off_t>(header.size() + (records - 1) * recordbytes + 2 * (spr + 7));
  EXPECT_EQ(::pwrite(fd, mark.data(), 2, last), 2);
  const off_t middle = static_cast<off_t>(header.size() + (records / 2) * recordbytes + 2 * spr);
  EXPECT_EQ(::pwrite(fd, mark.data(), 2, middle), 2);
  ::close(fd);
  return path;
}

TEST(HugeRecording, SparseFileBeyondFourGiBOpensReadsAndScrollsToItsEnd)
{
  TempDir dir;
  std::int64_t length = 0;
  const std::string path = hugefile(dir, &length);
  ASSERT_GT(length, std::int64_t(1) << 32);

  reliability::BoxRecorder boxes;
  SorvaneWindow w;
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(w.fileOpen(path.c_str()));
  EXPECT_LT(clock.elapsed(), 2000);
  EDFfilehandler &h = w.edfHandler();
  EXPECT_EQ(h.numofrecords, records);
  EXPECT_EQ(h.numofsamples[0], records * spr);
  EXPECT_FLOAT_EQ(h.totaltime(0), static_cast<float>(records));
  EXPECT_EQ(h.getdata(0, records * spr - 1), 32767);
  EXPECT_EQ(h.getdata(0, (records - 3) * spr), 32767);
  EXPECT_EQ(h.getdata(0, (records - 3) * spr - 1), 0);
  EXPECT_EQ(h.getdata(1, (records - 1) * spr + 7), -1234);
  EXPECT_EQ(h.getdata(1, (records / 2) * spr), -1234);
  EXPECT_EQ(h.getdata(1, (records - 1) * spr + 6), 0);
  EXPECT_EQ(h.getdata(0, records * spr), 0);  // one past the end

  w.resize(600, 400);
  w.show();
  w.setShowSignal(1, false);
  auto *hbar = w.findChild<QScrollBar *>("hbar");
  ASSERT_NE(hbar, nullptr);
  w.findChild<QLineEdit *>("screentimeedit")->setText("6");
  hbar->setValue(hbar->maximum());
  EXPECT_DOUBLE_EQ(w.getStartTime(), static_cast<double>(records - 6));
  const QImage img = reliability::grabplot(w);
  ASSERT_FALSE(img.isNull());
  // The trace of the last 6 s: the first half at digital 0 (the middle of
  // the band), the second half at the digital maximum (its top edge).
  const QColor trace(0xDD, 0xDD, 0xDD);
  auto tracein = [&](int x0, int x1, int y0, int y1) {
    for (int x = x0; x < x1; ++x)
      for (int y = y0; y < y1; ++y)
        if (img.pixelColor(x, y) == trace) return true;
    return false;
  };
  const int top = 10, bottom = img.height() - 10, mid = (top + bottom) / 2;
  const int right = img.width() - 10;
  EXPECT_TRUE(tracein(right - 100, right - 20, top - 2, top + 3));
  EXPECT_FALSE(tracein(right - 100, right - 20, mid - 3, mid + 4));
  EXPECT_TRUE(tracein(80, 200, mid - 3, mid + 4));
  EXPECT_FALSE(tracein(80, 200, top + 15, top + 30));
  EXPECT_LT(clock.elapsed(), 8000);
  EXPECT_TRUE(boxes.boxes.empty());
}

}  // namespace
