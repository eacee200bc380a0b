// The real window under real faults: reads that fail while a recording is
// shown and exported (the preloaded read-fault library), recordings
// truncated, overwritten and grown between paints and during an export,
// and a full file system.  For each: the box the user gets, that nothing
// is drawn or exported from bytes the file did not give, and that no CSV
// is left behind while an existing one keeps its bytes.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/reliability/viewerdriver.h"
#include "tests/support/edfbuilder.h"
#include "tests/support/readfault.h"
#include "tests/support/tempdir.h"
#include "viewer/sorvanewindow.h"
#include "viewer/uiseams.h"

using namespace edftest;
using reliability::BoxRecorder;
using reliability::grabplot;

namespace {

QString q(const std::string &s) { return QString::fromStdString(s); }

std::int16_t saw(int s, std::int64_t k) { return static_cast<std::int16_t>((k * 397 + s * 5000) % 20000 - 10000); }

// Four signals of 256 samples a second over a minute, with annotations in
// records 0, 20 and 40: a record is 1054 samples, so the viewer's cache
// holds about ten of them and a view at 30 s must read the file.  The
// record count is -1, as a recorder leaves it while it is still writing.
EdfFile recording(std::int16_t (*sample)(int, std::int64_t) = saw, int seconds = 60)
{
  EdfFile f;
  f.numrecords = "-1";
  // Digital 0 lies a quarter up the band, clear of the zero line and the
  // grid: a run of invented zeros would show as a line of its own.
  SignalHeader s;
  s.digmin = "-10000";
  s.digmax = "30000";
  f.signalheaders = {s, s, s, s, annotationsignal(15)};
  f.records(seconds, sample, [](int r) {
    std::string area = timekeeping("+" + std::to_string(r));
    if (r % 20 == 0) area += tal("+" + std::to_string(r) + ".5", {"Event " + std::to_string(r)});
    return area;
  });
  return f;
}
constexpr std::int64_t recordbytes = 2 * (4 * 256 + 15);
constexpr std::int64_t headerbytes = 256 * 6;

// Pixels of the trace's grey, wholly or half lit, inside the plot's
// `bands` bands between columns `from` and `to`, away from the band
// labels, the axes and the time axis: the frame there is black and green.
int tracepixels(const QImage &plot, int bands, int from = 200, int to = -1)
{
  if (to < 0) to = plot.width() - 20;
  const int band = plot.height() / bands;
  int n = 0;
  for (int g = 0; g < bands; ++g)
    for (int y = g * band + 22; y < std::min((g + 1) * band - 12, plot.height() - 25); ++y)
      for (int x = from; x < to; ++x) {
        const QRgb c = plot.pixel(x, y);
        if (qRed(c) == qGreen(c) && qGreen(c) == qBlue(c) && qRed(c) >= 0x40) ++n;
      }
  return n;
}

// The lines of a box's text.
QStringList lines(const BoxRecorder::Box &box) { return box.text.split('\n'); }

struct Shown {
  TempDir dir;
  std::string path, csv;
  BoxRecorder boxes;
  SorvaneWindow w;
  explicit Shown(const EdfFile &f = recording())
  {
    path = dir.file("rec.edf");
    csv = dir.file("out.csv");
    f.write(path);
    agefile(path);
    std::ofstream(csv) << "an older export\n";
    w.resize(800, 600);
    w.show();
  }
  bool open() { return w.fileOpen(path.c_str()); }
  int shown()
  {
    int n = 0;
    for (int i = 0; i < w.edfHandler().numofgraphsingals(); ++i) n += w.getShowSignal(i) ? 1 : 0;
    return n;
  }
  // Lets queued boxes come.
  static void settle() { QApplication::processEvents(); }
  void expectcsvuntouched() const
  {
    EXPECT_EQ(readfile(csv), "an older export\n");
    EXPECT_EQ(folderentries(dir.path()), (std::vector<std::string>{"out.csv", "rec.edf"}));
  }
};

}  // namespace

TEST(ReadFaults, ReadErrorWhileViewingIsToldOnceAndNothingUnreadIsDrawn)
{
  SORVANE_REQUIRE_READFAULT();
  Shown s;
  ASSERT_TRUE(s.open());
  ASSERT_GT(tracepixels(grabplot(s.w), s.shown()), 200);

  // Paints while the box is up, as they come behind a real modal box.
  std::vector<BoxRecorder::Box> seen;
  uiseams::information = [&](QWidget *, const QString &title, const QString &text) {
    seen.push_back({title, text});
    (void)grabplot(s.w);
    Shown::settle();
  };
  ReadFault fault = ReadFault::always(s.path);
  s.w.setStartTime(30);
  const QImage plot = grabplot(s.w);
  EXPECT_TRUE(seen.empty()) << "a box cannot be shown from inside a paint";
  EXPECT_EQ(tracepixels(plot, s.shown()), 0) << "samples that were not read are drawn";
  Shown::settle();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].title, "Cannot read file...");
  EXPECT_EQ(lines(seen[0]).value(0), q(s.path));
  EXPECT_EQ(lines(seen[0]).value(1), "Input/output error");
  s.w.setStartTime(40);
  (void)grabplot(s.w);
  Shown::settle();
  EXPECT_EQ(seen.size(), 1u) << "told once per open";

  s.w.exportToCSV(q(s.csv));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].title, "Cannot read file...");
  EXPECT_EQ(lines(seen[1]).value(1), "Input/output error");
  s.expectcsvuntouched();
}

TEST(ReadFaults, ATraceEndsBeforeTheFirstByteThatCouldNotBeRead)
{
  SORVANE_REQUIRE_READFAULT();
  Shown s;
  ASSERT_TRUE(s.open());
  // Records 32 on cannot be read: of the view from 30 s to 35 s, the first
  // two fifths can.
  const std::int64_t from = headerbytes + 32 * recordbytes;
  ReadFault fault = ReadFault::range(s.path, from, from + 30 * recordbytes);
  s.w.setStartTime(30);
  const QImage plot = grabplot(s.w);
  const int left = 10, width = plot.width() - 20;
  EXPECT_GT(tracepixels(plot, 4, left + 20, left + width / 3), 1000);
  EXPECT_EQ(tracepixels(plot, 4, left + width / 2, left + width - 5), 0)
      << "the trace goes on past what was read";
}

struct ExportFaultCase {
  const char *name;
  std::function<ReadFault(const std::string &)> fault;
  bool existing;  // a CSV of that name is there before
};

class ExportReadFault : public ::testing::TestWithParam<ExportFaultCase> {};

TEST_P(ExportReadFault, StopsWithTheReasonAndLeavesNoFile)
{
  SORVANE_REQUIRE_READFAULT();
  Shown s;
  if (!GetParam().existing) std::remove(s.csv.c_str());
  const std::vector<std::string> before = folderentries(s.dir.path());
  ASSERT_TRUE(s.open());
  {
    ReadFault fault = GetParam().fault(s.path);
    s.w.exportToCSV(q(s.csv));
  }
  ASSERT_EQ(s.boxes.boxes.size(), 1u);
  EXPECT_EQ(s.boxes.boxes[0].title, "Cannot read file...");
  EXPECT_EQ(lines(s.boxes.boxes[0]).value(1), "Input/output error");
  EXPECT_TRUE(s.boxes.boxes[0].text.contains("Nothing was exported to " + q(s.csv)));
  EXPECT_EQ(folderentries(s.dir.path()), before);
  if (GetParam().existing) s.expectcsvuntouched();
  Shown::settle();
  EXPECT_EQ(s.boxes.boxes.size(), 1u) << "the export's box told it";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ExportReadFault,
    ::testing::Values(
        ExportFaultCase{"EveryRead", [](const std::string &p) { return ReadFault::always(p); }, true},
        ExportFaultCase{"OneRead", [](const std::string &p) { return ReadFault::once(p); }, true},
        ExportFaultCase{"BytesInRecord30",
                        [](const std::string &p) {
                          const std::int64_t at = headerbytes + 30 * recordbytes + 700;
                          return ReadFault::range(p, at, at + 1);
                        },
                        false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ReadFaults, ReadErrorDuringTheOpenGivesTheSystemsReason)
{
  SORVANE_REQUIRE_READFAULT();
  Shown s;
  ReadFault fault = ReadFault::always(s.path);
  EXPECT_FALSE(s.open());
  ASSERT_EQ(s.boxes.boxes.size(), 1u);
  EXPECT_EQ(s.boxes.boxes[0].title, "Cannot load file...");
  EXPECT_EQ(lines(s.boxes.boxes[0]), QStringList({q(s.path), "Input/output error"}));
}

TEST(ReadFaults, AnnotationsThatCouldNotBeReadAreSaidToBeMissing)
{
  SORVANE_REQUIRE_READFAULT();
  // The window collects the annotations as it opens the recording.
  Shown s;
  const std::int64_t area = headerbytes + 20 * recordbytes + 2 * 4 * 256;
  ReadFault fault = ReadFault::range(s.path, area + 10, area + 11);
  ASSERT_TRUE(s.open());
  s.w.findChild<QAction *>("annotationsaction")->trigger();
  QTableWidget *table = nullptr;
  QLabel *unread = nullptr;
  for (QWidget *top : QApplication::topLevelWidgets())
    if (top->isVisible() && top != &s.w) {
      if (!table) table = top->findChild<QTableWidget *>();
      if (!unread) unread = top->findChild<QLabel *>("unreadannotations");
    }
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(table->item(0, 1)->text(), "Event 0");
  EXPECT_EQ(table->item(1, 1)->text(), "Event 40");
  EXPECT_NE(unread, nullptr);
  Shown::settle();
  reliability::closedialogs(s.w);
  ASSERT_EQ(s.boxes.boxes.size(), 1u);
  EXPECT_EQ(s.boxes.boxes[0].title, "Cannot read file...");
  EXPECT_TRUE(lines(s.boxes.boxes[0]).value(2).contains("annotations of data record 20"));
}

struct ChangeCase {
  const char *name;
  std::function<void(const std::string &path)> change;
  std::int64_t recordsafter;  // what Reload finds
};

void overwrite(const std::string &path)
{
  const std::string bytes = recording([](int, std::int64_t) -> std::int16_t { return 12000; }).bytes();
  std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
void truncatedata(const std::string &path) { ASSERT_EQ(truncate(path.c_str(), headerbytes + 10 * recordbytes), 0); }
void grow(const std::string &path)
{
  std::ofstream out(path, std::ios::app | std::ios::binary);
  out << std::string(20 * recordbytes, '\0');
}

const ChangeCase changecases[] = {
    {"OverwrittenInPlace", overwrite, 60},
    {"Truncated", truncatedata, 10},
    {"Grown", grow, 80},
};

class ChangedBetweenPaints : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangedBetweenPaints, IsToldOnceRefusesTheExportAndReloadShowsTheNewFile)
{
  Shown s;
  ASSERT_TRUE(s.open());
  s.w.setShowSignal(1, false);
  ASSERT_GT(tracepixels(grabplot(s.w), s.shown()), 200);

  GetParam().change(s.path);
  s.w.setStartTime(30);
  EXPECT_EQ(tracepixels(grabplot(s.w), s.shown()), 0) << "a page of the new bytes in the old layout";
  (void)grabplot(s.w);
  Shown::settle();
  ASSERT_EQ(s.boxes.boxes.size(), 1u);
  EXPECT_EQ(s.boxes.boxes[0].title, "Recording changed...");
  EXPECT_EQ(lines(s.boxes.boxes[0]).value(1), "The recording changed on disk.");

  s.w.exportToCSV(q(s.csv));
  ASSERT_EQ(s.boxes.boxes.size(), 2u);
  EXPECT_EQ(s.boxes.boxes[1].title, "Recording changed...");
  EXPECT_TRUE(s.boxes.boxes[1].text.contains("Nothing was exported to " + q(s.csv)));
  s.expectcsvuntouched();

  QAction *reload = s.w.findChild<QAction *>("reloadaction");
  ASSERT_NE(reload, nullptr);
  EXPECT_EQ(reload->shortcut(), QKeySequence(Qt::Key_F5));
  reload->trigger();
  Shown::settle();
  EXPECT_EQ(s.boxes.boxes.size(), 2u);
  EXPECT_TRUE(s.w.fileIsOpen());
  EXPECT_EQ(s.w.edfHandler().numofrecords, GetParam().recordsafter);
  EXPECT_EQ(s.w.getStartTime(), 30);
  EXPECT_EQ(s.w.getScreenTime(), 5);
  EXPECT_FALSE(s.w.getShowSignal(1));
  EXPECT_TRUE(s.w.getShowSignal(0));
  EXPECT_EQ(s.w.windowTitle(), "Sorvane : rec.edf");
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedBetweenPaints, ::testing::ValuesIn(changecases),
                         [](const auto &info) { return std::string(info.param.name); });

class ChangedDuringExport : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangedDuringExport, IsRefusedAndLeavesNoFile)
{
  // One signal of three 100000-sample records: two blocks of lines, and
  // the change comes between them.
  EdfFile f;
  SignalHeader one;
  one.spr = "100000";
  f.signalheaders = {one};
  f.records(3, saw);
  Shown s(f);
  ASSERT_TRUE(s.open());
  const int delay = uiseams::progressdelay;
  uiseams::progressdelay = 0;
  QTimer::singleShot(0, [&] { GetParam().change(s.path); });
  s.w.exportToCSV(q(s.csv));
  uiseams::progressdelay = delay;
  ASSERT_EQ(s.boxes.boxes.size(), 1u);
  EXPECT_EQ(s.boxes.boxes[0].title, "Recording changed...");
  s.expectcsvuntouched();
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedDuringExport, ::testing::ValuesIn(changecases),
                         [](const auto &info) { return std::string(info.param.name); });

// A file system of 64 KiB of its own (tmpfs in a mount namespace of this
// test's process), filled by the export.
TEST(WriteFaults, FullFileSystemGivesTheSystemsReason)
{
  Shown s;
  TempDir small;
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
      || mount("tmpfs", small.path().c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "no file system of our own can be mounted here: " << std::strerror(errno);
  struct Unmount {
    std::string at;
    ~Unmount() { umount(at.c_str()); }
  } unmount{small.path()};
  const std::string csv = small.file("out.csv");
  std::ofstream(csv) << "an older export\n";
  ASSERT_TRUE(s.open());
  s.w.exportToCSV(q(csv));
  ASSERT_EQ(s.boxes.boxes.size(), 1u);
  EXPECT_EQ(s.boxes.boxes[0].title, "Cannot write file...");
  EXPECT_EQ(lines(s.boxes.boxes[0]), QStringList({q(csv), QString::fromLocal8Bit(std::strerror(ENOSPC))}));
  EXPECT_EQ(readfile(csv), "an older export\n");
  EXPECT_EQ(folderentries(small.path()), std::vector<std::string>{"out.csv"});
}
