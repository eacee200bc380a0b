// Recordings of thousands of signals under an address-space limit: a
// paint, the signal selection dialog and the export either get by within
// the limit or report "Not enough memory..." once; they never abort.
// Each case runs in a child process of its own, so that the limit and
// whatever it breaks end with it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "tests/reliability/viewerdriver.h"
#include "tests/support/edfbuilder.h"
#include "tests/support/tempdir.h"
#include "viewer/sorvanewindow.h"

using namespace edftest;
using reliability::BoxRecorder;

namespace {

long statuskb(const char *key)
{
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string k = std::string(key) + ":";
  while (std::getline(status, line))
    if (line.rfind(k, 0) == 0) return std::stol(line.substr(k.size()));
  return -1;
}

// `signals_` signals of 256 samples a record, two records.
std::string manysignals(const TempDir &dir, int signals_)
{
  EdfFile f;
  SignalHeader s;
  s.spr = "256";
  f.signalheaders.assign(static_cast<std::size_t>(signals_), s);
  f.records(2, [](int signal, std::int64_t k) { return static_cast<std::int16_t>((k * 37 + signal) % 4000 - 2000); });
  const std::string path = dir.file("many.edf");
  f.write(path);
  return path;
}

struct Outcome {
  bool exited = false;  // ended by itself, not by a signal
  int memoryboxes = -1;
  int otherboxes = -1;
  long peakgrowthkb = -1;
  long peakkb = -1;
  int status = 0;
};

// A window showing the recording, made once for the children of a test.
struct Shown {
  BoxRecorder boxes;
  SorvaneWindow w;
  bool open;
  explicit Shown(const std::string &path)
  {
    w.resize(1600, 1000);
    w.show();
    open = w.fileOpen(path.c_str());
    // The event loop's own state is made before the limit, as in a program
    // that has been running for a while.
    QApplication::processEvents();
  }
};

// Runs `action` on the window in a child whose address space may grow by
// `headroommb` beyond what it has when the action starts.
Outcome underlimit(Shown &shown, long headroommb, const std::function<void(SorvaneWindow &)> &action)
{
  if (!shown.open) return {};
  SorvaneWindow &w = shown.w;
  const BoxRecorder &boxes = shown.boxes;
  int channel[2];
  if (pipe(channel) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(statuskb("VmSize") + headroommb * 1024) * 1024;
    setrlimit(RLIMIT_AS, &limit);
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const long before = statuskb("VmHWM");
    action(w);
    QApplication::processEvents();
    int memory = 0, other = 0;
    for (const auto &b : boxes.boxes) (b.title == "Not enough memory..." ? memory : other) += 1;
    const long result[4] = {memory, other, statuskb("VmHWM") - before, statuskb("VmHWM")};
    (void)!write(channel[1], result, sizeof result);
    _exit(0);
  }
  close(channel[1]);
  long result[4] = {-1, -1, -1, -1};
  const bool got = read(channel[0], result, sizeof result) == static_cast<ssize_t>(sizeof result);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  Outcome o;
  o.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0 && got;
  o.memoryboxes = static_cast<int>(result[0]);
  o.otherboxes = static_cast<int>(result[1]);
  o.peakgrowthkb = result[2];
  o.peakkb = result[3];
  o.status = status;
  return o;
}

void paint(SorvaneWindow &w, const char *seconds)
{
  w.findChild<QLineEdit *>("screentimeedit")->setText(seconds);
  (void)reliability::grabplot(w);
}

struct MemoryCase {
  const char *name;
  std::function<void(SorvaneWindow &, const TempDir &)> action;
  // Whether the allocations that would fail are the program's own, so
  // that a limit with no room to spare must be met with the box.  The
  // dialog's are the toolkit's: thousands of widgets, where the C
  // libraries under it abort on a failed allocation of their own.
  bool ownallocations;
};

const MemoryCase memorycases[] = {
    {"PaintOf5Seconds", [](SorvaneWindow &w, const TempDir &) { paint(w, "5"); }, true},
    {"PaintOf60Seconds", [](SorvaneWindow &w, const TempDir &) { paint(w, "60"); }, true},
    {"SignalsDialog", [](SorvaneWindow &w, const TempDir &) { reliability::trigger(w, "signalsaction"); }, false},
    {"Export", [](SorvaneWindow &w, const TempDir &dir) { w.exportToCSV(QString::fromStdString(dir.file("out.csv"))); }, true},
};

class ManySignalsUnderALimit
  : public ::testing::TestWithParam<std::tuple<int, MemoryCase>> {};

// Within 150 MB more, everything is done and nothing is reported; with
// 8 MB, what ran out is reported once and the program goes on.
TEST_P(ManySignalsUnderALimit, GetsByOrReportsOnceAndNeverAborts)
{
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer reserves terabytes of address space of its own";
#endif
  const int count = std::get<0>(GetParam());
  const MemoryCase &c = std::get<1>(GetParam());
  TempDir dir;
  Shown shown(manysignals(dir, count));
  auto action = [&](SorvaneWindow &w) { c.action(w, dir); };

  if (c.ownallocations) {
    const Outcome tight = underlimit(shown, 8, action);
    EXPECT_TRUE(tight.exited) << "an allocation failure ended the program: " << tight.status;
    EXPECT_LE(tight.memoryboxes, 1);
  }
  const Outcome roomy = underlimit(shown, 150, action);
  std::printf("[ %d signals, %s ] peak resident memory grew by %ld kB, to %ld kB\n", count, c.name,
              roomy.peakgrowthkb, roomy.peakkb);
  EXPECT_TRUE(roomy.exited);
  EXPECT_EQ(roomy.memoryboxes, 0);
  EXPECT_EQ(roomy.otherboxes, 0);
  EXPECT_LT(roomy.peakgrowthkb, 100 * 1024);

}

INSTANTIATE_TEST_SUITE_P(Memory, ManySignalsUnderALimit,
                         ::testing::Combine(::testing::Values(4000, 9999), ::testing::ValuesIn(memorycases)),
                         [](const auto &info) {
                           return std::to_string(std::get<0>(info.param)) + std::get<1>(info.param).name;
                         });

}  // namespace

namespace {

// A widget whose paint runs out of memory inside the toolkit's handling of
// the event, as a dialog of thousands of widgets can.
class StarvedWidget : public QWidget {
protected:
  void paintEvent(QPaintEvent *) override { throw std::bad_alloc(); }
};

}  // namespace

TEST(AllocationFailure, InAnEventEndsThatEventAndIsToldOnce)
{
  TempDir dir;
  BoxRecorder boxes;
  SorvaneWindow w;
  ASSERT_TRUE(w.fileOpen(manysignals(dir, 2).c_str()));
  w.show();
  StarvedWidget starved;
  starved.resize(50, 50);
  starved.show();
  for (int k = 0; k < 3; ++k) {
    starved.update();
    QApplication::processEvents();
  }
  QApplication::processEvents();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].title, "Not enough memory...");
  EXPECT_TRUE(w.isVisible());
}
