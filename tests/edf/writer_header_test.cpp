/*
 * Checks the header bytes that opennewfile(), addsignaldata() and addannotsignaldata() put on
 * disk, and the state the handler keeps beside them. A test creates a file in a temporary
 * directory, fetches its contents through ondisk(), which first flushes held writes, and compares
 * substrings at fixed offsets. The order of calls matters: opennewfile() fixes the signal count
 * and writes a blank header, then the signals fill their entries one by one, with the annotation
 * signal last. Refused calls must leave counts and bytes as they were.
 */
#include <cstdio>
#include <ctime>

#include <gtest/gtest.h>

#include "edf/edffilehandler.h"
#include "tests/edf/writer_fixture.h"
#include "tests/support/edfbuilder.h"
#include "tests/support/tempdir.h"

using namespace edftest;
using namespace writertest;

TEST(WriterHeader, NewFileOfThreeSignalsIsExactly1024BytesWithTheListedFields)
{
  TempDir dir;
  EDFfilehandler h(100);
  ASSERT_EQ(h.opennewfile(dir.file("a.edf").c_str(), "Patient X", "Recording Y", "01.02.03",
                          "04.05.06", 1.0f, 3),
            1);
  const std::string b = ondisk(h);
  // A header takes 256 bytes for the file and 256 for each signal, so three signals give 256 * (3
  // + 1) = 1024. The last 768 bytes are still spaces because no signal has been described yet.
  ASSERT_EQ(b.size(), 1024u);
  EXPECT_EQ(b.substr(0, 8), "0       ");
  EXPECT_EQ(b.substr(8, 80), field("Patient X", 80));
  EXPECT_EQ(b.substr(88, 80), field("Recording Y", 80));
  EXPECT_EQ(b.substr(168, 8), "01.02.03");
  EXPECT_EQ(b.substr(176, 8), "04.05.06");
  EXPECT_EQ(b.substr(184, 8), "1024    ");
  EXPECT_EQ(b.substr(192, 44), std::string(44, ' '));
  EXPECT_EQ(b.substr(236, 8), "0       ");
  EXPECT_EQ(b.substr(244, 8), "1.000000");
  EXPECT_EQ(b.substr(252, 4), "3   ");
  EXPECT_EQ(b.substr(256), std::string(768, ' '));
  EXPECT_EQ(h.headersize, 1024);
  EXPECT_EQ(h.numofrecords, 0);
  EXPECT_EQ(h.numofsignals, 3);
  EXPECT_EQ(h.cachestart, 1024);
  EXPECT_EQ(h.annotsignal, -1);
  EXPECT_TRUE(h.iswritable());
}

TEST(WriterHeader, MissingDateAndTimeTakeTheLocalClock)
{
  TempDir dir;
  auto clock = [](const char *format) {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[16];
    std::strftime(text, sizeof text, format, &tm);
    return std::string(text);
  };
  // A null pointer and an empty string both count as missing; each round uses a new handler and
  // recreates the same path.
  for (const char *missing : {static_cast<const char *>(nullptr), ""}) {
    EDFfilehandler h(100);
    // The day is read before and after the call, so a run that crosses midnight still matches one
    // of the two.
    const std::string daybefore = clock("%d.%m.%y");
    ASSERT_EQ(h.opennewfile(dir.file("a.edf").c_str(), "", "", missing, missing, 1.0f, 1), 1);
    const std::string dayafter = clock("%d.%m.%y");
    const std::string b = ondisk(h);
    const std::string date = b.substr(168, 8);
    const std::string time = b.substr(176, 8);
    EXPECT_TRUE(date == daybefore || date == dayafter) << date;
    EXPECT_EQ(std::string(h.startdate), date);
    int hour = -1, minute = -1, second = -1;
    char tail = 0;
    // The %c must find nothing: a result of 3 means that the text ends right after the seconds.
    // Since %2d also accepts a single digit or leading spaces, the dots are checked at positions 2
    // and 5 as well.
    ASSERT_EQ(std::sscanf(time.c_str(), "%2d.%2d.%2d%c", &hour, &minute, &second, &tail), 3)
        << time;
    // A second of 60 is let through for leap seconds.
    EXPECT_TRUE(time[2] == '.' && time[5] == '.' && hour < 24 && minute < 60 && second < 61) << time;
    EXPECT_EQ(std::string(h.starttime), time);
  }
}

TEST(WriterHeader, LongTextsAreCutToTheirFieldsAndHeldCut)
{
  TempDir dir;
  EDFfilehandler h(100);
  const std::string patient(100, 'p');
  // With no signals the header is just 256 bytes. A null recording text becomes spaces, and date
  // and time are cut to 8 characters without a check of their format, so "2024-01-02" ends as
  // "2024-01-".
  ASSERT_EQ(h.opennewfile(dir.file("a.edf").c_str(), patient.c_str(), nullptr, "2024-01-02",
                          "10:11:12 extra", 1.0f, 0),
            1);
  const std::string b = ondisk(h);
  ASSERT_EQ(b.size(), 256u);
  EXPECT_EQ(b.substr(8, 80), std::string(80, 'p'));
  EXPECT_EQ(b.substr(88, 80), std::string(80, ' '));
  EXPECT_EQ(b.substr(168, 8), "2024-01-");
  EXPECT_EQ(b.substr(176, 8), "10:11:12");
  EXPECT_EQ(std::string(h.patientid), std::string(80, 'p'));
  EXPECT_EQ(std::string(h.startdate), "2024-01-");
}

// Header numbers are written with '.', whatever the locale says.
TEST(WriterHeader, DurationIsWrittenAsPercentFCutTo8EvenUnderACommaLocale)
{
  NumericLocale comma("de_DE.UTF-8");
  ASSERT_TRUE(comma.ok()) << "de_DE.UTF-8 must be installed (scripts/setup.sh)";
  // %f gives six decimals, so 10.0 becomes "10.000000", nine characters, and loses its last zero
  // to the field of 8. The other three texts fit exactly.
  const std::pair<float, const char *> cases[] = {
      {0.5f, "0.500000"}, {1.0f, "1.000000"}, {10.0f, "10.00000"}, {0.001f, "0.001000"}};
  TempDir dir;
  for (const auto &[duration, text] : cases) {
    EDFfilehandler h(100);
    ASSERT_EQ(h.opennewfile(dir.file("a.edf").c_str(), "", "", "x", "y", duration, 1), 1);
    EXPECT_EQ(ondisk(h).substr(244, 8), text);
  }
}

TEST(WriterHeader, SignalEntriesLandInTheirFieldsUnderACommaLocale)
{
  NumericLocale comma("de_DE.UTF-8");
  ASSERT_TRUE(comma.ok()) << "de_DE.UTF-8 must be installed (scripts/setup.sh)";
  TempDir dir;
  EDFfilehandler h(100);
  const int ns = 2;
  ASSERT_EQ(h.opennewfile(dir.file("a.edf").c_str(), "", "", "x", "y", 1.0f, ns), 1);
  ASSERT_EQ(h.addsignaldata("A label of twenty ch", "AgAgCl", "uV", -500.5f, 1234.25f, -2048,
                            2047, "HP:0.1Hz", 200),
            1);
  ASSERT_EQ(h.addsignaldata("ECG", nullptr, "mV", -5.0f, 5.0f, -32768, 32767, "", 100), 1);
  const std::string b = ondisk(h);
  ASSERT_EQ(b.size(), 256u * (ns + 1));
  // Header fields are grouped by kind: a field's values for the ns signals stand together before
  // the next field begins. `start` is the summed width of the fields before it, so signal 1's
  // physical minimum lies at 256 + 2 * 104 + 1 * 8 = 472.
  auto entry = [&](int start, int width, int i) {
    return b.substr(256 + ns * start + i * width, width);
  };
  EXPECT_EQ(entry(0, 16, 0), "A label of twent");
  EXPECT_EQ(entry(16, 80, 0), field("AgAgCl", 80));
  EXPECT_EQ(entry(96, 8, 0), "uV      ");
  EXPECT_EQ(entry(104, 8, 0), "-500.500");
  EXPECT_EQ(entry(112, 8, 0), "1234.250");
  EXPECT_EQ(entry(120, 8, 0), "-2048   ");
  EXPECT_EQ(entry(128, 8, 0), "2047    ");
  EXPECT_EQ(entry(136, 80, 0), field("HP:0.1Hz", 80));
  EXPECT_EQ(entry(216, 8, 0), "200     ");
  EXPECT_EQ(entry(224, 32, 0), std::string(32, ' '));
  EXPECT_EQ(entry(0, 16, 1), field("ECG", 16));
  EXPECT_EQ(entry(16, 80, 1), std::string(80, ' '));
  EXPECT_EQ(entry(104, 8, 1), "-5.00000");
  EXPECT_EQ(entry(136, 80, 1), std::string(80, ' '));
  EXPECT_EQ(entry(216, 8, 1), "100     ");
  // Offsets and record size count samples, not bytes: signal 1 starts after the 200 samples of
  // signal 0, and 200 + 100 make a record of 300.
  EXPECT_EQ(h.signaloffset[0], 0);
  EXPECT_EQ(h.signaloffset[1], 200);
  EXPECT_EQ(h.recordsize, 300);
  EXPECT_EQ(h.numofaddedsignals, 2);
}

// The annotation signal's ranges and the reserved field are the ones every
// EDF+ reader expects; the file becomes EDF+ only with its annotation signal.
TEST(WriterHeader, AnnotationSignalOnlyAsTheLastSignalAndItMakesTheFileEdfPlus)
{
  TempDir dir;
  EDFfilehandler h(100);
  const int ns = 3;
  ASSERT_EQ(h.opennewfile(dir.file("a.edf").c_str(), "", "", "x", "y", 1.0f, ns), 1);
  ASSERT_EQ(h.addsignaldata("EEG", "", "uV", -1, 1, -1, 1, "", 10), 1);
  EXPECT_EQ(h.addannotsignaldata(20), 0);  // two headers still blank
  EXPECT_EQ(h.annotsignal, -1);
  EXPECT_EQ(h.numofaddedsignals, 1);
  ASSERT_EQ(h.addsignaldata("EEG2", "", "uV", -1, 1, -1, 1, "", 10), 1);
  EXPECT_EQ(ondisk(h).substr(192, 44), std::string(44, ' '));
  ASSERT_EQ(h.addannotsignaldata(20), 1);
  EXPECT_EQ(h.annotsignal, 2);
  EXPECT_EQ(h.numofgraphsingals(), 2);
  // The buffer is counted in bytes: 20 samples of two bytes each.
  EXPECT_EQ(h.annotbuf.size(), 40u);
  EXPECT_EQ(h.addannotsignaldata(20), 0);  // none left
  const std::string b = ondisk(h);
  auto entry = [&](int start, int width) { return b.substr(256 + ns * start + 2 * width, width); };
  EXPECT_EQ(entry(0, 16), "EDF Annotations ");
  EXPECT_EQ(entry(16, 80), std::string(80, ' '));
  EXPECT_EQ(entry(96, 8), std::string(8, ' '));
  EXPECT_EQ(entry(104, 8), "-1.00000");
  EXPECT_EQ(entry(112, 8), "1.000000");
  EXPECT_EQ(entry(120, 8), "-32768  ");
  EXPECT_EQ(entry(128, 8), "32767   ");
  EXPECT_EQ(entry(136, 80), std::string(80, ' '));
  EXPECT_EQ(entry(216, 8), "20      ");
  EXPECT_EQ(b.substr(192, 44), field("EDF+C", 44));
}

// The arrays and the header area hold ns entries; one more signal would
// write past both.
TEST(WriterHeader, MoreSignalsThanNsAreRefused)
{
  TempDir dir;
  EDFfilehandler h(100);
  ASSERT_EQ(h.opennewfile(dir.file("a.edf").c_str(), "", "", "x", "y", 1.0f, 1), 1);
  ASSERT_EQ(h.addsignaldata("A", "", "", 0, 1, 0, 1, "", 5), 1);
  const std::string before = ondisk(h);
  EXPECT_EQ(h.addsignaldata("B", "", "", 0, 1, 0, 1, "", 5), 0);
  EXPECT_EQ(h.numofaddedsignals, 1);
  EXPECT_EQ(h.recordsize, 5);
  EXPECT_EQ(ondisk(h), before);
}

TEST(WriterHeader, ManySignalsGetTheirWholeBlankHeaderAndReadBack)
{
  TempDir dir;
  const std::string path = dir.file("a.edf");
  const int ns = 300;
  {
    EDFfilehandler h(100);
    ASSERT_EQ(h.opennewfile(path.c_str(), "", "", "x", "y", 1.0f, ns), 1);
    const std::string b = ondisk(h);
    ASSERT_EQ(b.size(), 256u * (ns + 1));
    EXPECT_EQ(b.substr(184, 8), "77056   ");
    EXPECT_EQ(b.substr(256), std::string(256 * ns, ' '));
    for (int i = 0; i < ns; ++i)
      ASSERT_EQ(h.addsignaldata(("Signal " + std::to_string(i)).c_str(), "", "uV", -1, 1, -1, 1,
                                "", 2),
                1);
    // With 2 samples per record, sample 3 is the second one of record 1. Records 0 and 1 are both
    // created, which the return value 2 reports as an append.
    ASSERT_EQ(h.putdata(ns - 1, 3, 1234), 2);
    h.closefile();
  }
  // A second handler has to take the signal and record counts from disk, so this also checks what
  // closefile() stored.
  EDFfilehandler r(100);
  ASSERT_EQ(r.openfile(path.c_str()), 1);
  EXPECT_EQ(r.numofsignals, ns);
  EXPECT_EQ(r.numofrecords, 2);
  char label[17];
  ASSERT_EQ(r.getsignaldata(ns - 1, label, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr),
            1);
  EXPECT_STREQ(label, "Signal 299");
  EXPECT_EQ(r.getdata(ns - 1, 3), 1234);
}

TEST(WriterHeader, SignalCountsTheFieldCannotHoldAndUncreatablePathsAreRefused)
{
  TempDir dir;
  EDFfilehandler h(100);
  // The count field is 4 characters wide, so 9999 is the largest number it can hold; a negative
  // count is refused too. After each refusal no stream is held, and the same handler can still
  // create a file.
  EXPECT_EQ(h.opennewfile(dir.file("a.edf").c_str(), "", "", "x", "y", 1.0f, -1), 0);
  EXPECT_EQ(h.opennewfile(dir.file("a.edf").c_str(), "", "", "x", "y", 1.0f, 10000), 0);
  EXPECT_EQ(h.file, nullptr);
  EXPECT_EQ(h.opennewfile(dir.file("no/such/folder.edf").c_str(), "", "", "x", "y", 1.0f, 1), 0);
  EXPECT_EQ(h.file, nullptr);
  EXPECT_EQ(h.opennewfile(dir.file("b.edf").c_str(), "", "", "x", "y", 1.0f, 9999), 1);
  EXPECT_EQ(ondisk(h).substr(252, 4), "9999");
}
