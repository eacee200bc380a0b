// Viewing never changes a file: not its bytes, not its modification time;
// not for a write-protected file, and not when the viewer is killed while
// it shows one.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <csignal>
#include <filesystem>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/reliability/viewerdriver.h"
#include "tests/support/edfbuilder.h"
#include "tests/support/malformedcorpus.h"
#include "tests/support/tempdir.h"

using namespace edftest;
using reliability::BoxRecorder;

namespace {

// What must stay the same about a file. The access time is left out, because reading the file for
// the comparison can itself move it.
struct Snapshot {
  std::string bytes;
  timespec mtime{};
  off_t size = 0;
  mode_t mode = 0;
};

Snapshot snapshot(const std::string &path)
{
  Snapshot s;
  struct stat st {};
  // If stat fails, the fields keep their zeros, so a file that has vanished differs from an
  // earlier snapshot of a real one.
  if (::stat(path.c_str(), &st) == 0) {
    s.mtime = st.st_mtim;
    s.size = st.st_size;
    s.mode = st.st_mode;
  }
  s.bytes = readfile(path);
  return s;
}

void expectunchanged(const std::string &path, const Snapshot &before)
{
  const Snapshot after = snapshot(path);
  EXPECT_EQ(after.size, before.size) << path;
  // Compared as a plain truth value, so that a mismatch doesn't print two whole recordings.
  EXPECT_TRUE(after.bytes == before.bytes) << path << ": bytes changed";
  EXPECT_EQ(after.mtime.tv_sec, before.mtime.tv_sec) << path;
  // The nanoseconds catch a rewrite that falls within the same second as the old time.
  EXPECT_EQ(after.mtime.tv_nsec, before.mtime.tv_nsec) << path;
  EXPECT_EQ(after.mode, before.mode) << path;
}

// An EDF+ recording with annotations but without a "[Total time]": a
// handler that finished it on closing would add one and rewrite the header.
std::string annotated(const TempDir &dir, const std::string &name)
{
  EdfFile f;
  SignalHeader a, b;
  a.spr = "16";
  b.spr = "8";
  b.physmin = "0";
  f.signalheaders = {a, b, annotationsignal(40)};
  f.numrecords = "-1";  // as a writer leaves it while recording
  f.records(12, [](int s, std::int64_t k) { return static_cast<std::int16_t>((s + 1) * k * 37); },
            [](int r) {
              std::string area = timekeeping("+" + std::to_string(r));
              // Of the 12 records, numbers 1, 4, 7 and 10 get an event, a quarter of a second in:
              // record 4 holds one at "+4.25".
              if (r % 3 == 1) area += tal("+" + std::to_string(r) + ".25", {"Event"});
              return area;
            });
  const std::string path = dir.file(name);
  f.write(path);
  return path;
}


// One window goes through all files in turn, so each is also left by opening the next one over it.
// The comparison waits until the end, so that a late write to an earlier file shows too.
TEST(Unchanged, ViewingOpeningAnotherAndClosingChangeNoFile)
{
  TempDir dir;
  std::vector<std::string> paths = {annotated(dir, "first.edf"), annotated(dir, "second.edf")};
  const std::string protectedpath = annotated(dir, "protected.edf");
  ASSERT_EQ(::chmod(protectedpath.c_str(), 0444), 0);
  paths.push_back(protectedpath);
  // Only malformed recordings expected to show are taken, since each path has to open below.
  for (const MalformedRecording &r : malformedrecordings())
    if (r.shows) paths.push_back(writemalformed(r, dir.path()));
  std::vector<Snapshot> before;
  for (const std::string &p : paths) {
    // The file is aged before its snapshot, so that what agefile does to it belongs to the state
    // compared against.
    ASSERT_TRUE(agefile(p));
    before.push_back(snapshot(p));
  }

  BoxRecorder boxes;
  {
    // The inner scope destroys the window before the files are compared, so a write made while
    // closing or destroying it is caught as well.
    SorvaneWindow w;
    for (const std::string &p : paths) {
      ASSERT_TRUE(w.fileOpen(p.c_str())) << p;
      reliability::viewall(w, QString::fromStdString(dir.file("out.csv")));
    }
    // Back to the first, then a file that is not there, then closing.
    ASSERT_TRUE(w.fileOpen(paths[0].c_str()));
    reliability::viewall(w, QString::fromStdString(dir.file("out.csv")));
    EXPECT_FALSE(w.fileOpen(dir.file("missing.edf").c_str()));
    ASSERT_TRUE(w.fileOpen(paths[1].c_str()));
    (void)reliability::grabplot(w);
    w.close();
  }
  // The missing file accounts for the single box; any other box during the tour fails the test.
  EXPECT_EQ(boxes.boxes.size(), 1u);
  for (std::size_t i = 0; i < paths.size(); ++i) expectunchanged(paths[i], before[i]);
}

TEST(Unchanged, WriteProtectedFileOpensAndShows)
{
  TempDir dir;
  const std::string path = annotated(dir, "protected.edf");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  agefile(path);
  const Snapshot before = snapshot(path);
  BoxRecorder boxes;
  {
    SorvaneWindow w;
    ASSERT_TRUE(w.fileOpen(path.c_str()));
    EXPECT_TRUE(w.edfHandler().readonly);
    // The header's record count is "-1", so the 12 can't be taken from that field.
    EXPECT_EQ(w.edfHandler().numofrecords, 12);
    reliability::viewall(w, QString::fromStdString(dir.file("out.csv")));
  }
  EXPECT_TRUE(boxes.boxes.empty());
  expectunchanged(path, before);
}

// Looks through the process's descriptor links in /proc for one that points to the path. The links
// hold resolved absolute paths, so the caller must pass a canonical one. The error codes turn a
// process that is gone, or a descriptor closed during the scan, into no match instead of an
// exception.
bool holdsopen(qint64 pid, const std::string &path)
{
  std::error_code ec;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto &e : std::filesystem::directory_iterator(fds, ec)) {
    std::error_code lec;
    if (std::filesystem::read_symlink(e.path(), lec).string() == path) return true;
  }
  return false;
}

TEST(Unchanged, KillingTheViewerWhileItShowsAFileChangesNothing)
{
  TempDir dir;
  const std::string path = annotated(dir, "killed.edf");
  agefile(path);
  const Snapshot before = snapshot(path);

  QProcess viewer;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The offscreen platform lets the viewer run without a display.
  env.insert("QT_QPA_PLATFORM", "offscreen");
  // The process dies by SIGKILL: nothing of it is left to report leaks.
  env.insert("ASAN_OPTIONS", "detect_leaks=0");
  viewer.setProcessEnvironment(env);
  viewer.start(QString(SORVANE_BINARY_DIR) + "/viewer/sorvane",
               {QString::fromStdString(path)});
  ASSERT_TRUE(viewer.waitForStarted(10000));
  const qint64 pid = viewer.processId();
  QElapsedTimer clock;
  clock.start();
  bool open = false;
  // Asks every 20 ms, for 20 s at most, whether the viewer has the recording open; killing it
  // earlier would prove nothing about a file being shown.
  while (!open && clock.elapsed() < 20000 && viewer.state() == QProcess::Running) {
    open = holdsopen(pid, std::filesystem::canonical(path).string());
    if (!open) QThread::msleep(20);
  }
  ASSERT_TRUE(open) << "the viewer never opened the file";
  // Let it paint the recording, then kill it in the middle of showing it.
  QThread::msleep(300);
  ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
  ASSERT_TRUE(viewer.waitForFinished(10000));
  // CrashExit confirms that the signal ended the viewer; a normal exit would mean that it had
  // closed the file in its own time.
  EXPECT_EQ(viewer.exitStatus(), QProcess::CrashExit);
  expectunchanged(path, before);
}

}  // namespace
