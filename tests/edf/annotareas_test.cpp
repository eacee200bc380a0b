// Walking the annotation areas of many records at once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/edf/opened.h"

using namespace edftest;
using readertest::Opened;

namespace {

// A file whose every record holds its time-keeping TAL and, in every third
// record, one annotation; `samplespr` samples of one signal beside the
// annotation area of `annotspr` samples.
EdfFile annotated(int records, int samplespr, int annotspr, bool bdf = false)
{
  EdfFile f;
  if (bdf) f.version = std::string("\xff") + "BIOSEMI";
  f.signalheaders.clear();
  if (samplespr > 0) {
    SignalHeader s;
    s.spr = std::to_string(samplespr);
    f.signalheaders.push_back(s);
  }
  f.signalheaders.push_back(bdf ? bdfannotationsignal(annotspr) : annotationsignal(annotspr));
  f.records(records, [](int, std::int64_t k) { return static_cast<std::int16_t>(k); },
            [](int r) {
              std::string area = timekeeping("+" + std::to_string(r));
              if (r % 3 == 0) area += tal("+" + std::to_string(r) + ".5", {"A" + std::to_string(r)});
              return area;
            });
  return f;
}

std::vector<std::string> onebyone(EDFfilehandler &h)
{
  std::vector<std::string> areas;
  for (std::int64_t r = 0; r < h.numofrecords; ++r) {
    h.readannotbuffer(r);
    areas.emplace_back(h.annotbuf.begin(), h.annotbuf.end());
  }
  return areas;
}

std::vector<std::string> walked(EDFfilehandler &h, std::int64_t first, std::int64_t last)
{
  std::vector<std::string> areas;
  const std::int64_t given = h.walkannotbuffers(first, last, [&](std::int64_t r, const unsigned char *b,
                                                                 std::size_t n) {
    EXPECT_EQ(r, first + static_cast<std::int64_t>(areas.size()));
    areas.emplace_back(b, b + n);
    return true;
  });
  EXPECT_EQ(given, static_cast<std::int64_t>(areas.size()));
  return areas;
}

struct AreaCase {
  const char *name;
  EdfFile file;
  std::size_t cut;  // bytes taken off the end of the file
};

class AnnotationAreas : public ::testing::TestWithParam<AreaCase> {};

}  // namespace

// Whether the records are read one by one or many at once, every record's
// area comes out as readannotbuffer() gives it, the end of the file included.
TEST_P(AnnotationAreas, WalkedTogetherAsReadOneByOne)
{
  EdfFile f = GetParam().file;
  f.data.resize(f.data.size() - GetParam().cut);
  Opened together(f), single(f);
  ASSERT_EQ(together.result, 1);
  ASSERT_EQ(single.result, 1);
  const std::vector<std::string> expected = onebyone(single.h);
  ASSERT_GT(expected.size(), 3u);
  EXPECT_EQ(walked(together.h, 0, together.h.numofrecords), expected);
  const std::vector<std::string> part = walked(together.h, 2, together.h.numofrecords - 1);
  EXPECT_EQ(part, std::vector<std::string>(expected.begin() + 2, expected.end() - 1));
  // A visit that stops ends the walk there.
  int visits = 0;
  EXPECT_EQ(together.h.walkannotbuffers(0, together.h.numofrecords,
                                        [&](std::int64_t, const unsigned char *, std::size_t) {
                                          return ++visits < 2;
                                        }),
            2);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, AnnotationAreas,
    ::testing::Values(AreaCase{"OnlyAnnotations", annotated(40, 0, 12), 0},
                      AreaCase{"SmallRecords", annotated(40, 4, 20), 0},
                      AreaCase{"SmallRecordsCutInTheLastArea", annotated(40, 4, 20), 17},
                      AreaCase{"SmallRecordsCutBeforeTheLastArea", annotated(40, 30, 20), 50},
                      AreaCase{"LargeRecords", annotated(12, 3000, 20), 0},
                      AreaCase{"LargeRecordsCut", annotated(12, 3000, 20), 21},
                      AreaCase{"BdfSmallRecords", annotated(40, 4, 20, true), 5}),
    [](const ::testing::TestParamInfo<AreaCase> &info) { return std::string(info.param.name); });

// A million records of an annotation area alone: read many at a time, not
// with a seek and a read (and a look at the file) for every record.
TEST(AnnotationAreas, MillionTinyRecordsAreWalkedAtOnce)
{
  EdfFile f;
  f.signalheaders = {annotationsignal(8)};
  f.numrecords = "1000000";
  const std::string area = timekeeping("+0") + tal("+0.5", {"A"});
  std::string record = area;
  record.resize(16, '\0');
  f.data.reserve(16000000);
  for (int r = 0; r < 1000000; ++r) f.data += record;
  Opened o(f);
  ASSERT_EQ(o.result, 1);
  ASSERT_EQ(o.h.numofrecords, 1000000);
  const auto start = std::chrono::steady_clock::now();
  std::int64_t withannotation = 0;
  o.h.walkannotbuffers(0, o.h.numofrecords, [&](std::int64_t, const unsigned char *b, std::size_t n) {
    withannotation += n == 16 && b[6] == '0';
    return true;
  });
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(withannotation, 1000000);
  EXPECT_LT(seconds, 1.5);
}
