// The reading side of the file handler on fixtures built byte by byte.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "edf/edffilehandler.h"
#include "tests/edf/opened.h"
#include "tests/support/edfbuilder.h"
#include "tests/support/tempdir.h"

using namespace edftest;
using readertest::Opened;

namespace {

// Sample k of signal s in the default fixtures: distinct per signal and index.
std::int16_t ramp(int s, std::int64_t k) { return static_cast<std::int16_t>(s * 1000 + k % 1000); }

// A record is 256 + 128 = 384 samples or 768 bytes, and the header is 768 bytes too. The default 3
// records give signal 0 768 samples and signal 1 384.
EdfFile twosignals(int records = 3)
{
  EdfFile f;
  SignalHeader a, b;
  a.label = "EEG Fp1";
  a.spr = "256";
  b.label = "EEG Fp2";
  b.spr = "128";
  f.signalheaders = {a, b};
  f.records(records, ramp);
  return f;
}

// The function area returns the annotation bytes of the record it is given. annotspr counts 2-byte
// samples, so the default of 60 leaves 120 bytes for them, and duration is the header field's
// text, which lets a test pass "0".
EdfFile withannotations(const std::function<std::string(int)> &area, int records = 2,
                        int annotspr = 60, const std::string &duration = "1")
{
  EdfFile f;
  f.duration = duration;
  SignalHeader a;
  a.label = "EEG Fpz-Cz";
  a.spr = "256";
  f.signalheaders = {a, annotationsignal(annotspr)};
  f.records(records, ramp, area);
  return f;
}

}  // namespace

TEST(Reading, HeaderFieldsAndSignalLayout)
{
  EdfFile f = twosignals(3);
  f.patient = "  Jane   Doe";  // leading blanks stay, trailing ones go
  f.recording = "Startdate 01-FEB-2003 X";
  f.duration = "0.5";
  Opened o(f);
  ASSERT_EQ(o.result, 1);
  EDFfilehandler &h = o.h;
  EXPECT_STREQ(h.patientid, "  Jane   Doe");
  EXPECT_STREQ(h.recordid, "Startdate 01-FEB-2003 X");
  EXPECT_STREQ(h.startdate, "01.02.03");
  EXPECT_STREQ(h.starttime, "04.05.06");
  EXPECT_EQ(h.headersize, 768);
  EXPECT_EQ(h.numofrecords, 3);
  EXPECT_FLOAT_EQ(h.recordduration, 0.5f);
  EXPECT_EQ(h.numofsignals, 2);
  // Counted in samples, not bytes: 256 + 128. The signal offset below is in samples as well.
  EXPECT_EQ(h.recordsize, 384);
  EXPECT_EQ(h.signaloffset[1], 256);
  EXPECT_EQ(h.numofsamples[0], 768);
  EXPECT_EQ(h.numofsamples[1], 384);
  EXPECT_EQ(h.annotsignal, -1);
  EXPECT_EQ(h.numofgraphsingals(), 2);
  // 3 records of 0.5 seconds, or 384 samples at 128 per half second.
  EXPECT_FLOAT_EQ(h.totaltime(1), 1.5f);

  // Each buffer is the width of its header field, 16, 80, 8 and 80 characters, plus one for the
  // ending zero.
  char label[17], transducer[81], dimension[9], prefilter[81];
  float pmin = 0, pmax = 0;
  int dmin = 0, dmax = 0, spr = 0;
  ASSERT_EQ(h.getsignaldata(1, label, transducer, dimension, &pmin, &pmax, &dmin, &dmax,
                            prefilter, &spr), 1);
  EXPECT_STREQ(label, "EEG Fp2");
  EXPECT_STREQ(transducer, "AgAgCl electrode");
  EXPECT_STREQ(dimension, "uV");
  EXPECT_FLOAT_EQ(pmin, -500);
  EXPECT_FLOAT_EQ(pmax, 500);
  EXPECT_EQ(dmin, -32768);
  EXPECT_EQ(dmax, 32767);
  EXPECT_STREQ(prefilter, "HP:0.1Hz LP:75Hz");
  EXPECT_EQ(spr, 128);

  // An index outside the signals must return 0 before anything is written to the outputs. The null
  // pointers stand for values the caller does not want.
  strcpy(label, "untouched");
  EXPECT_EQ(h.getsignaldata(2, label, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr), 0);
  EXPECT_EQ(h.getsignaldata(-1, label, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr), 0);
  EXPECT_STREQ(label, "untouched");
}

TEST(Reading, SamplesThroughTheCache)
{
  Opened o(twosignals(3));
  ASSERT_EQ(o.result, 1);
  // The indexes lie on both sides of the record boundary at 256 and at the very ends of the
  // signal; those of signal 1 do the same around 128.
  for (std::int64_t k : {0, 1, 255, 256, 700, 767})
    EXPECT_EQ(o.h.getdata(0, k), ramp(0, k)) << k;
  for (std::int64_t k : {0, 127, 128, 383})
    EXPECT_EQ(o.h.getdata(1, k), ramp(1, k)) << k;
  // Past the end of the file, at a negative index, and for a signal that
  // does not exist: 0, never bytes of another signal or of the header.
  EXPECT_EQ(o.h.getdata(0, 768), 0);
  EXPECT_EQ(o.h.getdata(0, 1000000000000LL), 0);
  // Doubling this index to get a byte offset would overflow, so it has to be turned away before
  // that.
  EXPECT_EQ(o.h.getdata(0, INT64_MAX), 0);
  EXPECT_EQ(o.h.getdata(0, -1), 0);
  // Division that rounds toward zero would make this record -1, sample -1, which is position -384
  // + 256 - 1 = -129 and byte 768 - 258 = 510, inside the header.
  EXPECT_EQ(o.h.getdata(1, -129), 0);
  EXPECT_EQ(o.h.getdata(2, 0), 0);
  EXPECT_EQ(o.h.getdata(-1, 0), 0);
}

TEST(Reading, FirstSamplesNeedNoFileAccessAfterOpening)
{
  // 40 records are 15360 samples. The two samples read first sit at positions 0 and 356, while
  // sample 39 * 256 + 5 of signal 0 sits at 14981, which a window of 10000 from the start cannot
  // reach.
  Opened o(twosignals(40));  // larger than the cache's 10000 samples
  ASSERT_EQ(o.result, 1);
  // With the file emptied behind the handler's back, only the cache can
  // still give the first record's samples.
  ASSERT_EQ(truncate(o.path.c_str(), 0), 0);
  EXPECT_EQ(o.h.getdata(0, 0), ramp(0, 0));
  EXPECT_EQ(o.h.getdata(1, 100), ramp(1, 100));
  EXPECT_EQ(o.h.getdata(0, 39 * 256 + 5), 0);  // a miss now reads nothing: zeros
}

TEST(Reading, SamplesAreSignedLittleEndian)
{
  EdfFile f;
  SignalHeader s;
  s.spr = "4";
  f.signalheaders = {s};
  // The first three test the sign and both ends of the range. 0x1234 has two different bytes, so a
  // swapped order would show as 0x3412.
  const std::int16_t values[] = {-1, -32768, 32767, 0x1234};
  // The function indexes the array with k unchecked, which holds because one record of 4 samples
  // asks for k from 0 to 3.
  f.records(1, [&](int, std::int64_t k) { return values[k]; });
  Opened o(f);
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(static_cast<unsigned char>(f.data[0]), 0xFF);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(o.h.getdata(0, k), values[k]);
  EXPECT_EQ(static_cast<unsigned char>(f.data[6]), 0x34);  // low byte first
}

TEST(Reading, HeaderSizeFieldGivesTheDataOffset)
{
  EdfFile f = twosignals(1);
  f.headersize = "800";  // 32 bytes of padding after the header
  f.data = std::string(32, '\x7f') + f.data;
  Opened o(f);
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(o.h.headersize, 800);
  // Counting from byte 768 instead would land in the padding and give 0x7f7f.
  EXPECT_EQ(o.h.getdata(0, 3), ramp(0, 3));
}

TEST(Reading, SignalsWithoutSamplesReadAsZeros)
{
  for (const char *spr : {"0", "-5", "abc"}) {
    EdfFile f;
    SignalHeader empty, real;
    empty.spr = spr;
    real.spr = "10";
    f.signalheaders = {empty, real};
    // The data is put together by hand here, with samples of the second signal alone, so the
    // record count has to be set by hand too.
    f.numrecords = "2";
    for (int r = 0; r < 2; ++r)
      for (int k = 0; k < 10; ++k) f.data += sample16(static_cast<std::int16_t>(100 + r * 10 + k));
    Opened o(f);
    ASSERT_EQ(o.result, 1) << spr;
    EXPECT_EQ(o.h.getdata(0, 0), 0) << spr;
    EXPECT_EQ(o.h.getdata(0, 5), 0) << spr;
    EXPECT_EQ(o.h.numofsamples[0], 0) << spr;
    EXPECT_FLOAT_EQ(o.h.totaltime(0), 0) << spr;
    // A count of zero or fewer takes no room: the next signal starts the record.
    EXPECT_EQ(o.h.getdata(1, 0), 100) << spr;
    // Sample 13 is number 3 of record 1: 100 + 10 + 3. It comes out right only if the empty signal
    // takes no room in later records either.
    EXPECT_EQ(o.h.getdata(1, 13), 113) << spr;
  }
}

// One header field against one file length. A count that is not positive or not a number gives way
// to what the file holds, with a partial record counted as one; a count above that is lowered to
// it, and a smaller one is kept.
struct RecordCountCase {
  const char *name;
  std::string field;
  int written;        // whole records in the file
  int extrabytes;     // bytes of a partial record after them
  std::int64_t expected;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of the struct.
// Without it a failure would print the raw bytes of the case.
void PrintTo(const RecordCountCase &c, std::ostream *os) { *os << c.name; }

class RecordCount : public ::testing::TestWithParam<RecordCountCase> {};

TEST_P(RecordCount, IsWhatTheFileHolds)
{
  const RecordCountCase &c = GetParam();
  EdfFile f = twosignals(c.written);
  // Replaces the count only after the records are built, so the field and the data can disagree.
  f.numrecords = c.field;
  f.data += std::string(c.extrabytes, '\x01');
  Opened o(f);
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(o.h.numofrecords, c.expected);
  // Follows the record count even when the last record is partial: 3 records and 100 bytes give 4
  // * 256 = 1024, more than the file really holds. samplesinfile() gives the smaller number.
  EXPECT_EQ(o.h.numofsamples[0], 256 * c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Reading, RecordCount,
    ::testing::Values(
        RecordCountCase{"Unknown", "-1", 3, 0, 3},
        RecordCountCase{"UnknownWithPartialRecord", "-1", 3, 100, 4},
        RecordCountCase{"ZeroWithRecordsPresent", "0", 2, 0, 2},
        RecordCountCase{"ZeroInEmptyFile", "0", 0, 0, 0},
        RecordCountCase{"FarMoreThanTheFileHolds", "99999999", 3, 0, 3},
        RecordCountCase{"OneMoreThanPresent", "4", 3, 0, 3},
        RecordCountCase{"FewerThanPresentIsKept", "2", 3, 0, 2},
        RecordCountCase{"ExactIsKept", "3", 3, 0, 3},
        RecordCountCase{"CountingThePartialLastRecord", "4", 3, 10, 4},
        RecordCountCase{"NotANumber", "abc", 2, 0, 2}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Reading, LineFeedInsideAFieldDoesNotShiftTheHeader)
{
  EdfFile f = twosignals(2);
  f.patient = "Jane\nDoe";
  Opened o(f);
  ASSERT_EQ(o.result, 1);
  // The text ends with the line feed and "Doe" is dropped, but the fields after it must still be
  // taken from their fixed places, which the next checks show.
  EXPECT_STREQ(o.h.patientid, "Jane\n");
  EXPECT_STREQ(o.h.recordid, "Y");
  EXPECT_EQ(o.h.headersize, 768);
  EXPECT_EQ(o.h.numofrecords, 2);
  EXPECT_EQ(o.h.numofsignals, 2);
}

struct RefusalCase {
  const char *name;
  // Builds the whole file when the test runs, so a case can be cut at any byte, even to nothing.
  std::function<std::string()> bytes;
  EDFopenerror error;
  const char *why;
};

// Has to be in the struct's namespace, as for RecordCountCase.
void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, NamesTheReason)
{
  const RefusalCase &c = GetParam();
  Opened o(c.bytes());
  EXPECT_EQ(o.result, 0);
  // A refused file must not leave a stream open behind it.
  EXPECT_EQ(o.h.file, nullptr);
  EXPECT_EQ(o.h.openerror(), c.error);
  EXPECT_STREQ(o.h.openerrordescription(), c.why);
}

// The header needs 256 bytes, plus 256 for each signal. Cutting at 200 ends inside the fixed part
// and at 700 inside the signal part of 768. The 9999 signals would need 2560000 bytes, while the
// file has 1536.
INSTANTIATE_TEST_SUITE_P(
    Reading, Refusal,
    ::testing::Values(
        RefusalCase{"EmptyFile", [] { return std::string(); }, EDF_OPEN_TOO_SHORT,
                    "The file is too short to hold an EDF header."},
        RefusalCase{"TruncatedFixedHeader", [] { return twosignals(1).header().substr(0, 200); },
                    EDF_OPEN_TOO_SHORT, "The file is too short to hold an EDF header."},
        RefusalCase{"TruncatedSignalHeader", [] { return twosignals(1).header().substr(0, 700); },
                    EDF_OPEN_TOO_SHORT, "The file is too short to hold an EDF header."},
        RefusalCase{"ManySignalsInShortFile",
                    [] { EdfFile f = twosignals(1); f.ns = "9999"; return f.bytes(); },
                    EDF_OPEN_TOO_SHORT, "The file is too short to hold an EDF header."},
        RefusalCase{"NegativeSignalCount",
                    [] { EdfFile f = twosignals(1); f.ns = "-1"; return f.bytes(); },
                    EDF_OPEN_NEGATIVE_SIGNALS, "The header gives a negative number of signals."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Reading, OddHeadersStillOpen)
{
  {
    EdfFile f;  // no signals at all
    Opened o(f);
    ASSERT_EQ(o.result, 1);
    EXPECT_EQ(o.h.numofsignals, 0);
    EXPECT_EQ(o.h.numofgraphsingals(), 0);
    EXPECT_EQ(o.h.getdata(0, 0), 0);
    // There is no signal 0 here; the call must give 0 and not look up an entry that does not
    // exist.
    EXPECT_FLOAT_EQ(o.h.totaltime(0), 0);
  }
  {
    EdfFile f = twosignals(2);
    // Records of no length give a total time of 0, although the two records hold samples.
    f.duration = "0";
    Opened o(f);
    ASSERT_EQ(o.result, 1);
    EXPECT_FLOAT_EQ(o.h.totaltime(0), 0);
  }
  {
    EdfFile f = twosignals(2);
    f.duration = "nan";
    f.signalheaders[0].physmin = "inf";
    // Puts sample 0 at byte -7, while the other two fields are no finite numbers. None of the
    // three is a reason to refuse the file.
    f.headersize = "-7";
    Opened o(f);
    ASSERT_EQ(o.result, 1);
    EXPECT_EQ(o.h.getdata(0, 0), 0);  // before the start of the file
  }
}

TEST(Reading, RecordsBeyondTwoGigasamples)
{
  // 22 signals of 99999999 samples per record: a record of 2.2e9 samples.
  EdfFile f;
  for (int i = 0; i < 22; ++i) {
    SignalHeader s;
    // Fills all 8 characters of the field, so no larger count can be written there.
    s.spr = "99999999";
    f.signalheaders.push_back(s);
  }
  f.numrecords = "1";
  // 64 bytes are the first 32 samples of signal 0. That is a small part of one record, and the
  // count of 1 still stands.
  f.data = std::string(64, '\x05');
  Opened o(f);
  ASSERT_EQ(o.result, 1);
  // 2199999978 is above 2147483647, the largest 32-bit int, so sizes and positions in samples need
  // 64 bits, and byte offsets twice that room. The suffix LL makes the test itself multiply in 64
  // bits.
  EXPECT_EQ(o.h.recordsize, 22LL * 99999999);
  EXPECT_EQ(o.h.signaloffset[21], 21LL * 99999999);
  EXPECT_EQ(o.h.numofrecords, 1);
  EXPECT_EQ(o.h.getdata(0, 3), 0x0505);
  // The last sample of the record, at position 2199999977. An offset that wrapped around could
  // fall back onto the 64 real bytes and give 0x0505 instead of 0.
  EXPECT_EQ(o.h.getdata(21, 99999998), 0);
  EXPECT_EQ(o.h.getdata(21, 5LL * 99999999), 0);
}

TEST(Reading, DecimalFieldsAcceptPointAndCommaInEveryLocale)
{
  for (const char *locale : {"C", "de_DE.UTF-8"}) {
    // Holds the numeric locale for one round of the loop. Under the German one strtod() takes the
    // comma as decimal sign and stops at a point, and under "C" it is the other way round, so
    // plain strtod() would fail half of these cases.
    NumericLocale guard(locale);
    ASSERT_TRUE(guard.ok()) << locale << " is not installed";
    for (const char *duration : {"0.5", "0,5"}) {
      EdfFile f = twosignals(1);
      f.duration = duration;
      // The two signals use different signs in the same header, so one file has to be read with
      // both.
      f.signalheaders[0].physmin = "-500.5";
      f.signalheaders[1].physmin = "-500,5";
      Opened o(f);
      ASSERT_EQ(o.result, 1);
      EXPECT_FLOAT_EQ(o.h.recordduration, 0.5f) << locale << " " << duration;
      float pmin0 = 0, pmin1 = 0;
      o.h.getsignaldata(0, nullptr, nullptr, nullptr, &pmin0, nullptr, nullptr, nullptr, nullptr, nullptr);
      o.h.getsignaldata(1, nullptr, nullptr, nullptr, &pmin1, nullptr, nullptr, nullptr, nullptr, nullptr);
      EXPECT_FLOAT_EQ(pmin0, -500.5f) << locale;
      EXPECT_FLOAT_EQ(pmin1, -500.5f) << locale;
    }
  }
}

TEST(Reading, AnnotationSignalIsOnlyTheExactLastLabel)
{
  struct Case {
    std::vector<std::string> labels;
    // Expected index of the annotation signal, or -1 for none.
    int annot;
  };
  // Blanks after the label are the field's padding and do not count, but a leading blank, another
  // case of the letters or a place before the last signal makes it an ordinary signal.
  const Case cases[] = {
      {{"EEG", "EDF Annotations"}, 1},
      {{"EEG", "EDF Annotations "}, 1},
      {{"EEG", "EDF annotations"}, -1},
      {{"EDF Annotations", "EEG"}, -1},
      {{" EDF Annotations"}, -1},
  };
  for (const Case &c : cases) {
    EdfFile f;
    for (const std::string &l : c.labels) {
      SignalHeader s;
      s.label = l;
      s.spr = "8";
      f.signalheaders.push_back(s);
    }
    f.records(1, nullptr);
    Opened o(f);
    ASSERT_EQ(o.result, 1);
    EXPECT_EQ(o.h.annotsignal, c.annot) << c.labels.back();
    // The annotation signal is left out of this count; without one, each signal counts.
    EXPECT_EQ(o.h.numofgraphsingals(), c.annot == -1 ? static_cast<int>(c.labels.size())
                                                     : static_cast<int>(c.labels.size()) - 1);
  }
}

// Files this program wrote before it wrote standard EDF+: the reserved
// field blank and the annotation signal's ranges 0..1.
TEST(Reading, FilesWrittenTheOldWayKeepTheirAnnotations)
{
  EdfFile f;
  SignalHeader eeg, annot = annotationsignal(30);
  eeg.spr = "4";
  annot.physmin = "0.000000";
  annot.physmax = "1.000000";
  annot.digmin = "0";
  annot.digmax = "1";
  f.signalheaders = {eeg, annot};
  // 3 records of 4 samples are 12, but the total time of 2.5 seconds at 4 samples a second leaves
  // 10.
  f.records(3, ramp, [](int r) {
    std::string area = timekeeping("+" + std::to_string(r) + ".00");
    if (r == 0) area += tal("+0.000", {"[Total time]+2.500"});
    if (r == 1) area += tal("+1.500", {"Eyes closed"});
    return area;
  });
  // Makes sure the fixture really has the blank field, so the annotations must be found by the
  // label alone.
  ASSERT_EQ(f.reserved, "");
  Opened o(f);
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(o.h.annotsignal, 1);
  EXPECT_EQ(o.h.numofsamples[0], 10);
  std::string text, onset;
  ASSERT_EQ(o.h.getannotation(1, 1, text, &onset, -1), 1);
  EXPECT_EQ(text, "Eyes closed");
  EXPECT_EQ(onset, "+1.500");
}

TEST(Reading, AnnotationSignalBeyondIndex127)
{
  EdfFile f;
  // 200 ordinary signals put the annotation signal at index 200, which a signed 8-bit number could
  // not hold.
  for (int i = 0; i < 200; ++i) {
    SignalHeader s;
    s.label = "S" + std::to_string(i);
    s.spr = "1";
    f.signalheaders.push_back(s);
  }
  f.signalheaders.push_back(annotationsignal(20));
  f.records(2, nullptr, [](int r) {
    return timekeeping("+" + std::to_string(r)) + tal("+0.5", {"Spike"});
  });
  Opened o(f);
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(o.h.annotsignal, 200);
  EXPECT_EQ(o.h.numofgraphsingals(), 200);
  std::string text, onset;
  EXPECT_EQ(o.h.getannotation(1, 1, text, &onset, -1), 1);
  EXPECT_EQ(text, "Spike");
  EXPECT_EQ(onset, "+0.5");
}

TEST(Annotations, NumberingOnsetsAndTexts)
{
  // Number 0 of a record is its timekeeping TAL, with an empty text; events start at 1. A duration
  // is added to the onset after a comma, and several texts of one TAL are joined into one
  // annotation, so "A" and "B" are number 2 as "AB".
  Opened o(withannotations(
      [](int r) {
        if (r == 0)
          return timekeeping("+0") + tal("+12.5", {"Eyes closed"}, "3") + tal("+13", {"A", "B"})
                 + tal("+14", {"Caf\xc3\xa9 \xe2\x82\xac"});
        return timekeeping("+1");
      },
      2, 60));
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(o.h.annotsignal, 1);
  std::string text, onset;
  ASSERT_EQ(o.h.getannotation(0, 0, text, &onset, -1), 1);
  EXPECT_EQ(text, "");
  EXPECT_EQ(onset, "+0");
  ASSERT_EQ(o.h.getannotation(0, 1, text, &onset, -1), 1);
  EXPECT_EQ(text, "Eyes closed");
  EXPECT_EQ(onset, "+12.5,3");
  ASSERT_EQ(o.h.getannotation(0, 2, text, &onset, -1), 1);
  EXPECT_EQ(text, "AB");
  ASSERT_EQ(o.h.getannotation(0, 3, text, nullptr, -1), 1);
  EXPECT_EQ(text, "Caf\xc3\xa9 \xe2\x82\xac");
  EXPECT_EQ(o.h.getannotation(0, 4, text, &onset, -1), 0);
  // A number past the last annotation also empties both outputs, so the text of the call before
  // cannot be taken for a result.
  EXPECT_EQ(text, "");
  EXPECT_EQ(onset, "");
  EXPECT_EQ(o.h.getannotation(1, 1, text, &onset, -1), 0);
  // Records past the end of the file read as zeros: nothing there.
  EXPECT_EQ(o.h.getannotation(5, 0, text, &onset, -1), 0);
  EXPECT_EQ(o.h.getannotation(-1, 0, text, &onset, -1), 0);
  EXPECT_EQ(o.h.readannotbuffer(0), 1);
  // The whole area, 2 bytes for each of the 60 samples, and not just the part filled with TALs.
  EXPECT_EQ(o.h.annotbuf.size(), 120u);
  EXPECT_EQ(o.h.annotbuf[0], '+');
}

TEST(Annotations, FilterBySignalLabel)
{
  // The last argument of getannotation() picks a signal. An annotation is for signal 0, "EEG
  // Fpz-Cz", if its braces hold the full label, just "EEG", or nothing; text without braces or
  // with braces in the wrong order is not.
  Opened o(withannotations([](int) {
    return timekeeping("+0") + tal("+1", {"{EEG Fpz-Cz}spike"}) + tal("+2", {"plain"})
           + tal("+3", {"{EEG}wave"}) + tal("+4", {"{ECG}beat"}) + tal("+5", {"{}all"})
           + tal("+6", {"}x{EEG"});
  }, 1, 100));
  ASSERT_EQ(o.result, 1);
  std::string text, onset;
  const char *expected[] = {"spike", "wave", "all"};
  const char *onsets[] = {"+1", "+3", "+5"};
  // With a signal given, only its annotations are numbered, from 0 and without the timekeeping
  // TAL: "wave" is number 1 although it is the third event. The braces are taken off the text.
  for (int n = 0; n < 3; ++n) {
    ASSERT_EQ(o.h.getannotation(0, n, text, &onset, 0), 1) << n;
    EXPECT_EQ(text, expected[n]);
    EXPECT_EQ(onset, onsets[n]);
  }
  EXPECT_EQ(o.h.getannotation(0, 3, text, &onset, 0), 0);
  // No such signal: nothing belongs to it.
  EXPECT_EQ(o.h.getannotation(0, 0, text, &onset, 7), 0);
}

TEST(Annotations, AreaWithoutEndingZeroOrWithoutTals)
{
  {
    // Completely filled: one TAL of exactly the area's 40 bytes, no zero after it.
    Opened o(withannotations([](int) {
      // 3 bytes of onset, 36 of text and 1 separator fill all 40 bytes. With no zero to end it,
      // the TAL does not count as an annotation, and the search has to stop at the end of the
      // area.
      return "+0\x14" + std::string(36, 'x') + "\x14";
    }, 1, 20));
    ASSERT_EQ(o.result, 1);
    std::string text, onset;
    EXPECT_EQ(o.h.getannotation(0, 0, text, &onset, -1), 0);
    EXPECT_EQ(o.h.getannotation(0, 1, text, &onset, -1), 0);
    EXPECT_EQ(text, "");
  }
  {
    // The length of 6 is needed because the text starts with a zero byte, which would otherwise
    // end the string at once. An area that starts with a zero has no first TAL, even with a
    // well-formed one right behind.
    Opened o(withannotations([](int) { return std::string("\0+0\x14\x14", 6); }, 1, 20));
    std::string text;
    EXPECT_EQ(o.h.getannotation(0, 0, text, nullptr, -1), 0);
  }
}

TEST(Annotations, NeverWriteBeyondTheCallersBuffers)
{
  const std::string longtext(2000, 'q');
  Opened o(withannotations([&](int) { return timekeeping("+0") + tal("+1.25", {longtext}); }, 1,
                           1100));
  ASSERT_EQ(o.result, 1);
  // Both arrays are larger than the sizes passed below, so a write past the stated size hits a '#'
  // in the test's own memory and can be seen.
  char text[32], onset[4];
  std::memset(text, '#', sizeof text);
  std::memset(onset, '#', sizeof onset);
  // The sizes include the ending zero: 16 leaves 15 characters of text, and 3 leaves "+1" of
  // "+1.25". A cut text still counts as found.
  ASSERT_EQ(o.h.getannotation(0, 1, text, 16, onset, 3, -1), 1);
  EXPECT_EQ(std::string(text), std::string(15, 'q'));
  EXPECT_EQ(text[16], '#');
  EXPECT_STREQ(onset, "+1");
  EXPECT_EQ(onset[3], '#');
  std::string whole;
  // The form that takes a string has no size limit and gives all 2000 characters.
  ASSERT_EQ(o.h.getannotation(0, 1, whole, nullptr, -1), 1);
  EXPECT_EQ(whole, longtext);

  char description[40];
  std::memset(description, '#', sizeof description);
  o.h.getdescriptionstr(description, 32);
  // The description is longer than the 31 characters that fit, so it is cut and still ended with a
  // zero.
  EXPECT_EQ(std::strlen(description), 31u);
  EXPECT_EQ(description[32], '#');
}

TEST(Annotations, WithoutAnnotationSignalOutputsAreUntouched)
{
  Opened o(twosignals(1));
  char text[8] = "keep", onset[8] = "keep";
  // Unlike a number past the last annotation, which empties the outputs, a file with no annotation
  // signal leaves them as they were.
  EXPECT_EQ(o.h.getannotation(0, 0, text, sizeof text, onset, sizeof onset, -1), 0);
  EXPECT_STREQ(text, "keep");
  EXPECT_STREQ(onset, "keep");
  EXPECT_EQ(o.h.readannotbuffer(0), 0);
}

TEST(Annotations, ZeroOrUnknownRecordsOpenAtOnce)
{
  for (const char *count : {"0", "-1", "99999999"}) {
    // An area would be 100000000 bytes and the file holds no record at all. The count has to be
    // checked against the file's length first, or the open would go through areas that are not
    // there.
    EdfFile f = withannotations(nullptr, 0, 50000000);
    f.numrecords = count;
    Opened o(f);
    ASSERT_EQ(o.result, 1) << count;
    EXPECT_EQ(o.h.numofrecords, 0) << count;
    std::string text;
    EXPECT_EQ(o.h.getannotation(0, 1, text, nullptr, -1), 0);
  }
}

TEST(TotalTime, CorrectsTheSampleCounts)
{
  for (const char *value : {"+12.500", "+12,500"}) {
    EdfFile f = withannotations([&](int r) {
      return r == 0 ? timekeeping("+0") + tal("+0.000", {std::string("[Total time]") + value})
                    : timekeeping("+" + std::to_string(r));
    }, 13, 60);
    Opened o(f);
    ASSERT_EQ(o.result, 1);
    // 12.5 seconds at 256 samples a second, less than the 13 * 256 = 3328 that the records have
    // room for. The decimal comma has to give the same.
    EXPECT_EQ(o.h.numofsamples[0], 3200) << value;
    EXPECT_FLOAT_EQ(o.h.totaltime(0), 12.5f);
    EXPECT_EQ(o.h.numofsamples[1], 60 * 13);  // the annotation signal keeps its count
  }
}

TEST(TotalTime, LastOfRecordZeroWinsAndBadValuesAreIgnored)
{
  // Returns the fixture by pointer, since it owns both the temporary directory and the open
  // handler; they last as long as the result is held.
  auto open = [](const std::vector<std::string> &texts, const std::string &duration = "1") {
    auto f = std::make_unique<Opened>(withannotations([&](int r) {
      std::string area = timekeeping("+" + std::to_string(r));
      if (r == 0)
        for (const std::string &t : texts) area += tal("+0", {t});
      return area;
    }, 4, 100, duration));
    return f;
  };
  // The uncorrected count is 4 * 256 = 1024, and 2 seconds give 512. A result of 256 would mean
  // that the first entry had won.
  EXPECT_EQ(open({"[Total time]+1.000", "[Total time]+2.000"})->h.numofsamples[0], 512);
  EXPECT_EQ(open({"[Total time]+2.000", "other"})->h.numofsamples[0], 512);
  EXPECT_EQ(open({"[Total time]-5"})->h.numofsamples[0], 1024);
  EXPECT_EQ(open({"[Total time]nan"})->h.numofsamples[0], 1024);
  EXPECT_EQ(open({"[Total time]1e30"})->h.numofsamples[0], 1024);
  // With records of no length, seconds cannot be turned into samples, so the count stays.
  EXPECT_EQ(open({"[Total time]+2"}, "0")->h.numofsamples[0], 1024);

  EDFfilehandler off(10000);
  // Has to be set before the open, which is where the correction is made.
  off.usetotaltime = false;
  // Kept in a variable so that the directory still exists when the second handler opens the same
  // file.
  auto o = open({"[Total time]+1.000"});
  EXPECT_EQ(off.openfile(o->path.c_str()), 1);
  EXPECT_EQ(off.numofsamples[0], 1024);
}

TEST(Lifecycle, ReopeningReplacesAndAMissingFileLeavesNoStream)
{
  TempDir dir;
  EdfFile a = twosignals(2);
  a.write(dir.file("a.edf"));
  EdfFile b = withannotations([](int) { return timekeeping("+0"); }, 1, 10);
  b.patient = "Second";
  b.write(dir.file("b.edf"));

  EDFfilehandler h(10000);
  ASSERT_EQ(h.openfile(dir.file("a.edf").c_str()), 1);
  // Opened without closing the first file. Both have two signals, so per-signal lists that were
  // added to and not replaced would have 4 entries below.
  ASSERT_EQ(h.openfile(dir.file("b.edf").c_str()), 1);
  EXPECT_STREQ(h.patientid, "Second");
  EXPECT_EQ(h.annotsignal, 1);
  EXPECT_EQ(h.samplesperrecord.size(), 2u);
  EXPECT_EQ(h.getdata(0, 5), ramp(0, 5));
  EXPECT_EQ(h.openfile(dir.file("missing.edf").c_str()), 0);
  EXPECT_EQ(h.file, nullptr);
  EXPECT_EQ(h.openerror(), EDF_OPEN_CANNOT_OPEN);
  // The name is that of the failed attempt, while the header fields are still those of b.edf, so
  // the two do not belong together after a failure.
  EXPECT_EQ(h.filename, dir.file("missing.edf"));
  EXPECT_STREQ(h.patientid, "Second");  // the fields still describe the last file
  // With no stream left, closing has nothing to do and returns 0.
  EXPECT_EQ(h.closefile(), 0);
}

TEST(Lifecycle, FolderIsRefused)
{
  TempDir dir;
  // The folder has the name of a recording, so only its type can give it away.
  std::filesystem::create_directory(dir.file("rec.edf"));
  EDFfilehandler h(10000);
  EXPECT_EQ(h.openfile(dir.file("rec.edf").c_str()), 0);
  EXPECT_EQ(h.openerror(), EDF_OPEN_NOT_A_FILE);
}

TEST(Lifecycle, LongPathsOpen)
{
  TempDir dir;
  std::string path = dir.path();
  for (int i = 0; i < 6; ++i) {
    // Six parts of 61 characters each add 366 to the path. Each name stays under the usual limit
    // of 255, so it is the path as a whole that is long.
    path += "/" + std::string(60, static_cast<char>('a' + i));
    std::filesystem::create_directory(path);
  }
  path += "/recording.edf";
  ASSERT_GT(path.size(), 300u);
  twosignals(1).write(path);
  EDFfilehandler h(10000);
  ASSERT_EQ(h.openfile(path.c_str()), 1);
  EXPECT_EQ(h.filename, path);
}

TEST(Lifecycle, WriteProtectedFileOpensAndStaysUnchanged)
{
  TempDir dir;
  const std::string path = dir.file("ro.edf");
  twosignals(2).write(path);
  const std::string before = readfile(path);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  {
    EDFfilehandler h(10000);
    ASSERT_EQ(h.openfile(path.c_str()), 1);
    EXPECT_EQ(h.getdata(0, 300), ramp(0, 300));
    // Root may open the file for writing despite its mode, so the check holds for other users
    // only.
    if (geteuid() != 0) {
      EXPECT_FALSE(h.iswritable());  // root may write anything
    }
    h.closefile();
  }
  // Read after the handler is closed and gone, so a write made on closing would show as well.
  EXPECT_EQ(readfile(path), before);
}

TEST(Reading, NegativeHeaderSizeStillReadsTheBytesTheFileHolds)
{
  // Data "begin" 256 bytes before the file: record 0's samples from byte
  // 256 on are real bytes, whichever sample filled the cache first.
  EdfFile f;
  SignalHeader s;
  s.spr = "1000";
  f.signalheaders = {s};
  f.headersize = "-256";
  f.numrecords = "1";
  Opened o(f);
  ASSERT_EQ(o.result, 1);
  const std::string bytes = readfile(o.path);
  // Works out the expected value from the file's raw bytes. Sample k lies at byte 2k - 256, and
  // the file is a bare header of 512 bytes, so this is valid for k from 128 to 383 only.
  auto stored = [&](std::int64_t k) {
    const std::int64_t at = -256 + 2 * k;
    return static_cast<int>(static_cast<std::int16_t>(
        static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8)));
  };
  // Asked first on purpose: this fills the cache from a place before the file, and sample 128,
  // which is byte 0, must still come out right afterwards.
  EXPECT_EQ(o.h.getdata(0, 0), 0);
  EXPECT_EQ(o.h.getdata(0, 127), 0);
  EXPECT_EQ(o.h.getdata(0, 128), stored(128));
  EXPECT_EQ(o.h.getdata(0, 300), stored(300));
  EXPECT_EQ(o.h.getdata(0, 600), 0);  // past the end of the file
}

TEST(Reading, SamplesInFileEndWhereTheFileEnds)
{
  EdfFile f = twosignals(3);      // 256 + 128 samples a record
  f.data.resize(f.data.size() - 2 * 128 - 2 * 100 - 1);  // record 2: 156 of signal 0, half a sample
  Opened o(f);
  ASSERT_EQ(o.result, 1);
  // 1847 bytes of data remain. Two whole records take 1536, and the other 311 are 155 samples and
  // one odd byte.
  EXPECT_EQ(o.h.samplesinfile(0), 2 * 256 + 155);
  // The cut falls inside signal 0's part of record 2, so signal 1 has nothing from that record.
  EXPECT_EQ(o.h.samplesinfile(1), 2 * 128);
  EXPECT_EQ(o.h.getdata(0, 2 * 256 + 154), ramp(0, 2 * 256 + 154));
  EXPECT_EQ(o.h.getdata(0, 2 * 256 + 155), 0);  // its second byte is missing
  EXPECT_EQ(o.h.samplesinfile(2), 0);
  EXPECT_EQ(o.h.samplesinfile(-1), 0);
}

TEST(Reading, SignalParametersAreThoseReadAtTheOpen)
{
  Opened o(twosignals(1));
  ASSERT_EQ(o.result, 1);
  // Emptied behind the handler's back, the file no longer holds them.
  ASSERT_EQ(truncate(o.path.c_str(), 0), 0);
  char label[17], dimension[9];
  float pmin = 0, pmax = 0;
  int dmin = 0, dmax = 0, spr = 0;
  ASSERT_EQ(o.h.getsignaldata(1, label, nullptr, dimension, &pmin, &pmax, &dmin, &dmax, nullptr,
                              &spr),
            1);
  EXPECT_STREQ(label, "EEG Fp2");
  EXPECT_STREQ(dimension, "uV");
  EXPECT_EQ(pmin, -500);
  EXPECT_EQ(pmax, 500);
  EXPECT_EQ(dmin, -32768);
  EXPECT_EQ(dmax, 32767);
  EXPECT_EQ(spr, 128);
}

struct BlockCase {
  const char *name;
  std::function<EdfFile()> file;
  // In samples, for the handler that reads blocks; small values make a single request refill the
  // window many times.
  std::int64_t cachesize;
};

class BlockRead : public ::testing::TestWithParam<BlockCase> {};

// Every run a block read can take, at every start and length that cuts a
// record, the cache window or the file's end, against getdata() sample by
// sample on a handler of its own.
TEST_P(BlockRead, GivesWhatGetdataGives)
{
  TempDir dir;
  const std::string path = dir.file("rec.edf");
  GetParam().file().write(path);
  // 10000 samples hold any of these layouts whole, so the second handler does not share the window
  // edges that the first one is tested on.
  EDFfilehandler blocks(GetParam().cachesize), single(10000);
  ASSERT_EQ(blocks.openfile(path.c_str()), 1);
  ASSERT_EQ(single.openfile(path.c_str()), 1);
  std::vector<int> out;
  // Runs one past the signals at both ends, where the result has to be zeros.
  for (int s = -1; s <= blocks.numofsignals; ++s) {
    for (std::int64_t first : {-300, -1, 0, 1, 127, 255, 256, 300, 700, 766, 2000}) {
      for (std::int64_t count : {1, 2, 129, 700, 1500}) {
        // The fill value shows any element the block read left unwritten.
        out.assign(static_cast<std::size_t>(count), 12345);
        // The full count is returned even where the range lies outside the file, with zeros filled
        // in.
        ASSERT_EQ(blocks.getsamples(s, first, count, out.data()), count);
        for (std::int64_t k = 0; k < count; ++k)
          ASSERT_EQ(out[k], single.getdata(s, first + k))
              << "signal " << s << " first " << first << " k " << k;
      }
    }
  }
  EXPECT_EQ(blocks.getsamples(0, 0, 0, out.data()), 0);
  // first + count still fits in 64 bits here, but the byte offset would not, so the range must be
  // seen as outside the file before it is doubled.
  EXPECT_EQ(blocks.getsamples(0, INT64_MAX - 5, 3, out.data()), 3);
  EXPECT_EQ(out[0], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, BlockRead,
    ::testing::Values(
        BlockCase{"TwoRates", [] { return twosignals(3); }, 10000},
        BlockCase{"TwoRatesTinyCache", [] { return twosignals(3); }, 7},
        BlockCase{"OneSampleCache", [] { return twosignals(3); }, 1},
        // Values over the whole 16-bit range, negative ones sign-extended.
        BlockCase{"WholeRange",
                  [] {
                    // Starts with no records, so the data holds only the samples made on the next
                    // line. Their products wrap around 16 bits: sample 1 is 40503, stored as
                    // -25033.
                    EdfFile f = twosignals(0);
                    f.records(3, [](int s, std::int64_t k) { return static_cast<std::int16_t>(k * 40503 + s * 7); });
                    return f;
                  },
                  10000},
        BlockCase{"OddHeaderSize",
                  [] {
                    EdfFile f = twosignals(3);
                    // One byte of padding puts each sample at an odd offset.
                    f.headersize = "769";
                    f.data = std::string(1, '\x55') + f.data;
                    return f;
                  },
                  100},
        BlockCase{"NegativeHeaderSize",
                  [] {
                    EdfFile f = twosignals(3);
                    // Position p of the data falls at byte 2p - 256, so the first 128 samples lie
                    // before the file and the next 384 are bytes of its header.
                    f.headersize = "-256";
                    return f;
                  },
                  50},
        BlockCase{"PartialLastRecord",
                  [] {
                    EdfFile f = twosignals(3);
                    // Takes all 256 bytes of signal 1 in the last record and 45 of signal 0, which
                    // leaves 467 bytes there: 233 samples and half of one.
                    f.data.resize(f.data.size() - 301);
                    return f;
                  },
                  64},
        BlockCase{"SignalWithoutSamples",
                  [] {
                    EdfFile f = twosignals(3);
                    f.signalheaders[0].spr = "0";
                    // Records are now 128 samples or 256 bytes, so a third of the 2304 bytes is
                    // exactly what the 3 records need.
                    f.data = f.data.substr(0, f.data.size() / 3);
                    return f;
                  },
                  33}),
    [](const ::testing::TestParamInfo<BlockCase> &info) { return std::string(info.param.name); });
