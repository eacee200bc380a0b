/*
 * Checks what closefile leaves in a file that was being written. Closing rewrites header fields
 * from the handler's members, including the record count, and adds a "[Total time]" annotation to
 * record 0 when usetotaltime is set and the file has records, an annotation signal and no such
 * annotation yet. The tests take the file's bytes before closing with ondisk and afterwards with
 * readfile, then compare header ranges and the annotation area of record 0. A read-only handler
 * must leave every byte alone.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "edf/edffilehandler.h"
#include "tests/edf/writer_fixture.h"
#include "tests/support/edfbuilder.h"
#include "tests/support/tempdir.h"

using namespace edftest;
using namespace writertest;

namespace {

// Ten one-second records: signal 0 with 256 samples per record, 2500 of
// them written, and an annotation signal of 30 samples.
void tenrecords(EDFfilehandler &h, const std::string &path)
{
  newfile(h, path, {256, 64}, 30);
  // 2500 samples fill nine records of 256 and 196 samples of a tenth, so appending creates ten
  // records.
  for (int k = 0; k < 2500; ++k) ASSERT_NE(h.appenddata(0, static_cast<std::int16_t>(k - 1250)), 0);
  ASSERT_EQ(h.numofrecords, 10);
}

std::string record0area(const std::string &file, const EDFfilehandler &h)
{
  // signaloffset counts samples, hence the factor 2; 60 bytes are the 30 annotation samples.
  return file.substr(h.headersize + 2 * h.signaloffset[h.annotsignal], 60);
}

const std::string kTimekeeping0 = std::string("+0.00\x14\x14", 7) + '\0';

}  // namespace

TEST(WriterFinish, ClosingAddsTheTotalTimeAndWritesTheRecordCount)
{
  TempDir dir;
  const std::string path = dir.file("a.edf");
  EDFfilehandler h(100);
  tenrecords(h, path);
  // The count field, 8 characters at offset 236, stays at 0 while records are appended; closing
  // fills it in.
  EXPECT_EQ(ondisk(h).substr(236, 8), "0       ");
  h.closefile();
  const std::string b = readfile(path);
  EXPECT_EQ(b.substr(236, 8), "10      ");
  // 2500 / 256 is 9.765625, written with three decimals as 9.766.
  EXPECT_EQ(record0area(b, h), padded(kTimekeeping0 + "+0.000\x14[Total time]+9.766\x14", 60));
  EXPECT_EQ(b.size(), static_cast<std::size_t>(h.headersize + 10 * 2 * h.recordsize));
  EXPECT_EQ(h.file, nullptr);

  // Read back: the reader takes the length from the annotation.
  EDFfilehandler r(10000);
  ASSERT_EQ(r.openfile(path.c_str()), 1);
  EXPECT_EQ(r.numofrecords, 10);
  // Ten full records would give 2560 samples. The annotated time brings this back to 2500, as
  // 9.766 * 256 is about 2500.1.
  EXPECT_EQ(r.numofsamples[0], 2500);
  EXPECT_FLOAT_EQ(r.totaltime(0), 2500.0f / 256.0f);
  EXPECT_EQ(std::string(r.patientid), "P");
  EXPECT_EQ(std::string(r.startdate), "01.02.03");
  // The last 60 places of the tenth record were never written and read as 0.
  for (int k = 0; k < 2560; ++k) ASSERT_EQ(r.getdata(0, k), k < 2500 ? k - 1250 : 0) << k;
  std::string text, onset;
  ASSERT_EQ(r.getannotation(0, 1, text, &onset, -1), 1);
  EXPECT_EQ(text, "[Total time]+9.766");
  EXPECT_EQ(onset, "+0.000");
}

TEST(WriterFinish, TotalTimeUsesAPointUnderACommaLocale)
{
  NumericLocale comma("de_DE.UTF-8");
  ASSERT_TRUE(comma.ok()) << "de_DE.UTF-8 must be installed (scripts/setup.sh)";
  TempDir dir;
  const std::string path = dir.file("a.edf");
  EDFfilehandler h(100);
  tenrecords(h, path);
  h.closefile();
  EXPECT_EQ(record0area(readfile(path), h),
            padded(kTimekeeping0 + "+0.000\x14[Total time]+9.766\x14", 60));
}

TEST(WriterFinish, ExistingTotalTimeIsKeptAsItStands)
{
  // The first value contradicts the real length of 9.766 and the second is no number, yet both
  // count as present. Adding "Other" first makes the search go beyond the first annotation.
  for (const char *present : {"[Total time]+5.000", "[Total time]x"}) {
    TempDir dir;
    const std::string path = dir.file("a.edf");
    EDFfilehandler h(100);
    tenrecords(h, path);
    ASSERT_EQ(h.addannotation(0.5f, "Other", -1), 1);
    ASSERT_EQ(h.addannotation(0.0f, present, -1), 1);
    const std::string area = record0area(ondisk(h), h);
    h.closefile();
    EXPECT_EQ(record0area(readfile(path), h), area) << present;
  }
}

TEST(WriterFinish, ClosingTwiceAddsOneTotalTime)
{
  TempDir dir;
  const std::string path = dir.file("a.edf");
  {
    EDFfilehandler h(100);
    tenrecords(h, path);
    h.closefile();
  }
  const std::string once = readfile(path);
  EDFfilehandler h(100);
  ASSERT_EQ(h.openfile(path.c_str()), 1);
  ASSERT_TRUE(h.iswritable());
  // Ten records have room for 640 samples of signal 1. The count is still 10 after closing, so
  // this sample went into existing space and not into an eleventh record.
  ASSERT_EQ(h.appenddata(1, 3), 1);  // after the last sample of signal 1
  h.closefile();
  const std::string twice = readfile(path);
  EXPECT_EQ(record0area(twice, h), record0area(once, h));
  EXPECT_EQ(twice.substr(236, 8), "10      ");
}

// Each case takes away one condition for the total time and keeps the other two.
TEST(WriterFinish, WithoutTotalTimeOrRecordsOnlyTheHeaderIsRewritten)
{
  struct Case {
    const char *name;
    bool usetotaltime;
    int records;
    int annotspr;
  };
  for (const Case &c : {Case{"UsetotaltimeCleared", false, 3, 30}, Case{"NoRecords", true, 0, 30},
                        Case{"NoAnnotationSignal", true, 3, 0}}) {
    TempDir dir;
    const std::string path = dir.file("a.edf");
    EDFfilehandler h(100);
    newfile(h, path, {4}, c.annotspr);
    for (int r = 0; r < c.records; ++r) h.addemptyrecord();
    h.usetotaltime = c.usetotaltime;
    // These copies change only the members in memory; the file gets the new values when it is
    // closed.
    std::strcpy(h.patientid, "New patient");
    std::strcpy(h.recordid, "New recording");
    std::strcpy(h.startdate, "09.09.99");
    std::strcpy(h.starttime, "23.59.59");
    const std::string before = ondisk(h);
    h.closefile();
    const std::string after = readfile(path);
    ASSERT_EQ(after.size(), before.size()) << c.name;
    // The 176 bytes from offset 8 are two fields of 80, then date and time with 8 each.
    EXPECT_EQ(after.substr(8, 176), field("New patient", 80) + field("New recording", 80)
                                        + "09.09.9923.59.59")
        << c.name;
    EXPECT_EQ(after.substr(236, 8), field(std::to_string(c.records), 8)) << c.name;
    EXPECT_EQ(after.find("[Total time]"), std::string::npos) << c.name;
    // Outside those fields and the record count at 236 to 243, the header and all data must be
    // unchanged.
    EXPECT_EQ(after.substr(184, 52), before.substr(184, 52)) << c.name;
    EXPECT_EQ(after.substr(244), before.substr(244)) << c.name;
  }
}

TEST(WriterFinish, ReadonlyHandlerWritesNothingOnClosing)
{
  TempDir dir;
  const std::string path = dir.file("a.edf");
  EDFfilehandler h(100);
  tenrecords(h, path);
  // The flag is set only after the records are written, so closing has both a record count and a
  // changed patient field that it must not store.
  h.readonly = true;
  std::strcpy(h.patientid, "changed");
  const std::string before = ondisk(h);
  h.closefile();
  EXPECT_EQ(readfile(path), before);
  EXPECT_EQ(before.substr(236, 8), "0       ");
}
