// The file handler under real faults: reads that fail (the preloaded
// read-fault library), files changed on disk while open, and the access
// mode of the descriptor it holds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "edf/edffilehandler.h"
#include "tests/edf/opened.h"
#include "tests/support/edfbuilder.h"
#include "tests/support/readfault.h"
#include "tests/support/tempdir.h"

using namespace edftest;
using readertest::Opened;

namespace {

// Values repeat every 1000 samples, so sample 1030 of signal 0 is 30 again; the step of 1000 per
// signal keeps the two signals' values apart.
std::int16_t ramp(int s, std::int64_t k) { return static_cast<std::int16_t>(s * 1000 + k % 1000); }
// Negative for both signals of the layout, from -7 down, so no sample written with it equals one
// of ramp's: sample 99 of signal 0 is -106 here and 99 there.
std::int16_t other(int s, std::int64_t k) { return static_cast<std::int16_t>(-ramp(s, k) - 7); }

// Two signals of 100 and 50 samples a record, 300 bytes a record from byte
// 768 on; a cache of 100 samples covers less than one record.
EdfFile layout(int records = 20, std::int16_t (*sample)(int, std::int64_t) = ramp)
{
  // With the default 20 records signal 0 has 2000 samples, signal 1 has 1000, and the file ends at
  // byte 768 + 20 * 300 = 6768.
  EdfFile f;
  SignalHeader a, b;
  a.spr = "100";
  b.label = "EEG Fp2";
  b.spr = "50";
  f.signalheaders = {a, b};
  f.records(records, sample);
  return f;
}
constexpr std::int64_t data = 768, record = 300;

// Byte offset of sample k of signal 0.
std::int64_t signal0(std::int64_t k) { return data + record * (k / 100) + 2 * (k % 100); }


}  // namespace

struct OpenFaultCase {
  const char *name;
  // Called once the file exists, because its path is not known before; the fault lasts as long as
  // the returned object.
  std::function<ReadFault(const std::string &)> fault;
};

class ReadErrorDuringOpen : public ::testing::TestWithParam<OpenFaultCase> {};

// The fault is set after the file is written and before the open, and is held to the end of the
// test. The open has to give up its stream and report the same EIO twice: as its own error and as
// a read failure in the header part.
TEST_P(ReadErrorDuringOpen, RefusesWithTheSystemsReason)
{
  SORVANE_REQUIRE_READFAULT();
  TempDir dir;
  const std::string path = dir.file("rec.edf");
  layout().write(path);
  const ReadFault fault = GetParam().fault(path);
  EDFfilehandler h(100);
  EXPECT_EQ(h.openfile(path.c_str()), 0);
  EXPECT_EQ(h.openerror(), EDF_OPEN_READ_ERROR);
  EXPECT_STREQ(h.openerrordescription(), std::strerror(EIO));
  EXPECT_EQ(h.file, nullptr);
  EXPECT_EQ(h.readfailure().part, EDF_READ_HEADER);
  EXPECT_EQ(h.readfailurereason(), std::strerror(EIO));
}

// Two signals make a header of 768 bytes. Byte 600 lies past the fixed first 256, so the second
// case puts the failure in the signal headers and not at the first read.
INSTANTIATE_TEST_SUITE_P(
    Faults, ReadErrorDuringOpen,
    ::testing::Values(OpenFaultCase{"EveryRead", [](const std::string &p) { return ReadFault::always(p); }},
                      OpenFaultCase{"ASignalHeaderByte",
                                    [](const std::string &p) { return ReadFault::range(p, 600, 601); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ReadErrors, SamplesStopBeforeTheFirstByteThatCouldNotBeRead)
{
  SORVANE_REQUIRE_READFAULT();
  Opened o(layout(), "rec.edf", 100);
  ASSERT_EQ(o.result, 1);
  // Sample 1030 is number 30 of record 10, so it lies at byte 768 + 300 * 10 + 2 * 30 = 3828.
  const std::int64_t bad = signal0(1030);
  ReadFault fault = ReadFault::range(o.path, bad, bad + 2);

  // 12345 is outside ramp's range, so an element that still has it was not written.
  std::vector<int> out(2000, 12345);
  EXPECT_EQ(o.h.getsamples(0, 0, 2000, out.data()), 1030);
  for (std::int64_t k = 0; k < 1030; ++k) ASSERT_EQ(out[k], ramp(0, k)) << k;
  EXPECT_EQ(out[1030], 12345) << "nothing is delivered past the failed read";
  EXPECT_EQ(o.h.getdata(0, 1029), ramp(0, 1029));
  EXPECT_EQ(o.h.getdata(0, 1030), 0);
  // Its neighbours in the same window were not read either.
  EXPECT_EQ(o.h.getsamples(0, 1031, 5, out.data()), 0);

  // The request from sample 1031 came back empty too, but the failure on record still names byte
  // 3828, where reading first stopped.
  const EDFreadfailure &f = o.h.readfailure();
  EXPECT_EQ(f.error, EIO);
  EXPECT_EQ(f.part, EDF_READ_SAMPLES);
  EXPECT_EQ(f.signal, 0);
  EXPECT_EQ(f.offset, bad);
  // The text counts signals from 1, while the signal field counts from 0.
  EXPECT_EQ(o.h.readfailureplace(), "samples of signal 1 at byte " + std::to_string(bad));
  EXPECT_EQ(o.h.readfailurereason(), "Input/output error");

  // Other bytes of the file read as before.
  EXPECT_EQ(o.h.getsamples(1, 500, 50, out.data()), 50);
  EXPECT_EQ(out[49], ramp(1, 549));
  // Sample 1100 opens record 11 at byte 4068, well past the fault.
  EXPECT_EQ(o.h.getsamples(0, 1100, 100, out.data()), 100);
}

TEST(ReadErrors, AReadThatFailsOnceIsReadAgainWhenTheWindowComesBack)
{
  SORVANE_REQUIRE_READFAULT();
  Opened o(layout(), "rec.edf", 100);
  ASSERT_EQ(o.result, 1);
  // Set after the open, whose own reads would otherwise use up the single failure.
  ReadFault fault = ReadFault::once(o.path);
  std::vector<int> out(100);
  EXPECT_EQ(o.h.getsamples(0, 1000, 100, out.data()), 0);
  EXPECT_EQ(o.h.readfailure().offset, signal0(1000));
  // Moves the window away from sample 1000, so that the next request has to go back to the file.
  EXPECT_EQ(o.h.getsamples(0, 0, 10, out.data()), 10);
  EXPECT_EQ(o.h.getsamples(0, 1000, 100, out.data()), 100);
  EXPECT_EQ(out[99], ramp(0, 1099));
  EXPECT_EQ(o.h.readfailure().offset, signal0(1000)) << "the first failure is the one kept";
}

TEST(ReadErrors, AnnotationsAreNeverMadeOfBytesThatWereNotRead)
{
  SORVANE_REQUIRE_READFAULT();
  // Signal 0 of 10 samples and an area of 60 bytes: record r's area lies
  // at 768 + 80 r + 20.
  EdfFile f;
  SignalHeader s;
  s.spr = "10";
  f.signalheaders = {s, annotationsignal(30)};
  // Each area starts with a 5-byte timekeeping TAL, followed by the "Event" TAL in bytes 5 to 15.
  // In record 2 the second annotation starts at byte 16.
  f.records(3, ramp, [](int r) {
    const std::string n = std::to_string(r);
    std::string area = timekeeping("+" + n) + tal("+" + n, {"Event" + n});
    if (r == 2) area += tal("+2.5", {"Second"});
    return area;
  });
  Opened o(f, "rec.edf", 10);
  ASSERT_EQ(o.result, 1);
  // Gives 868 for record 1 and 948 for record 2.
  auto area = [](int r) { return 768 + 80 * r + 20; };
  std::string text;

  {
    // Inside record 1's one annotation.
    ReadFault fault = ReadFault::range(o.path, area(1) + 8, area(1) + 9);
    // Taken just before the request, so that the growth checked below belongs to it.
    const std::int64_t before = o.h.unreadcount();
    EXPECT_EQ(o.h.getannotation(1, 1, text, nullptr, -1), 0);
    EXPECT_EQ(text, "");
    EXPECT_GT(o.h.unreadcount(), before);
    EXPECT_EQ(o.h.readfailure().part, EDF_READ_ANNOTATIONS);
    EXPECT_EQ(o.h.readfailure().record, 1);
    // The fault is still in force here, but record 0's area lies outside its range.
    EXPECT_EQ(o.h.getannotation(0, 1, text, nullptr, -1), 1);
    EXPECT_EQ(text, "Event0");
  }
  {
    // Inside record 2's second annotation: the first was read whole.
    ReadFault fault = ReadFault::range(o.path, area(2) + 20, area(2) + 21);
    // Byte 20 is the separator after the onset "+2.5", behind the end of the first annotation at
    // byte 15.
    EXPECT_EQ(o.h.getannotation(2, 1, text, nullptr, -1), 1);
    EXPECT_EQ(text, "Event2");
    EXPECT_EQ(o.h.getannotation(2, 2, text, nullptr, -1), 0);
  }
  // The fault ended with its block. The area that was read in part has to be fetched again, or
  // "Second" would stay lost.
  EXPECT_EQ(o.h.getannotation(2, 2, text, nullptr, -1), 1);
  EXPECT_EQ(text, "Second");
}

struct ChangeCase {
  const char *name;
  // Alters the file by its path alone, as another program would, while the handler has it open.
  std::function<void(const std::string &path)> change;
};

class ChangedOnDisk : public ::testing::TestWithParam<ChangeCase> {};

// Once the file is not the one opened, nothing more is read from it: the
// cache gives what it read before, and no new byte, laid out by the old
// header, ever comes out.
TEST_P(ChangedOnDisk, IsSeenAndNothingMoreIsRead)
{
  TempDir dir;
  const std::string path = dir.file("rec.edf");
  layout().write(path);
  // Fixes the modification time, so that an overwrite of equal size shows by its newer time and
  // the replaced file can be given the same one.
  ASSERT_TRUE(agefile(path));
  EDFfilehandler h(100);
  ASSERT_EQ(h.openfile(path.c_str()), 1);
  std::vector<int> out(100);
  // Puts samples 0 to 99 into the cache before the change; the same request after the change
  // depends on it.
  ASSERT_EQ(h.getsamples(0, 0, 100, out.data()), 100);
  EXPECT_FALSE(h.filechanged());

  GetParam().change(path);
  EXPECT_TRUE(h.filechanged());
  EXPECT_TRUE(h.changeseen());
  EXPECT_EQ(h.getsamples(0, 0, 100, out.data()), 100) << "what the cache holds stays";
  EXPECT_EQ(out[99], ramp(0, 99));
  const std::int64_t before = h.unreadcount();
  // Neither this request nor the next can be met from the 100 cached samples, so both would need
  // the file.
  EXPECT_EQ(h.getsamples(0, 500, 100, out.data()), 0);
  EXPECT_EQ(h.getdata(1, 700), 0);
  EXPECT_GT(h.unreadcount(), before);
  // 20 records of 100 samples, even where the file was cut to its header or grew by five records.
  EXPECT_EQ(h.samplesinfile(0), 2000) << "the length is the one the open found";
  EXPECT_EQ(h.readfailure().error, 0) << "a change is no read error";
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedOnDisk,
    ::testing::Values(
        ChangeCase{"OverwrittenInPlace",
                   [](const std::string &p) {
                     const std::string bytes = layout(20, other).bytes();
                     // Opening for input as well as output keeps the stream from emptying the file
                     // first, so size and inode stay as they were and the contents alone differ.
                     std::fstream out(p, std::ios::in | std::ios::out | std::ios::binary);
                     out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
                   }},
        ChangeCase{"Truncated", [](const std::string &p) { ASSERT_EQ(truncate(p.c_str(), 768), 0); }},
        ChangeCase{"Grown",
                   [](const std::string &p) {
                     std::ofstream out(p, std::ios::app | std::ios::binary);
                     out << std::string(5 * record, '\1');
                   }},
        // Same size and the same modification time: only the inode tells.
        ChangeCase{"ReplacedUnderItsName",
                   [](const std::string &p) {
                     layout(20, other).write(p + ".new");
                     ASSERT_TRUE(agefile(p + ".new"));
                     // The open descriptor still refers to the old file after the rename, so the
                     // change can be seen only by looking at the path again.
                     ASSERT_EQ(std::rename((p + ".new").c_str(), p.c_str()), 0);
                   }},
        ChangeCase{"Deleted", [](const std::string &p) { ASSERT_EQ(unlink(p.c_str()), 0); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ChangedOnDisk, FilesTheHandlerWritesAreNotWatched)
{
  TempDir dir;
  const std::string path = dir.file("new.edf");
  EDFfilehandler h(100);
  ASSERT_EQ(h.opennewfile(path.c_str(), "X", "Y", "", "", 1.0f, 1), 1);
  ASSERT_EQ(h.addsignaldata("S", "", "uV", -1, 1, -100, 100, "", 10), 1);
  // 300 samples make 30 records of 10. They change the file's size and time through the handler
  // itself, which must not count as a change from outside.
  for (int k = 0; k < 300; ++k) ASSERT_NE(h.appenddata(0, static_cast<std::int16_t>(k)), 0);
  h.flushwrites();
  EXPECT_FALSE(h.filechanged());
  EXPECT_EQ(h.getdata(0, 250), 250);
}

struct AccessCase {
  const char *name;
  bool readonly;
  // The access mode expected of the descriptor, O_RDONLY or O_RDWR.
  int mode;
};

class DescriptorAccess : public ::testing::TestWithParam<AccessCase> {};

// A viewer's descriptor is read-only, so that closing it tells no watcher
// of a write.
TEST_P(DescriptorAccess, FollowsTheReadonlyFlagSetBeforeTheOpen)
{
  TempDir dir;
  const std::string path = dir.file("rec.edf");
  layout(2).write(path);
  EDFfilehandler h(100);
  // Has to come before the open, which settles the descriptor's mode.
  h.readonly = GetParam().readonly;
  ASSERT_EQ(h.openfile(path.c_str()), 1);
  EXPECT_EQ(accessmode(fileno(h.file)), GetParam().mode);
  EXPECT_EQ(h.iswritable(), GetParam().mode == O_RDWR);
}

INSTANTIATE_TEST_SUITE_P(Modes, DescriptorAccess,
                         ::testing::Values(AccessCase{"Readonly", true, O_RDONLY},
                                           AccessCase{"Writable", false, O_RDWR}),
                         [](const auto &info) { return std::string(info.param.name); });
