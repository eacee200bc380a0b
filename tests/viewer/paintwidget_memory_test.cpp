// What a paint keeps must not grow with the number of signals: a recording
// of thousands of signals paints in a few megabytes beyond what the window
// holds anyway: the plot's image of 6 MB and its buffers.
#include <gtest/gtest.h>

#include <QImage>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/edfbuilder.h"
#include "tests/support/tempdir.h"
#include "viewer/paintwidget.h"
#include "viewer/sorvanewindow.h"

using namespace edftest;

namespace {

// Peak resident memory of this process in kB, from /proc; resetpeak()
// starts a new peak at the current resident size.
long peakkb()
{
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}
bool resetpeak()
{
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  return static_cast<bool>(clear.flush());
}

}  // namespace

struct MemoryCase {
  int count;
  bool filtered;  // drawn through the traces' values
};

class PaintMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(PaintMemory, PaintOfThousandsOfSignalsStaysWithinTwentyMegabytes)
{
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer keeps freed blocks in quarantine and pads every one: the
  // release build measures what the plot itself keeps.
  GTEST_SKIP() << "memory is measured in the release build";
#endif
  const int count = GetParam().count;
  TempDir dir;
  EdfFile f;
  SignalHeader s;
  s.spr = "256";
  f.signalheaders.assign(count, s);
  // Two records of data; the 5-second view reads them and draws the rest
  // as the zeros past the end.
  f.records(2, [](int signal, std::int64_t k) { return static_cast<std::int16_t>((k * 37 + signal) % 4000 - 2000); });
  const std::string path = dir.file("many.edf");
  f.write(path);
  SorvaneWindow window;
  ASSERT_TRUE(window.fileOpen(path.c_str()));
  if (GetParam().filtered) {
    ASSERT_TRUE(window.setFilters({0.5, 70, 50, 2}));
  }
  auto *widget = window.findChild<PaintWidget *>("paintwidget");
  widget->setFixedSize(1600, 1000);
  QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);

  if (!resetpeak()) GTEST_SKIP() << "no /proc/self/clear_refs";
  const long before = peakkb();
  // The first paint makes the plot's image and buffers; a second, of
  // another page, must find them made.
  widget->render(&image);
  window.setStartTime(0.5);
  widget->render(&image);
  const long grown = peakkb() - before;
  std::printf("[ %d signals ] painting grew the peak resident memory by %ld kB, to %ld kB\n", count, grown,
              peakkb());
  EXPECT_LT(grown, 20 * 1024);
}

INSTANTIATE_TEST_SUITE_P(Signals, PaintMemory,
                         ::testing::Values(MemoryCase{4000, false}, MemoryCase{9999, false}, MemoryCase{9999, true}),
                         [](const auto &info) {
                           return std::to_string(info.param.count) + (info.param.filtered ? "Filtered" : "");
                         });

// Memory that cannot be had in a paint leaves the plot without its lines
// but keeps the program running.
TEST(PaintMemory, AllocationFailureInAPaintDoesNotAbort)
{
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer reserves address space of its own";
#endif
  TempDir dir;
  EdfFile f;
  SignalHeader s;
  s.spr = "256";
  f.signalheaders.assign(32, s);
  f.records(20, [](int signal, std::int64_t k) { return static_cast<std::int16_t>((k * 37 + signal) % 4000 - 2000); });
  const std::string path = dir.file("rec.edf");
  f.write(path);
  SorvaneWindow window;
  ASSERT_TRUE(window.fileOpen(path.c_str()));
  window.screentimechanged("20");
  auto *widget = window.findChild<PaintWidget *>("paintwidget");
  widget->setFixedSize(1600, 1000);
  // At a device pixel ratio of 2 the plot draws its lines into an image of
  // its own, which the limit below leaves no room for.
  QImage target(200, 200, QImage::Format_ARGB32_Premultiplied);
  target.setDevicePixelRatio(2);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    widget->setFixedSize(3000, 2000);
    struct rlimit limit;
    std::ifstream status("/proc/self/status");
    std::string line;
    long vmkb = 0;
    while (std::getline(status, line))
      if (line.rfind("VmSize:", 0) == 0) vmkb = std::stol(line.substr(7));
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(vmkb + 4096) * 1024;
    setrlimit(RLIMIT_AS, &limit);
    widget->render(&target);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}
