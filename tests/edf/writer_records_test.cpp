/*
 * Exercises writing samples with appenddata(), putdata() and addemptyrecord(), on files made by
 * newfile() and on files reopened with openfile(). In these tests a sample write returns 1 when
 * its record exists, 2 when it had to append records and 0 when it is refused. A new record is
 * zero-filled and, if there is an annotation signal, its area starts with the record's start time.
 * Results are checked along three paths that must agree: the handler's counters, reads through its
 * cache, and the raw bytes that ondisk() or readfile() returns.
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

}  // namespace

TEST(WriterRecords, FirstAppendAddsRecordZeroWithItsTimekeepingTal)
{
  TempDir dir;
  EDFfilehandler h(100);
  newfile(h, dir.file("a.edf"), {4, 2}, 8);
  EXPECT_EQ(h.appenddata(0, 7), 2);
  EXPECT_EQ(h.numofrecords, 1);
  const std::string b = ondisk(h);
  ASSERT_EQ(b.size(), static_cast<std::size_t>(h.headersize + 2 * h.recordsize));
  EXPECT_EQ(b.substr(h.headersize, 2), sample16(7));
  EXPECT_EQ(b.substr(h.headersize + 2, 2 * 5), std::string(10, '\0'));
  EXPECT_EQ(b.substr(areaoffset(h, 0), 16), padded("+0.00\x14\x14", 16));
  EXPECT_EQ(h.appenddata(0, -2), 1);
  EXPECT_EQ(h.appenddata(1, 300), 1);
  EXPECT_EQ(bytesat(h, h.headersize + 2, 2), sample16(-2));
  // Signal 1 follows the 4 samples of signal 0, so its first sample is 2 * 4 = 8 bytes into the
  // record.
  EXPECT_EQ(bytesat(h, h.headersize + 8, 2), sample16(300));
  EXPECT_EQ(h.numofsamples[0], 2);
  EXPECT_EQ(h.numofsamples[1], 1);
}

TEST(WriterRecords, PutdataPastTheEndAppendsRecordsWithTheirStartTimes)
{
  TempDir dir;
  EDFfilehandler h(100);
  const int spr = 4;
  newfile(h, dir.file("a.edf"), {spr}, 6, 2.0f);
  ASSERT_EQ(h.putdata(0, 0, 1), 2);
  // Index 12 at 4 samples per record is in record 3. Just record 0 exists, so records 1, 2 and 3
  // are appended in one call, each starting 2 seconds after the one before.
  ASSERT_EQ(h.putdata(0, 3 * spr, -1), 2);
  EXPECT_EQ(h.numofrecords, 4);
  EXPECT_EQ(h.putdata(0, 3 * spr + 1, 5), 1);
  const char *starts[] = {"+0.00", "+2.00", "+4.00", "+6.00"};
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(bytesat(h, areaoffset(h, r), 12), padded(std::string(starts[r]) + "\x14\x14", 12));
    std::string text, onset;
    EXPECT_EQ(h.getannotation(r, 0, text, &onset, -1), 1);
    EXPECT_EQ(onset, starts[r]);
    EXPECT_EQ(text, "");
  }
  EXPECT_EQ(bytesat(h, h.headersize + 2 * 3 * h.recordsize, 4), sample16(-1) + sample16(5));
  EXPECT_EQ(ondisk(h).size(), static_cast<std::size_t>(h.headersize + 2 * 4 * h.recordsize));
}

TEST(WriterRecords, NumofsamplesCountsUpToTheHighestSampleWritten)
{
  TempDir dir;
  EDFfilehandler h(100);
  newfile(h, dir.file("a.edf"), {10}, 0);
  ASSERT_EQ(h.putdata(0, 99, 1), 2);
  // A lower index written later must not pull the count back from 100; appenddata() then continues
  // at index 100, not in the gap left before 99.
  ASSERT_EQ(h.putdata(0, 10, 1), 1);
  EXPECT_EQ(h.numofsamples[0], 100);
  EXPECT_EQ(h.numofrecords, 10);
  ASSERT_EQ(h.appenddata(0, 42), 2);
  EXPECT_EQ(h.numofsamples[0], 101);
  EXPECT_EQ(h.getdata(0, 100), 42);
}

// The cache is one copy of the file for every reader; a write inside its
// window must show there, wherever the window stands.
TEST(WriterRecords, CacheStaysACopyOfTheFileAcrossWritesAndMisses)
{
  TempDir dir;
  EDFfilehandler h(16);  // 32 bytes: a little over one record of 12 samples
  newfile(h, dir.file("a.edf"), {8}, 2);
  for (int k = 0; k < 40; ++k) ASSERT_NE(h.appenddata(0, static_cast<std::int16_t>(k * 3)), 0);
  for (int k = 0; k < 40; ++k) ASSERT_EQ(h.getdata(0, k), k * 3) << k;
  EXPECT_EQ(h.getdata(0, 33), 99);  // the window now starts in record 4
  // Sample 34 is in the window just loaded, so the write has to reach both cache and file. Reading
  // sample 2 moves the window away; the second read of 34 then has to fetch -7 from the file.
  ASSERT_EQ(h.putdata(0, 34, -7), 1);
  ASSERT_EQ(h.putdata(0, 2, -9), 1);  // outside the window
  EXPECT_EQ(h.getdata(0, 34), -7);
  EXPECT_EQ(h.getdata(0, 2), -9);
  EXPECT_EQ(h.getdata(0, 34), -7);
  // A record appended while the window covers the end of the file.
  EXPECT_EQ(h.getdata(0, 39), 117);
  // Sample 41 is the second one of record 5, so the append leaves sample 40 zero. A window that
  // reached the old end of the file must not hide the new record.
  ASSERT_EQ(h.putdata(0, 41, 11), 2);
  EXPECT_EQ(h.getdata(0, 40), 0);
  EXPECT_EQ(h.getdata(0, 41), 11);
  h.readannotbuffer(5);
  EXPECT_EQ(std::string(h.annotbuf.begin(), h.annotbuf.end()), "+5.0");
  const std::string b = ondisk(h);
  EXPECT_EQ(b.substr(h.headersize + 2 * (4 * h.recordsize + 2), 2), sample16(-7));
}

// Samples appended one by one reach the file in place, while reads move
// the cache window onto the record being filled and away again, and the
// file grows past what the writer holds back before handing it over.
TEST(WriterRecords, AppendedSamplesLandInPlaceWhateverIsReadBetween)
{
  TempDir dir;
  const std::string path = dir.file("a.edf");
  const std::vector<int> sprs = {1000, 7, 1};
  // The value follows from signal and index alone, so the final pass can recompute it without a
  // stored copy. Sample 0 of signal 1 is 7000 - 32768 = -25768.
  auto value = [](int s, std::int64_t k) { return static_cast<std::int16_t>((k * 31 + s * 7000) % 65536 - 32768); };
  const int records = 300;  // about 600 kB
  {
    EDFfilehandler h(100);
    newfile(h, path, sprs, 20);
    for (int r = 0; r < records; ++r)
      for (int s = 0; s < 3; ++s)
        for (int k = 0; k < sprs[s]; ++k) {
          const std::int64_t index = static_cast<std::int64_t>(r) * sprs[s] + k;
          ASSERT_NE(h.appenddata(s, value(s, index)), 0);
          // Now and then a read right behind the writing, which puts the
          // cache window over the rest of the record, or one far back.
          if (index % 997 == 3) {
            ASSERT_EQ(h.getdata(s, index), value(s, index)) << s << " " << index;
          }
          if (index % 1409 == 5) {
            ASSERT_EQ(h.getdata(0, index / 3), value(0, index / 3));
          }
          // Asking how far the file reaches hands it everything written.
          if (index % 1201 == 7) {
            // The first sample of record r appends the whole record, so signal 1 already reaches
            // (r + 1) * 7 samples before its own turn comes.
            ASSERT_EQ(h.samplesinfile(1), (r + 1) * 7);
          }
          if (k == sprs[s] - 1 && r % 50 == 49) {
            ASSERT_EQ(h.getdata(s, index), value(s, index));
          }
        }
    EXPECT_EQ(h.numofsamples[0], 1000 * records);
    h.closefile();
  }
  EDFfilehandler r(10000);
  ASSERT_EQ(r.openfile(path.c_str()), 1);
  EXPECT_EQ(edftest::readfile(path).size(),
            static_cast<std::size_t>(r.headersize + records * 2 * (1000 + 7 + 1 + 20)));
  for (int s = 0; s < 3; ++s)
    for (std::int64_t k = 0; k < static_cast<std::int64_t>(records) * sprs[s]; ++k)
      ASSERT_EQ(r.getdata(s, k), value(s, k)) << s << " " << k;
  std::string text, onset;
  ASSERT_EQ(r.getannotation(records - 1, 0, text, &onset, -1), 1);
  EXPECT_EQ(onset, "+" + std::to_string(records - 1) + ".00");
}

struct Refusal {
  // Becomes the last part of the test's name, where googletest allows letters, digits and
  // underscores, and must differ between cases.
  const char *name;
  int signal;
  std::int64_t index;
};

class WriterRefusedSample : public ::testing::TestWithParam<Refusal> {};

TEST_P(WriterRefusedSample, ReturnsZeroAndLeavesTheFile)
{
  TempDir dir;
  EDFfilehandler h(100);
  // Signal 1 has no samples and the annotation signal is number 2, so 3 is the first index past
  // the end. One existing record lets the comparison show both a changed sample and an appended
  // record.
  newfile(h, dir.file("a.edf"), {4, 0}, 4);
  ASSERT_EQ(h.appenddata(0, 1), 2);
  const std::string before = ondisk(h);
  EXPECT_EQ(h.putdata(GetParam().signal, GetParam().index, 9), 0);
  EXPECT_EQ(ondisk(h), before);
  EXPECT_EQ(h.numofrecords, 1);
}

// The extreme indexes test the range check at its ends: INT64_MIN cannot be negated, and INT64_MAX
// at 4 samples per record would ask for about 2.3e18 records.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriterRefusedSample,
    ::testing::Values(Refusal{"NegativeIndex", 0, -1}, Refusal{"VeryNegativeIndex", 0, INT64_MIN},
                      Refusal{"NegativeSignal", -1, 0}, Refusal{"SignalPastNs", 3, 0},
                      Refusal{"SignalWithoutSamples", 1, 0},
                      Refusal{"IndexPastAnyFile", 0, INT64_MAX}),
    [](const ::testing::TestParamInfo<Refusal> &info) { return info.param.name; });

// Until every signal is added the layout of a record is not known.
TEST(WriterRecords, SamplesBeforeAllSignalsAreAddedAreRefused)
{
  TempDir dir;
  EDFfilehandler h(100);
  ASSERT_EQ(h.opennewfile(dir.file("a.edf").c_str(), "", "", "x", "y", 1.0f, 2), 1);
  ASSERT_EQ(h.addsignaldata("A", "", "", 0, 1, 0, 1, "", 4), 1);
  EXPECT_EQ(h.appenddata(0, 1), 0);
  // The call's result isn't checked here, so the record count and the file size, 256 * 3 = 768,
  // show that nothing was appended.
  h.addemptyrecord();
  EXPECT_EQ(h.numofrecords, 0);
  EXPECT_EQ(ondisk(h).size(), 768u);
  EXPECT_EQ(h.appenddata(5, 1), 0);
}

TEST(WriterRecords, AddemptyrecordAppendsZerosAndTheTimekeepingTal)
{
  TempDir dir;
  EDFfilehandler h(100);
  newfile(h, dir.file("a.edf"), {3}, 2, 0.5f);
  h.addemptyrecord();
  h.addemptyrecord();
  h.addemptyrecord();
  EXPECT_EQ(h.numofrecords, 3);
  const std::string b = ondisk(h);
  ASSERT_EQ(b.size(), static_cast<std::size_t>(h.headersize + 3 * 2 * 5));
  // An area of 4 bytes takes the first 4 bytes of the TAL.
  EXPECT_EQ(b.substr(h.headersize, 10), std::string(6, '\0') + "+0.0");
  // A record is 3 + 2 samples, 10 bytes, so record 2 starts at byte 20 of the data; its start time
  // is 2 * 0.5 = 1.0 seconds.
  EXPECT_EQ(b.substr(h.headersize + 20, 10), std::string(6, '\0') + "+1.0");
  EXPECT_EQ(h.numofsamples[1], 6);
}

TEST(WriterRecords, TimekeepingTalsUseAPointUnderACommaLocale)
{
  NumericLocale comma("de_DE.UTF-8");
  ASSERT_TRUE(comma.ok()) << "de_DE.UTF-8 must be installed (scripts/setup.sh)";
  TempDir dir;
  EDFfilehandler h(100);
  newfile(h, dir.file("a.edf"), {2}, 8, 0.25f);
  // Sample 6 at 2 per record opens record 3, which starts at 3 * 0.25 = 0.75 seconds.
  ASSERT_EQ(h.putdata(0, 2 * 3, 1), 2);
  EXPECT_EQ(bytesat(h, areaoffset(h, 3), 16), padded("+0.75\x14\x14", 16));
}

TEST(WriterRecords, ReadOnlyStreamRefusesEveryWriteAndCloseWritesNothing)
{
  TempDir dir;
  const std::string path = dir.file("a.edf");
  {
    EDFfilehandler w(100);
    newfile(w, path, {4}, 16);
    ASSERT_EQ(w.putdata(0, 7, 3), 2);
    ASSERT_EQ(w.addannotation(0.5f, "A", -1), 1);
    w.closefile();
  }
  const std::string before = readfile(path);
  EDFfilehandler h(100);
  openreadonly(h, dir, path);
  // The readonly flag is clear although iswritable() is false, so the refusals below cannot rest
  // on the flag.
  EXPECT_FALSE(h.readonly);
  EXPECT_EQ(h.putdata(0, 1, 9), 0);
  EXPECT_EQ(h.putdata(0, 100, 9), 0);
  EXPECT_EQ(h.appenddata(0, 9), 0);
  h.addemptyrecord();
  EXPECT_EQ(h.addannotation(0.5f, "B", -1), 0);
  EXPECT_EQ(h.writeannotbuffer(0), 0);
  EXPECT_EQ(h.delannotation(0, 1), 0);
  EXPECT_EQ(h.delannotation(0, "A"), -1);
  EXPECT_EQ(h.addsignaldata("X", "", "", 0, 1, 0, 1, "", 1), 0);
  EXPECT_EQ(h.addannotsignaldata(4), 0);
  h.writefilestr("overwritten", 11);
  // The changed name stays in memory; closefile() must not carry it into the header.
  std::strcpy(h.patientid, "changed");
  EXPECT_EQ(h.numofrecords, 2);
  EXPECT_EQ(h.numofsamples[0], 8);
  h.closefile();
  EXPECT_EQ(readfile(path), before);
}

TEST(WriterRecords, OpennewfileClosesTheFileHeldWithoutFinishingIt)
{
  TempDir dir;
  EDFfilehandler h(100);
  newfile(h, dir.file("a.edf"), {4}, 16);
  ASSERT_EQ(h.putdata(0, 7, 3), 2);
  // The second newfile() runs without a closefile() before it, so a.edf keeps the record count 0
  // of its creation although two records were written.
  newfile(h, dir.file("b.edf"), {2}, 0);
  const std::string a = readfile(dir.file("a.edf"));
  EXPECT_EQ(a.substr(236, 8), "0       ");
  EXPECT_EQ(a.find("[Total time]"), std::string::npos);
  EXPECT_EQ(h.numofrecords, 0);
  EXPECT_EQ(h.annotsignal, -1);
  EXPECT_EQ(h.appenddata(0, 5), 2);
  EXPECT_EQ(h.getdata(0, 0), 5);
}

// Samples written on a file that openfile() opened for update land where
// the reader finds them.
TEST(WriterRecords, PutdataOnAnOpenedFileWritesInPlaceAndAppends)
{
  TempDir dir;
  const std::string path = dir.file("a.edf");
  EdfFile f;
  f.signalheaders = {SignalHeader{}, SignalHeader{}};
  f.signalheaders[0].spr = "3";
  f.signalheaders[1].spr = "2";
  f.records(2, [](int s, std::int64_t k) { return static_cast<std::int16_t>(s * 100 + k); });
  f.write(path);
  {
    EDFfilehandler h(100);
    ASSERT_EQ(h.openfile(path.c_str()), 1);
    ASSERT_TRUE(h.iswritable());
    EXPECT_EQ(h.putdata(1, 1, -5), 1);
    // The opened file already holds 2 * 3 samples of signal 0, so the append goes to index 6 and
    // needs a new record.
    EXPECT_EQ(h.appenddata(0, 77), 2);
    EXPECT_EQ(h.numofrecords, 3);
    h.closefile();
  }
  EDFfilehandler r(100);
  ASSERT_EQ(r.openfile(path.c_str()), 1);
  EXPECT_EQ(r.numofrecords, 3);
  EXPECT_EQ(r.getdata(1, 0), 100);
  EXPECT_EQ(r.getdata(1, 1), -5);
  EXPECT_EQ(r.getdata(0, 5), 5);
  EXPECT_EQ(r.getdata(0, 6), 77);
  EXPECT_EQ(r.getdata(0, 7), 0);
}
