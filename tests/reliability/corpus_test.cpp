// Every malformed recording of the corpus either shows or is refused with
// the "Cannot load file..." box, in the real window, without a fault and
// within a time bound, through painting, scrolling, every dialog and the
// CSV export.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>

#include "tests/reliability/viewerdriver.h"
#include "tests/support/malformedcorpus.h"
#include "tests/support/tempdir.h"

using namespace edftest;
using reliability::BoxRecorder;

namespace {

// Generous for the sanitizer build on a loaded machine, and growing with
// the signals that every paint and the signal dialog go through; a plot or
// an export that walks an announced size instead of the file takes minutes.
constexpr qint64 boundms = 8000;
constexpr qint64 boundmspersignal = 150;

class MalformedCorpus : public ::testing::TestWithParam<MalformedRecording> {};

TEST_P(MalformedCorpus, ShowsOrIsRefusedWithoutFault)
{
  const MalformedRecording &r = GetParam();
  TempDir dir;
  const std::string path = writemalformed(r, dir.path());
  const QString csv = QString::fromStdString(dir.file("export.csv"));
  BoxRecorder boxes;
  QElapsedTimer clock;
  clock.start();
  qint64 bound = boundms;
  {
    SorvaneWindow w;
    const bool opened = w.fileOpen(path.c_str());
    if (r.shows) {
      EXPECT_TRUE(opened);
      EXPECT_TRUE(w.fileIsOpen());
      EXPECT_TRUE(boxes.boxes.empty());
    } else {
      EXPECT_FALSE(opened);
      EXPECT_FALSE(w.fileIsOpen());
      ASSERT_EQ(boxes.boxes.size(), 1u);
      EXPECT_EQ(boxes.boxes[0].title, "Cannot load file...");
      EXPECT_TRUE(boxes.boxes[0].text.startsWith(QString::fromStdString(path)));
    }
    bound += boundmspersignal * std::max(0, w.edfHandler().numofsignals);
    reliability::viewall(w, csv);
    if (r.shows) {
      EXPECT_EQ(boxes.boxes.size(), 0u) << (boxes.boxes.empty() ? std::string() : (boxes.boxes[0].title + "/" + boxes.boxes[0].text).toStdString());
    }
  }
  EXPECT_LT(clock.elapsed(), bound) << r.name;
}

INSTANTIATE_TEST_SUITE_P(Reliability, MalformedCorpus,
                         ::testing::ValuesIn(malformedrecordings()),
                         [](const ::testing::TestParamInfo<MalformedRecording> &info) {
                           return info.param.name;
                         });

}  // namespace
