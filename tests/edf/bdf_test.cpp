// BDF and BDF+ recordings: 3-byte samples through every byte-offset
// computation of the handler, and "BDF Annotations" areas of 3 x spr bytes.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "edf/edffilehandler.h"
#include "tests/edf/opened.h"
#include "tests/support/edfbuilder.h"
#include "tests/support/tempdir.h"

using namespace edftest;
using readertest::Opened;

namespace {

// The extremes of 24 bits and values that only a 24-bit reader gets right:
// beyond 16 bits, sign bit in the third byte, bytes of 0x80 and above.
const std::int32_t extremes[] = {-8388608, 8388607, -1, 0, 32768, -32769, 0x123456, -0x123456,
                                 0x7FFF80, 255, -256, 1};

std::int32_t value24(int s, std::int64_t k)
{
  const std::int64_t n = sizeof extremes / sizeof extremes[0];
  if (k < n) return extremes[k];
  return static_cast<std::int32_t>(((k * 2654435761LL + s * 40503LL) % 16777216) - 8388608);
}

// Two signals of 5 and 3 samples per 1-second record.
EdfFile bdffile(int records = 4)
{
  EdfFile f;
  f.makebdf();
  SignalHeader a, b;
  a.label = "EEG Fp1";
  a.spr = "5";
  a.digmin = "-8388608";
  a.digmax = "8388607";
  a.physmin = "-262144";
  a.physmax = "262143";
  b.label = "Temp";
  b.spr = "3";
  b.digmin = "-100000";
  b.digmax = "100000";
  f.signalheaders = {a, b};
  f.records(records, value24);
  return f;
}

}  // namespace

// Every sample through getdata and getsamples, with a cache of the viewer's
// size and one so small that nearly every read refills it.
TEST(Bdf, SamplesAreThe24BitValuesSignExtended)
{
  for (std::int64_t cache : {10000, 4, 1}) {
    SCOPED_TRACE(cache);
    Opened o(bdffile().bytes(), cache);
    ASSERT_EQ(o.result, 1);
    EXPECT_EQ(o.h.samplewidth, 3);
    EXPECT_EQ(o.h.numofsignals, 2);
    EXPECT_EQ(o.h.numofrecords, 4);
    EXPECT_EQ(o.h.recordsize, 8);
    EXPECT_EQ(o.h.annotsignal, -1);
    int dmin = 0, dmax = 0;
    ASSERT_EQ(o.h.getsignaldata(0, nullptr, nullptr, nullptr, nullptr, nullptr, &dmin, &dmax,
                                nullptr, nullptr), 1);
    EXPECT_EQ(dmin, -8388608);
    EXPECT_EQ(dmax, 8388607);
    for (int s = 0; s < 2; ++s) {
      const std::int64_t n = o.h.numofsamples[s];
      EXPECT_EQ(n, 4 * o.h.samplesperrecord[s]);
      EXPECT_EQ(o.h.samplesinfile(s), n);
      for (std::int64_t k = 0; k < n; ++k) ASSERT_EQ(o.h.getdata(s, k), value24(s, k)) << s << " " << k;
      EXPECT_EQ(o.h.getdata(s, n), 0);
      EXPECT_EQ(o.h.getdata(s, -1), 0);
      std::vector<int> block(static_cast<std::size_t>(n + 4), 7);
      ASSERT_EQ(o.h.getsamples(s, -2, n + 4, block.data()), n + 4);
      for (std::int64_t k = 0; k < n + 4; ++k)
        ASSERT_EQ(block[static_cast<std::size_t>(k)], o.h.getdata(s, k - 2)) << s << " " << k;
    }
  }
}

// The file's length decides how many records and samples it holds; a
// sample of which the end of the file leaves one or two bytes reads as 0.
TEST(Bdf, EndOfTheFileCountsInWholeThreeByteSamples)
{
  const EdfFile full = bdffile(2);
  const std::string bytes = full.bytes();
  const std::int64_t record = 3 * 8;
  struct Cut {
    std::size_t drop;       // bytes cut from the end
    std::int64_t records;   // records the handler counts (a partial one included)
    std::int64_t fp1, temp; // samples in the file of each signal
  };
  const Cut cuts[] = {{0, 2, 10, 6}, {1, 2, 10, 5}, {2, 2, 10, 5}, {3, 2, 10, 5},
                      {9, 2, 10, 3}, {10, 2, 9, 3}, {record, 1, 5, 3}};
  for (const Cut &c : cuts) {
    SCOPED_TRACE(c.drop);
    EdfFile f = full;
    f.numrecords = "-1";
    Opened o(f.bytes().substr(0, bytes.size() - c.drop), 3);
    ASSERT_EQ(o.result, 1);
    EXPECT_EQ(o.h.numofrecords, c.records);
    EXPECT_EQ(o.h.samplesinfile(0), c.fp1);
    EXPECT_EQ(o.h.samplesinfile(1), c.temp);
    for (int s = 0; s < 2; ++s) {
      const std::int64_t in = s == 0 ? c.fp1 : c.temp;
      for (std::int64_t k = 0; k < o.h.samplesperrecord[s] * 2; ++k)
        ASSERT_EQ(o.h.getdata(s, k), k < in ? value24(s, k) : 0) << s << " " << k;
    }
  }
}

// Data records start at the stated header size, odd or not, and 3-byte
// samples are counted from there.
TEST(Bdf, OddHeaderSizesPlaceTheRecordsWhereTheyAreStated)
{
  for (int extra : {1, 2, 3, 7}) {
    SCOPED_TRACE(extra);
    EdfFile f = bdffile(2);
    f.headersize = std::to_string(768 + extra);
    f.data = std::string(static_cast<std::size_t>(extra), '\x55') + f.data;
    Opened o(f.bytes(), 4);
    ASSERT_EQ(o.result, 1);
    EXPECT_EQ(o.h.numofrecords, 2);
    for (int s = 0; s < 2; ++s)
      for (std::int64_t k = 0; k < o.h.numofsamples[s]; ++k)
        ASSERT_EQ(o.h.getdata(s, k), value24(s, k)) << s << " " << k;
  }
}

// BDF+: the annotation area is 3 x spr bytes, all of it read, with the same
// TAL rules and the same total-time correction as EDF+.
TEST(Bdf, BdfPlusAnnotationsAreReadFromTheirWholeArea)
{
  EdfFile f;
  f.makebdf("BDF+C");
  SignalHeader a;
  a.spr = "4";
  f.signalheaders = {a, bdfannotationsignal(20)};  // 60 bytes an area
  const std::string longtext(30, 'x');
  f.records(3, value24, [&](int r) {
    std::string area = timekeeping("+" + std::to_string(r));
    if (r == 0) area += tal("+0", {"[Total time]+2.500"});
    // Ends at byte 49: past the 40 bytes that 2-byte samples would give.
    if (r == 1) area += tal("+1.25", {longtext, "\xC2\xB5V"}, "0.5");
    return area;
  });
  ASSERT_EQ(f.bytes().size(), 768u + 3 * 3 * (4 + 20));
  Opened o(f.bytes());
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(o.h.annotsignal, 1);
  EXPECT_EQ(o.h.numofgraphsingals(), 1);
  ASSERT_EQ(o.h.readannotbuffer(1), 1);
  EXPECT_EQ(o.h.annotbuf.size(), 60u);
  // "[Total time]+2.500" gives 10 samples of signal 0; the annotation
  // signal keeps its own count.
  EXPECT_EQ(o.h.numofsamples[0], 10);
  EXPECT_EQ(o.h.numofsamples[1], 60);
  std::string text, onset;
  ASSERT_EQ(o.h.getannotation(1, 0, text, &onset, -1), 1);
  EXPECT_EQ(onset, "+1");
  EXPECT_EQ(text, "");
  ASSERT_EQ(o.h.getannotation(1, 1, text, &onset, -1), 1);
  EXPECT_EQ(onset, "+1.25,0.5");
  EXPECT_EQ(text, longtext + "\xC2\xB5V");
  EXPECT_EQ(o.h.getannotation(1, 2, text, &onset, -1), 0);
}

// Each format has its own label: "EDF Annotations" in a BDF file and "BDF
// Annotations" in an EDF file are ordinary signals.
TEST(Bdf, AnnotationLabelBelongsToItsFormat)
{
  struct Case {
    bool bdf;
    const char *label;
    int annotsignal;
  };
  for (const Case &c : {Case{true, "BDF Annotations", 1}, Case{true, "EDF Annotations", -1},
                        Case{false, "BDF Annotations", -1}, Case{false, "EDF Annotations", 1}}) {
    SCOPED_TRACE(std::string(c.label) + (c.bdf ? " in BDF" : " in EDF"));
    EdfFile f;
    if (c.bdf) f.makebdf("BDF+C");
    SignalHeader a, annot = annotationsignal(10);
    a.spr = "2";
    annot.label = c.label;
    f.signalheaders = {a, annot};
    f.records(1, value24, [](int) { return timekeeping("+0"); });
    Opened o(f.bytes());
    ASSERT_EQ(o.result, 1);
    EXPECT_EQ(o.h.annotsignal, c.annotsignal);
  }
}

// The width belongs to the file open now: EDF after BDF on one handler reads
// 2-byte samples again, and the cache window holds cachesize samples of each.
TEST(Bdf, ReopeningSwitchesTheSampleWidth)
{
  TempDir dir;
  const std::string bdf = dir.file("a.bdf"), edf = dir.file("b.edf");
  bdffile().write(bdf);
  EdfFile e;
  SignalHeader s;
  s.spr = "5";
  e.signalheaders = {s};
  e.records(4, [](int, std::int64_t k) { return static_cast<std::int16_t>(-1000 - k); });
  e.write(edf);
  EDFfilehandler h(7);
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(h.openfile(bdf.c_str()), 1);
    EXPECT_EQ(h.samplewidth, 3);
    for (std::int64_t k = 0; k < 20; ++k) ASSERT_EQ(h.getdata(0, k), value24(0, k)) << k;
    ASSERT_EQ(h.openfile(edf.c_str()), 1);
    EXPECT_EQ(h.samplewidth, 2);
    for (std::int64_t k = 0; k < 20; ++k) ASSERT_EQ(h.getdata(0, k), -1000 - k) << k;
  }
}

// Editing a BDF+ file that was opened for writing keeps its layout: samples
// go in as 3 bytes, annotations into the 3 x spr area.
TEST(Bdf, WritingIntoAnOpenedBdfPlusFileKeepsItsLayout)
{
  TempDir dir;
  const std::string path = dir.file("a.bdf");
  EdfFile f;
  f.makebdf("BDF+C");
  SignalHeader a;
  a.spr = "4";
  f.signalheaders = {a, bdfannotationsignal(10)};
  f.records(2, value24, [](int r) { return timekeeping("+" + std::to_string(r)); });
  f.write(path);
  {
    EDFfilehandler h(10000);
    h.usetotaltime = false;
    ASSERT_EQ(h.openfile(path.c_str()), 1);
    ASSERT_EQ(h.putdata(0, 5, -2), 1);
    EXPECT_EQ(h.getdata(0, 5), -2);
    ASSERT_EQ(h.addannotation(1.5f, "Spike", -1), 1);
    h.closefile();
  }
  const std::string b = readfile(path);
  const std::size_t record1 = 768 + 3 * 14;
  EXPECT_EQ(b.substr(record1 + 3, 3), "\xFE\xFF\xFF");
  std::string area = timekeeping("+1") + tal("+1.500", {"Spike"});
  area.resize(30, '\0');
  EXPECT_EQ(b.substr(record1 + 12, 30), area);
  EDFfilehandler r(10000);
  ASSERT_EQ(r.openfile(path.c_str()), 1);
  for (std::int64_t k = 0; k < 8; ++k) EXPECT_EQ(r.getdata(0, k), k == 5 ? -2 : value24(0, k)) << k;
  std::string text;
  ASSERT_EQ(r.getannotation(1, 1, text, nullptr, -1), 1);
  EXPECT_EQ(text, "Spike");
}
