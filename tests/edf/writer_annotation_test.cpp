/*
 * Checks how EDFfilehandler adds, refuses, reads back and deletes annotations in a file it is
 * writing. A typical test creates signals and empty records, calls addannotation or delannotation,
 * and compares the raw bytes of a record's annotation area with a TAL list spelled out by hand.
 * Refusals are checked by comparing the whole file before and after the call. A new record already
 * begins with its time-keeping TAL, so added annotations are numbered from 1.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "edf/edffilehandler.h"
#include "tests/edf/writer_fixture.h"
#include "tests/support/edfbuilder.h"
#include "tests/support/tempdir.h"

using namespace edftest;
using namespace writertest;

namespace {

// Samples take two bytes, so an annotation signal of 30 samples has an area of 60 bytes.
std::string areaof(EDFfilehandler &h, std::int64_t r)
{
  return bytesat(h, areaoffset(h, r), 2 * h.samplesperrecord[h.annotsignal]);
}

// A file of `records` one-second records: one graph signal of 4 samples
// and an annotation signal of `annotspr` samples.
void recordsfile(EDFfilehandler &h, const std::string &path, int records, int annotspr,
                 float duration = 1.0f)
{
  newfile(h, path, {4}, annotspr, duration);
  for (int r = 0; r < records; ++r) h.addemptyrecord();
  // A failing ASSERT leaves only this helper; the calling test runs on.
  ASSERT_EQ(h.numofrecords, records);
}

}  // namespace

TEST(WriterAnnotation, AnnotationFollowsTheTimekeepingTalOfItsRecord)
{
  TempDir dir;
  EDFfilehandler h(100);
  recordsfile(h, dir.file("a.edf"), 13, 30);
  ASSERT_EQ(h.addannotation(12.5f, "Start", -1), 1);
  // The zero between the two TALs is appended as a char, because inside a plain literal it would
  // end the string.
  EXPECT_EQ(areaof(h, 12), padded(std::string("+12.00\x14\x14", 8) + '\0' + "+12.500\x14Start\x14", 60));
  std::string text, onset;
  ASSERT_EQ(h.getannotation(12, 1, text, &onset, -1), 1);
  EXPECT_EQ(text, "Start");
  EXPECT_EQ(onset, "+12.500");
  EXPECT_EQ(areaof(h, 11), padded("+11.00\x14\x14", 60));
}

// 7.9 / 2.0 is 3.95 and selects record 3, where rounding would give 4. 1.0 / 1.0 is exactly 1, so
// an onset on a boundary belongs to the record that starts there.
TEST(WriterAnnotation, OnsetChoosesTheRecordByTruncatedDivision)
{
  TempDir dir;
  const struct {
    float duration, onset;
    int record;
  } cases[] = {{1.0f, 0.999f, 0}, {1.0f, 1.0f, 1}, {2.0f, 7.9f, 3}, {0.5f, 0.0f, 0}};
  for (const auto &c : cases) {
    EDFfilehandler h(100);
    recordsfile(h, dir.file("a.edf"), 5, 30, c.duration);
    ASSERT_EQ(h.addannotation(c.onset, "N", -1), 1);
    for (int r = 0; r < 5; ++r) {
      std::string text;
      // The return value is left unchecked because four of the five records have no annotation 1;
      // in those the text must stay empty.
      h.getannotation(r, 1, text, nullptr, -1);
      EXPECT_EQ(text, r == c.record ? "N" : "") << c.onset << " in record " << r;
    }
  }
}

TEST(WriterAnnotation, SignalArgumentTiesTheTextToTheLabel)
{
  TempDir dir;
  EDFfilehandler h(100);
  ASSERT_EQ(h.opennewfile(dir.file("a.edf").c_str(), "", "", "x", "y", 1.0f, 2), 1);
  ASSERT_EQ(h.addsignaldata("EEG Fz", "", "uV", -1, 1, -1, 1, "", 4), 1);
  ASSERT_EQ(h.addannotsignaldata(30), 1);
  h.addemptyrecord();
  ASSERT_EQ(h.addannotation(0.25f, "Spike", 0), 1);
  std::string text;
  ASSERT_EQ(h.getannotation(0, 1, text, nullptr, -1), 1);
  EXPECT_EQ(text, "{EEG Fz}Spike");
  // With a signal given, the number counts only that signal's annotations, so the text is number 0
  // here although it is number 1 in the whole list. The label prefix is removed as well.
  ASSERT_EQ(h.getannotation(0, 0, text, nullptr, 0), 1);
  EXPECT_EQ(text, "Spike");
  EXPECT_EQ(h.addannotation(0.25f, "Spike", 7), 0);  // no such signal
}

TEST(WriterAnnotation, Utf8AndLongTextsAreStoredWhole)
{
  TempDir dir;
  EDFfilehandler h(100);
  // 15000 samples give 30000 bytes, enough for the 20000-byte text, the short one and the
  // time-keeping TAL.
  recordsfile(h, dir.file("a.edf"), 1, 15000);
  const std::string utf8 = "Augen geschlossen \xC3\xA4\xC3\xB6\xE2\x82\xAC";
  const std::string longtext(20000, 'x');
  ASSERT_EQ(h.addannotation(0.1f, utf8.c_str(), -1), 1);
  ASSERT_EQ(h.addannotation(0.2f, longtext.c_str(), -1), 1);
  std::string text;
  ASSERT_EQ(h.getannotation(0, 1, text, nullptr, -1), 1);
  EXPECT_EQ(text, utf8);
  ASSERT_EQ(h.getannotation(0, 2, text, nullptr, -1), 1);
  EXPECT_EQ(text, longtext);
}

// The area holds 40 bytes: the time-keeping TAL takes 8, an annotation at
// onset 0 takes 9 more than its text.  23 characters fill the area up to
// its last byte, which then holds the ending zero; 24 would write past it.
TEST(WriterAnnotation, TalThatDoesNotFitTheAreaIsRefusedAndNothingWritten)
{
  TempDir dir;
  EDFfilehandler h(100);
  recordsfile(h, dir.file("a.edf"), 1, 20);
  const std::string before = ondisk(h);
  EXPECT_EQ(h.addannotation(0.0f, std::string(24, 'a').c_str(), -1), 0);
  EXPECT_EQ(ondisk(h), before);
  // 8 + 9 + 23 is exactly 40. The 9 are the six characters of "+0.000", two 0x14 bytes and the
  // zero.
  ASSERT_EQ(h.addannotation(0.0f, std::string(23, 'a').c_str(), -1), 1);
  EXPECT_EQ(areaof(h, 0), std::string("+0.00\x14\x14", 7) + '\0' + "+0.000\x14"
                              + std::string(23, 'a') + "\x14" + '\0');
  // Full now: not even an empty text fits.
  const std::string full = ondisk(h);
  EXPECT_EQ(h.addannotation(0.0f, "", -1), 0);
  EXPECT_EQ(ondisk(h), full);
}

TEST(WriterAnnotation, FileWithoutAnnotationSignalRefuses)
{
  TempDir dir;
  EDFfilehandler h(100);
  newfile(h, dir.file("a.edf"), {4}, 0);
  h.addemptyrecord();
  const std::string before = ondisk(h);
  EXPECT_EQ(h.addannotation(0.5f, "A", -1), 0);
  EXPECT_EQ(h.writeannotbuffer(0), 0);
  EXPECT_EQ(h.delannotation(0, 1), 0);
  EXPECT_EQ(h.delannotation(0, "A"), 0);
  EXPECT_EQ(ondisk(h), before);
}

TEST(WriterAnnotation, NegativeOrNonFiniteOnsetsAreRefused)
{
  TempDir dir;
  EDFfilehandler h(100);
  recordsfile(h, dir.file("a.edf"), 2, 30);
  const std::string before = ondisk(h);
  // NaN compares false with everything, so a test for onset < 0 alone would let it through. 1e30
  // is finite, but with one-second records it would select a record number too large for a 64-bit
  // integer.
  for (float onset : {-0.5f, -1e30f, std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity(), 1e30f})
    EXPECT_EQ(h.addannotation(onset, "A", -1), 0) << onset;
  EXPECT_EQ(ondisk(h), before);
  EXPECT_EQ(h.numofrecords, 2);
}

TEST(WriterAnnotation, OnsetBeyondTheLastRecordAppendsRecordsUpToIt)
{
  TempDir dir;
  EDFfilehandler h(100);
  recordsfile(h, dir.file("a.edf"), 2, 30);
  // 5.5 selects record 5, so the count grows from 2 to 6. Records 2 to 4 are created on the way
  // and hold only their time-keeping TAL.
  ASSERT_EQ(h.addannotation(5.5f, "Late", -1), 1);
  EXPECT_EQ(h.numofrecords, 6);
  for (int r = 2; r < 5; ++r)
    EXPECT_EQ(areaof(h, r), padded("+" + std::to_string(r) + ".00\x14\x14", 60));
  EXPECT_EQ(areaof(h, 5), padded(std::string("+5.00\x14\x14", 7) + '\0' + "+5.500\x14Late\x14", 60));
  // headersize is in bytes but recordsize in samples, hence the factor 2 for the record part
  // alone.
  EXPECT_EQ(ondisk(h).size(), static_cast<std::size_t>(h.headersize + 6 * 2 * h.recordsize));
}

// Formatting that followed the locale would write "+12,500", so the expected bytes are the same as
// without it. The locale object has to outlive the calls that write onsets.
TEST(WriterAnnotation, OnsetsUseAPointUnderACommaLocale)
{
  NumericLocale comma("de_DE.UTF-8");
  ASSERT_TRUE(comma.ok()) << "de_DE.UTF-8 must be installed (scripts/setup.sh)";
  TempDir dir;
  EDFfilehandler h(100);
  recordsfile(h, dir.file("a.edf"), 13, 30);
  ASSERT_EQ(h.addannotation(12.5f, "Start", -1), 1);
  EXPECT_EQ(areaof(h, 12), padded(std::string("+12.00\x14\x14", 8) + '\0' + "+12.500\x14Start\x14", 60));
}

TEST(WriterAnnotation, DeleteByNumberMovesTheLaterTalsUp)
{
  TempDir dir;
  EDFfilehandler h(100);
  recordsfile(h, dir.file("a.edf"), 1, 30);
  ASSERT_EQ(h.addannotation(0.1f, "A", -1), 1);
  ASSERT_EQ(h.addannotation(0.2f, "B", -1), 1);
  const std::string full = ondisk(h);
  // A number past the end of the list still returns 1 and leaves the file as it was; 0 is returned
  // for the time-keeping TAL and for a missing record.
  EXPECT_EQ(h.delannotation(0, 5), 1);
  EXPECT_EQ(ondisk(h), full);
  EXPECT_EQ(h.delannotation(0, 1), 1);
  EXPECT_EQ(areaof(h, 0), padded(std::string("+0.00\x14\x14", 7) + '\0' + "+0.200\x14" + "B\x14", 60));
  EXPECT_EQ(h.delannotation(0, 0), 0);  // the time-keeping TAL stays
  EXPECT_EQ(h.delannotation(3, 1), 0);  // no such record
  // Deleting in a missing record does not append it, unlike adding an annotation there.
  EXPECT_EQ(h.numofrecords, 1);
}

TEST(WriterAnnotation, DeleteByTextRemovesEveryMatchAndCountsTheRest)
{
  TempDir dir;
  EDFfilehandler h(100);
  ASSERT_EQ(h.opennewfile(dir.file("a.edf").c_str(), "", "", "x", "y", 1.0f, 2), 1);
  ASSERT_EQ(h.addsignaldata("EEG Fz", "", "uV", -1, 1, -1, 1, "", 4), 1);
  ASSERT_EQ(h.addannotsignaldata(40), 1);
  h.addemptyrecord();
  h.addemptyrecord();
  ASSERT_EQ(h.addannotation(0.1f, "X", -1), 1);
  ASSERT_EQ(h.addannotation(0.2f, "X", -1), 1);
  ASSERT_EQ(h.addannotation(0.3f, "Y", -1), 1);
  ASSERT_EQ(h.addannotation(0.4f, "X", 0), 1);
  // The result is the number of annotations left, without the time-keeping TAL: of X, X, Y and
  // {EEG Fz}X, two remain. The stored text is compared whole, so the X tied to a signal does not
  // match a bare "X".
  EXPECT_EQ(h.delannotation(0, "X"), 2);
  EXPECT_EQ(areaof(h, 0), padded(std::string("+0.00\x14\x14", 7) + '\0' + "+0.300\x14Y\x14" + '\0'
                                     + "+0.400\x14{EEG Fz}X\x14",
                                 80));
  EXPECT_EQ(h.delannotation(0, "{EEG Fz}X"), 1);
  const std::string left = ondisk(h);
  // Without a match the count is still returned: 1 for the remaining Y, and 0 for the record that
  // has no annotations.
  EXPECT_EQ(h.delannotation(0, "Z"), 1);
  EXPECT_EQ(h.delannotation(1, "X"), 0);
  EXPECT_EQ(h.delannotation(9, "X"), 0);
  EXPECT_EQ(ondisk(h), left);
}

// A record holding thousands of TALs: every match goes in one pass, and
// what stays is the list without them, in order.
TEST(WriterAnnotation, DeleteByTextOnARecordOfThousandsOfTals)
{
  TempDir dir;
  EDFfilehandler h(100);
  recordsfile(h, dir.file("a.edf"), 1, 30000);
  const int count = 5000;
  std::string tals = std::string("+0.00\x14\x14", 7) + '\0';
  std::string expected = tals;
  for (int i = 0; i < count; ++i) {
    // Each TAL takes 11 bytes: "+0.5", a 0x14, four letters, a 0x14 and a zero. With the 8 of the
    // time-keeping TAL, 5000 of them make 55008 bytes.
    const std::string tal = "+0.5\x14" + std::string(i % 2 ? "Keep" : "Drop") + "\x14" + '\0';
    tals += tal;
    if (i % 2) expected += tal;
  }
  // If the list were longer than the area, the resize below would cut it instead of filling it up
  // with zeros.
  ASSERT_LE(tals.size(), 60000u);
  h.annotbuf.assign(tals.begin(), tals.end());
  h.annotbuf.resize(60000, 0);
  ASSERT_EQ(h.writeannotbuffer(0), 1);
  EXPECT_EQ(h.delannotation(0, "Drop"), count / 2);
  EXPECT_EQ(areaof(h, 0), padded(expected, 60000));
}

// The bytes are no valid TAL list, which shows that writeannotbuffer stores the buffer as it is.
// Writing record 2 of a one-record file also creates record 1, with its usual time-keeping TAL.
TEST(WriterAnnotation, WriteannotbufferWritesTheAreaWholeAndAppendsTheRecord)
{
  TempDir dir;
  EDFfilehandler h(100);
  recordsfile(h, dir.file("a.edf"), 1, 4);
  const std::string bytes("\x01\x80\xFF\x7F\x00\x02\xFE\x10", 8);
  h.annotbuf.assign(bytes.begin(), bytes.end());
  ASSERT_EQ(h.writeannotbuffer(2), 1);
  EXPECT_EQ(h.numofrecords, 3);
  EXPECT_EQ(areaof(h, 2), bytes);
  EXPECT_EQ(areaof(h, 1), padded("+1.00\x14\x14", 8));
  h.readannotbuffer(2);
  EXPECT_EQ(std::string(h.annotbuf.begin(), h.annotbuf.end()), bytes);
  // With 4 samples per record, sample 9 is the second one of record 2. Its bytes FF 7F are read
  // low byte first as 0x7FFF; sample 8 is 01 80, or 0x8001.
  EXPECT_EQ(h.getdata(h.annotsignal, 2 * 4 + 1), static_cast<std::int16_t>(0x7FFF));
  EXPECT_EQ(h.getdata(h.annotsignal, 2 * 4), static_cast<std::int16_t>(0x8001));
}
