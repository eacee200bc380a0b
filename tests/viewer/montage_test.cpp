// Montages: which derivations can be made and why others cannot, the
// montage file's round trip with awkward labels and its refusal of
// malformed files, and the physical values read in file order.
#include <gtest/gtest.h>

#include <QString>

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "edf/edffilehandler.h"
#include "tests/support/edfbuilder.h"
#include "tests/support/tempdir.h"
#include "viewer/montage.h"

using namespace montage;

namespace {

// Exercises montage derivations in three stages: building them from signal lists, carrying them
// through the text format, and computing them from samples. The first two need no recording, since
// hand-made signal descriptions stand in for one. The last writes small EDF files to a temporary
// directory and opens them. A derivation names its signals by position in such a list, so the
// order of each list is part of the tests. Builders, formatter and parser share one convention: an
// empty result means refusal, and the reason goes into the string passed by pointer.
SignalInfo info(const std::string &label, const std::string &dimension, int spr, float pmin = -200,
                float pmax = 200)
{
  SignalInfo s;
  s.label = label;
  s.dimension = dimension;
  s.samplesperrecord = spr;
  s.physmin = pmin;
  s.physmax = pmax;
  s.digmin = -32768;
  s.digmax = 32767;
  return s;
}

// The tests pick signals by index, so keep the order. 0, 1, 2 and 5 share rate and unit and may be
// combined; 3 differs in unit and range, 4 only in rate.
const std::vector<SignalInfo> recording = {
    info("EEG Fp1", "uV", 256), info("EEG F3", "uV", 256), info("EEG C3", "uV", 256),
    info("ECG", "mV", 256, -5, 5), info("Resp", "uV", 32), info("EEG O1", "uV", 256),
};

}  // namespace

// An empty label asks for the default one, which the builders compose from the signals' own
// labels.
TEST(Montage, DerivationsOfOneRateAndUnitAreMadeWithTheirDefaultLabels)
{
  std::string why;
  const auto fp1 = single(recording, 0, 1, "", &why);
  ASSERT_TRUE(fp1) << why;
  EXPECT_EQ(fp1->label, "EEG Fp1");
  // The default label names a shared leading word once: "EEG Fp1" and "EEG F3" give "EEG Fp1-F3",
  // not "EEG Fp1-EEG F3".
  const auto fp1f3 = bipolar(recording, 0, 1, 1, "", &why);
  ASSERT_TRUE(fp1f3) << why;
  EXPECT_EQ(fp1f3->label, "EEG Fp1-F3");
  // A signal may be its own reference. The unit check then compares mV with mV, so this passes
  // although no other signal of the list fits the ECG.
  EXPECT_EQ(bipolar(recording, 3, 3)->label, "ECG-ECG");
  EXPECT_EQ(bipolar(recording, 1, 0, -1, "F3 up")->label, "F3 up");
  // The averaged set may contain the trace's own signal, here 2. Signals 3 and 4 are left out
  // because their unit or rate would make the builder refuse.
  const auto avg = averagereference(recording, 2, {0, 1, 2, 5}, 2.5, "", &why);
  ASSERT_TRUE(avg) << why;
  EXPECT_EQ(avg->label, "EEG C3-Avg");
  EXPECT_EQ(avg->gain, 2.5);
  // Drawn with the first signal's range and dimension.
  EXPECT_EQ(drawrange(*avg, recording).physmin, -200);
  // The ECG's own maximum of 5 tells its range apart from the 200 that the other signals have.
  EXPECT_EQ(drawrange(*bipolar(recording, 3, 3), recording).physmax, 5);
  EXPECT_EQ(dimension(*bipolar(recording, 3, 3), recording), "mV");
  EXPECT_EQ(plainmontage(recording).size(), recording.size());
}

namespace {

// Fills the struct directly, without the checks the builders make, so that invalid derivations can
// exist at all. Where the reference kind does not use them, callers pass -1 for ref and an empty
// set.
Derivation make(int signal, Reference r, int ref, std::vector<int> set, double gain = 1)
{
  return Derivation{"", signal, r, ref, std::move(set), gain};
}

}  // namespace

TEST(Montage, DerivationsAcrossRatesOrUnitsAndOtherMistakesAreRefusedWithTheReason)
{
  // Messages count signals from 1 while indices count from 0: index 6 is reported as number 7, and
  // -1 as number 0. In an average, the message pairs the trace's signal with the first set member
  // that does not fit, so {1, 2, 4} names "Resp".
  const struct {
    const char *name;
    Derivation d;
    const char *message;
  } cases[] = {
      {"MixedSampleRates", make(0, Reference::signal, 4, {}),
       "\"EEG Fp1\" and \"Resp\" cannot be combined: their sample rates differ (256 and 32 samples a data record)."},
      {"MixedUnits", make(1, Reference::signal, 3, {}),
       "\"EEG F3\" and \"ECG\" cannot be combined: their physical dimensions differ (\"uV\" and \"mV\")."},
      {"MixedRatesInTheAverage", make(0, Reference::average, -1, {1, 2, 4}),
       "\"EEG Fp1\" and \"Resp\" cannot be combined: their sample rates differ (256 and 32 samples a data record)."},
      {"MixedUnitsInTheAverage", make(0, Reference::average, -1, {1, 3}),
       "\"EEG Fp1\" and \"ECG\" cannot be combined: their physical dimensions differ (\"uV\" and \"mV\")."},
      {"EmptyAverage", make(0, Reference::average, -1, {}), "An average reference needs at least one signal to average."},
      {"SignalTwiceInTheAverage", make(0, Reference::average, -1, {1, 2, 1}), "The average lists \"EEG F3\" twice."},
      {"NoSuchSignal", make(6, Reference::none, -1, {}), "There is no signal number 7 in this recording."},
      {"NoSuchReference", make(0, Reference::signal, -1, {}), "There is no signal number 0 in this recording."},
      {"GainZero", make(0, Reference::none, -1, {}, 0), "The gain must be a finite number other than 0."},
      {"GainNotANumber", make(0, Reference::signal, 1, {}, std::nan("")),
       "The gain must be a finite number other than 0."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(checkderivation(c.d, recording), c.message);
    // Declared inside the loop so that a reason left by an earlier case cannot satisfy this one.
    std::string why;
    const Derivation &d = c.d;
    // Sends the same parts through the builder for that kind of reference. It must refuse with the
    // very text checkderivation returns, so the two cannot drift apart.
    const auto built = d.reference == Reference::average ? averagereference(recording, d.signal, d.average, d.gain, "", &why)
                       : d.reference == Reference::signal ? bipolar(recording, d.signal, d.refsignal, d.gain, "", &why)
                                                          : single(recording, d.signal, d.gain, "", &why);
    EXPECT_FALSE(built);
    EXPECT_EQ(why, c.message);
  }
}

namespace {

// Labels as a recording may hold them: blanks inside and in front, the
// file's own punctuation, quotes and backslashes, control bytes, bytes
// that are no UTF-8, and UTF-8.
const std::vector<SignalInfo> awkward = {
    info("EEG Fp1", "uV", 256),
    info(" lead blank", "uV", 256),
    info("a\"quote\\back", "uV", 256),
    info("= - * ( ) #", "uV", 256),
    info("average(\"x\")", "uV", 256),
    info(std::string("ctl\x01\t\r\n\x7f", 9), "uV", 256),
    info("\x80\xff\xfe", "uV", 256),
    info("\xc2\xb5V \xc3\xbc", "uV", 256),
    info("\\x41", "uV", 256),
    info("", "uV", 256),
};

// The results are dereferenced unchecked, which holds because every awkward signal has the same
// rate and unit. The montage uses all ten labels. The sixth is nine bytes long because its length
// takes in the literal's closing NUL; the ninth, a literal \x41, must not come back as "A". Gains
// such as 0.1, 1e-7 and -2.5e300 test that decimal text restores the exact double.
Montage awkwardmontage()
{
  return {
      *single(awkward, 0),
      *bipolar(awkward, 1, 2, -1),
      *bipolar(awkward, 3, 4, 0.1, "\"#\" = \\ *"),
      *averagereference(awkward, 5, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 1e-7),
      *averagereference(awkward, 9, {6, 7}, 3, "\xff label"),
      *single(awkward, 8, -2.5e300),
  };
}

}  // namespace

TEST(MontageFile, RoundTripKeepsEveryLabelByteAndGain)
{
  const Montage m = awkwardmontage();
  std::string why;
  const auto text = formatmontage(m, awkward, &why);
  ASSERT_TRUE(text) << why;
  // Anything outside printable ASCII has to be escaped. A raw line break from a label would
  // otherwise split its line in two and the parser would see a broken derivation.
  for (const char c : *text)
    ASSERT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << "byte " << int(static_cast<unsigned char>(c));
  const auto back = parsemontage(*text, awkward, &why);
  ASSERT_TRUE(back) << why << "\n" << *text;
  // Compares whole derivations, so signal indices recovered from labels and gains must match
  // exactly, not nearly.
  EXPECT_EQ(*back, m);

  edftest::TempDir dir;
  const QString path = QString::fromStdString(dir.file("awkward montage.txt"));
  ASSERT_TRUE(savemontage(path, m, awkward, &why)) << why;
  // Saving adds nothing to the formatted text, not even a byte order mark or other line ends.
  EXPECT_EQ(edftest::readfile(dir.file("awkward montage.txt")), *text);
  const auto loaded = loadmontage(path, awkward, &why);
  ASSERT_TRUE(loaded) << why;
  EXPECT_EQ(*loaded, m);
}

TEST(MontageFile, ReadsTheDocumentedExample)
{
  const std::vector<SignalInfo> sigs = {info("EEG Fp1", "uV", 256), info("EEG F3", "uV", 256),
                                        info("EEG Fp2", "uV", 256), info("EEG Cz", "uV", 256),
                                        info("ECG", "mV", 256)};
  std::string why;
  // Covers the freedom in the layout: CRLF line ends, a leading tab, no blanks around the
  // punctuation or between averaged labels, trailing blanks, a signed gain and a last line without
  // a line end.
  const auto m = parsemontage("Sorvane montage 1\r\n"
                              "# Blank lines and lines starting with '#' are ignored.\r\n"
                              "\r\n"
                              "\"Fp1-F3\" = \"EEG Fp1\" - \"EEG F3\"\r\n"
                              "\t\"Cz-Avg\"=\"EEG Cz\"-average(\"EEG Fp1\"\"EEG Fp2\" \"EEG Cz\")  \r\n"
                              "\"ECG\" = \"ECG\" * -0.5\r\n"
                              "\"\" = \"ECG\" * +2",
                              sigs, &why);
  ASSERT_TRUE(m) << why;
  // Of the seven lines, the header, the comment and the blank one yield no derivation.
  ASSERT_EQ(m->size(), 4u);
  EXPECT_EQ((*m)[0], *bipolar(sigs, 0, 1, 1, "Fp1-F3"));
  // Labels turn into indices in the order written: "EEG Fp1", "EEG Fp2", "EEG Cz" become 0, 2, 3.
  EXPECT_EQ((*m)[1], *averagereference(sigs, 3, {0, 2, 3}, 1, "Cz-Avg"));
  EXPECT_EQ((*m)[2], *single(sigs, 4, -0.5));
  // An empty label in the file stands for the default one, so this trace equals a single built
  // without a label.
  EXPECT_EQ((*m)[3], *single(sigs, 4, 2));
}

// A montage file stores labels, not indices, so a label held twice could not be resolved on
// loading.
TEST(MontageFile, LabelTheRecordingHoldsTwiceCannotBeSaved)
{
  const std::vector<SignalInfo> twice = {info("EEG", "uV", 256), info("EEG", "uV", 256),
                                         info("Cz", "uV", 256)};
  std::string why;
  // The duplicate only matters when used: Cz against itself can be saved, while a reference to
  // signal 1 cannot.
  EXPECT_TRUE(formatmontage({*bipolar(twice, 2, 2)}, twice, &why));
  EXPECT_FALSE(formatmontage({*bipolar(twice, 2, 1)}, twice, &why));
  EXPECT_EQ(why, "The recording has more than one signal labelled \"EEG\", which a montage file cannot tell apart.");
}

namespace {

const std::string head = "Sorvane montage 1\n";

// Gives n valid derivations after the header. Their trace labels are all "x", which is allowed:
// only the signal labels have to be unique.
std::string manylines(std::size_t n)
{
  std::string s = head;
  for (std::size_t i = 0; i < n; ++i) s += "\"x\" = \"ECG\"\n";
  return s;
}

}  // namespace

TEST(MontageFile, MalformedFilesAreRefusedWithTheLineAndTheReason)
{
  // Reasons found by the parser follow in lower case; those from the derivation check are appended
  // unchanged and keep their capital, as with the empty average or the infinite gain.
  const std::string line2 = "Line 2 of the montage file: ";
  const struct {
    const char *name;
    std::string text;
    std::string message;
  } cases[] = {

        {"Empty", "", "The file is not a Sorvane montage: its first line is not \"Sorvane montage 1\"."},
        {"OtherFirstLine", "Sorvane montage 2\n\"a\" = \"ECG\"\n",
                      "The file is not a Sorvane montage: its first line is not \"Sorvane montage 1\"."},
        {"AnEdfFile", edftest::EdfFile{}.bytes(),
                      "The file is not a Sorvane montage: its first line is not \"Sorvane montage 1\"."},
        {"HeaderOnly", head + "# nothing\n", "The montage file holds no derivations."},
        {"UnknownLabel", head + "\"a\" = \"EEG Cz\"\n",
                      line2 + "the recording has no signal labelled \"EEG Cz\"."},
        {"LabelWithoutItsTrailingBlankDiffers", head + "\"a\" = \"ECG \"\n",
                      line2 + "the recording has no signal labelled \"ECG \"."},
        {"UnknownInTheAverage", head + "\"a\" = \"EEG Fp1\" - average(\"EEG F3\" \"T3\")\n",
                      line2 + "the recording has no signal labelled \"T3\"."},
        {"NoEquals", head + "\"a\" \"ECG\"\n", line2 + "\"=\" was expected after the trace's label."},
        {"UnquotedSignal", head + "\"a\" = ECG\n", line2 + "a label in double quotes was expected."},
        {"UnclosedQuote", head + "\"a\" = \"ECG\n", line2 + "a label's closing quote is missing."},
        {"QuoteOpenUpToTheEnd", head + "\"a\" = \"ECG\\", line2 + "a label's closing quote is missing."},
        {"BadEscape", head + "\"a\\q\" = \"ECG\"\n",
                      line2 + "a backslash in a label must be followed by \", \\ or x and two hexadecimal digits."},
        {"ShortHexEscape", head + "\"a\\x4\" = \"ECG\"\n",
                      line2 + "a backslash in a label must be followed by \", \\ or x and two hexadecimal digits."},
        {"AverageWithoutParenthesis", head + "\"a\" = \"ECG\" - average \"ECG\"\n",
                      line2 + "\"(\" was expected after \"average\"."},
        {"AverageNotClosed", head + "\"a\" = \"EEG F3\" - average(\"EEG Fp1\"\n",
                      line2 + "the average's closing \")\" is missing."},
        {"EmptyAverage", head + "\"a\" = \"EEG F3\" - average()\n",
                      line2 + "An average reference needs at least one signal to average."},
        {"MinusWithoutReference", head + "\"a\" = \"ECG\" -\n", line2 + "a label in double quotes was expected."},
        {"GainMissing", head + "\"a\" = \"ECG\" *\n", line2 + "a number was expected after \"*\"."},
        {"GainNotANumber", head + "\"a\" = \"ECG\" * two\n", line2 + "a number was expected after \"*\"."},
        {"GainInfinite", head + "\"a\" = \"ECG\" * inf\n", line2 + "The gain must be a finite number other than 0."},
        {"GainWithComma", head + "\"a\" = \"ECG\" * 0,5\n", line2 + "the line goes on after the derivation."},
        {"TextAfterTheDerivation", head + "\"a\" = \"ECG\" # note\n", line2 + "the line goes on after the derivation."},
        {"MixedRates", head + "\"a\" = \"EEG Fp1\" - \"Resp\"\n",
                      line2 + "\"EEG Fp1\" and \"Resp\" cannot be combined: their sample rates differ (256 and 32 "
                              "samples a data record)."},
        {"ErrorOnALaterLine", head + "\"a\" = \"ECG\"\n\n# c\n\"b\" = \"X\"\n",
                      "Line 5 of the montage file: the recording has no signal labelled \"X\"."},
        {"TooManyDerivations", manylines(montagederivationlimit + 1),
                      "The montage file holds more than 4096 derivations."},
        {"TooLarge", head + std::string(montagefilelimit, '#'), "The montage file is larger than 4 MiB."}
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_FALSE(parsemontage(c.text, recording, &why));
    EXPECT_EQ(why, c.message);
  }
}

// The other side of the limit: exactly this many pass, one more is refused above.
TEST(MontageFile, AsManyDerivationsAsAllowedAreRead)
{
  std::string why;
  const auto m = parsemontage(manylines(montagederivationlimit), recording, &why);
  ASSERT_TRUE(m) << why;
  EXPECT_EQ(m->size(), montagederivationlimit);
}

TEST(MontageFile, LoadRefusesWhatIsNoRegularFileWithoutWaiting)
{
  edftest::TempDir dir;
  std::string why;
  EXPECT_FALSE(loadmontage(QString::fromStdString(dir.path()), recording, &why));
  EXPECT_EQ(why, "The path does not name a regular file.");
  const std::string fifo = dir.file("pipe");
  // Opening a pipe for reading normally blocks until a writer comes. None ever does here, so a
  // loader that simply opened the path would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(loadmontage(QString::fromStdString(fifo), recording, &why));
  EXPECT_EQ(why, "The path does not name a regular file.");
  EXPECT_FALSE(loadmontage(QString::fromStdString(dir.file("missing")), recording, &why));
  // Only some reason is required, as the wording for a missing file is not fixed here.
  EXPECT_FALSE(why.empty());
  // A file past the limit is not read whole.
  const std::string bytes = head + std::string(montagefilelimit * 2, '#');
  const std::string path = dir.file("big");
  {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Closing flushes the buffered bytes, so the size on disk is complete before the load below.
    std::fclose(f);
  }
  EXPECT_FALSE(loadmontage(QString::fromStdString(path), recording, &why));
  EXPECT_EQ(why, "The montage file is larger than 4 MiB.");
}

TEST(MontageFile, MangledFilesAreReadOrRefusedNeverAnythingElse)
{
  const std::string good = *formatmontage(awkwardmontage(), awkward, nullptr);
  // A fixed seed makes a failing round come back on the next run.
  std::mt19937 random(4711);
  const std::string alphabet = "\"\\x-*()= \n\r\t#0123456789aeEx.";
  int read = 0;
  for (int round = 0; round < 2000; ++round) {
    std::string text = good;
    const int edits = 1 + static_cast<int>(random() % 4);
    // Erasing can empty the text, and the modulo by its size below would then divide by zero.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const std::size_t at = random() % text.size();
      switch (random() % 4) {
      case 0: text[at] = alphabet[random() % alphabet.size()]; break;
      case 1: text.erase(at, 1 + random() % 8); break;
      case 2: text.insert(at, 1, static_cast<char>(random() % 256)); break;
      // Duplicates a piece of up to 39 bytes elsewhere. substr returns a copy and stops at the end
      // of the text, so any start and length will do.
      default: text.insert(at, text.substr(random() % text.size(), random() % 40)); break;
      }
    }
    std::string why;
    const auto m = parsemontage(text, awkward, &why);
    if (m) {
      ++read;
      // Accepted text must give derivations that satisfy the same check as hand-built ones, or
      // later code could index signals that do not exist.
      for (const Derivation &d : *m) ASSERT_EQ(checkderivation(d, awkward), "");
    } else {
      ASSERT_FALSE(why.empty());
    }
  }
  // Both outcomes occur, so the mangling reaches the parser's paths.
  EXPECT_GT(read, 10);
  EXPECT_LT(read, 1990);
}

namespace {

// Three signals of 256, 100 and 7 samples a record, and one whose digital
// range is empty, with samples that tell index and signal apart.
edftest::EdfFile mixedlayout()
{
  edftest::EdfFile f;
  edftest::SignalHeader a, b, c, flat;
  a.spr = "256";
  b.label = "ECG";
  b.spr = "100";
  b.physmin = "-5.5";
  b.physmax = "5.5";
  b.digmin = "-2048";
  b.digmax = "2047";
  c.label = "Resp";
  c.spr = "7";
  c.physmin = "0";
  c.physmax = "1000";
  c.digmin = "0";
  c.digmax = "1000";
  flat.label = "Flat";
  // Equal digital limits leave no slope to scale with, which the PhysicalScale checks below rely
  // on.
  flat.spr = "7";
  flat.digmin = "5";
  flat.digmax = "5";
  f.signalheaders = {a, b, c, flat};
  // Values run from -1000 to 999. Signal 0 starts at -1000 and signal 1 at 0, with steps of 37. As
  // 37 and 2000 share no factor, a signal's values repeat only after 2000 samples, so a read
  // shifted by less shows up.
  f.records(5, [](int s, std::int64_t k) { return static_cast<std::int16_t>((k * 37 + s * 1000) % 2000 - 1000); });
  return f;
}

}  // namespace

TEST(SampleBlock, ReadsInFileOrderWhatGetdataGivesSampleBySample)
{
  edftest::TempDir dir;
  const std::string path = dir.file("mixed.edf");
  mixedlayout().write(path);
  EDFfilehandler h(10000);
  ASSERT_EQ(h.openfile(path.c_str()), 1);
  const std::vector<SignalInfo> sigs = readsignals(h);
  ASSERT_EQ(sigs.size(), 4u);
  EXPECT_EQ(sigs[1].label, "ECG");
  EXPECT_EQ(sigs[1].samplesperrecord, 100);
  EXPECT_EQ(sigs[3].digmin, sigs[3].digmax);

  SampleBlock block(h, sigs);
  // With five records, the first read takes the 7-sample signals through all of them. The second
  // starts 6 samples before a record ends and reaches into the third. The third begins before the
  // recording and names its signals out of file order. The last begins 10 samples before the end
  // of signal 0, which has 1280, and wholly beyond the shorter ones.
  struct {
    std::vector<int> wanted;
    std::int64_t first;
    std::size_t count;
  } reads[] = {
      {{0, 1, 2, 3}, 0, 30}, {{0}, 250, 300}, {{1, 0}, -40, 90}, {{2, 3, 1}, 20, 50},
      {{0, 1, 2}, 1270, 100},  // past the end of the file
  };
  for (const auto &r : reads) {
    // One block serves all reads, so each must replace what the one before left, whatever the
    // count and signals.
    block.read(r.wanted, r.first, r.count);
    ASSERT_EQ(block.count(), r.count);
    for (const int s : r.wanted) {
      const PhysicalScale scale(sigs[s]);
      const double *v = block.values(s);
      ASSERT_NE(v, nullptr);
      for (std::size_t k = 0; k < r.count; ++k)
        ASSERT_EQ(v[k], scale.value(h.getdata(s, r.first + static_cast<std::int64_t>(k))))
            << "signal " << s << " sample " << r.first + static_cast<std::int64_t>(k);
    }
    // Signals not asked for have no values: after the read of signal 0 alone, 1 is tried,
    // otherwise the invalid index -1.
    EXPECT_EQ(block.values(r.wanted.size() == 1 ? 1 : -1), nullptr);
  }
  // The physical value of a sample, and of a signal without a digital range.
  EXPECT_DOUBLE_EQ(PhysicalScale(sigs[1]).value(1023), -5.5 + (1023.0 + 2048) * 11 / 4095);
  // Digital maximum minus minimum is 0 here, so dividing by it is out. The result is the same -500
  // for 5 and for -300.
  EXPECT_EQ(PhysicalScale(sigs[3]).value(5), -500);
  EXPECT_EQ(PhysicalScale(sigs[3]).value(-300), -500);
}

TEST(SampleBlock, DerivesBipolarAndAverageFromTheValuesItRead)
{
  edftest::TempDir dir;
  const std::string path = dir.file("mixed.edf");
  edftest::EdfFile f;
  edftest::SignalHeader fp1, f3, resp;
  f3.label = "EEG F3";
  // Gives the two signals different scales, so subtracting digital values instead of physical ones
  // would fail.
  f3.physmin = "-100";
  resp.label = "Resp";
  f.signalheaders = {fp1, f3, resp};
  f.records(3, [](int s, std::int64_t k) { return static_cast<std::int16_t>((k * 37 + s * 1000) % 2000 - 1000); });
  f.write(path);
  EDFfilehandler h(10000);
  ASSERT_EQ(h.openfile(path.c_str()), 1);
  const std::vector<SignalInfo> sigs = readsignals(h);
  SampleBlock block(h, sigs);
  block.read({0, 1}, 100, 400);
  const double *a = block.values(0), *b = block.values(1);
  // derive writes one value per sample read, so the buffer must hold the 400 asked for above.
  std::vector<double> out(400);
  block.derive(*bipolar(sigs, 0, 1, -2), out.data());
  // The gain applies to the difference, not to one signal: values 10 and 4 with gain -2 give -12.
  for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], -2 * (a[i] - b[i]));
  block.derive(*averagereference(sigs, 0, {1, 0}), out.data());
  // Signal 0 counts in its own average: with 10 and 4 the mean is 7 and the trace 3.
  for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], a[i] - (b[i] + a[i]) / 2);
  // A signal not read derives as zeros rather than from stale values.
  block.derive(*single(sigs, 2), out.data());
  // The buffer still held the average trace, so zeros here mean that derive wrote them.
  for (const double v : out) ASSERT_EQ(v, 0);
}
