// What a paint keeps must not grow with the number of signals: a recording
// of thousands of signals paints in a few megabytes beyond what the window
// holds anyway: the plot's image of 6 MB and its buffers.
#include <gtest/gtest.h>

#include <QImage>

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

class PaintMemory : public ::testing::TestWithParam<int> {};

TEST_P(PaintMemory, PaintOfThousandsOfSignalsStaysWithinTwentyMegabytes)
{
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer keeps freed blocks in quarantine and pads every one: the
  // release build measures what the plot itself keeps.
  GTEST_SKIP() << "memory is measured in the release build";
#endif
  const int count = GetParam();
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
  auto *widget = window.findChild<PaintWidget *>("paintwidget");
  widget->setFixedSize(1600, 1000);
  QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);

  if (!resetpeak()) GTEST_SKIP() << "no /proc/self/clear_refs";
  const long before = peakkb();
  // The first paint makes the plot's image and buffers; a second must
  // find them made.
  widget->render(&image);
  widget->render(&image);
  const long grown = peakkb() - before;
  std::printf("[ %d signals ] painting grew the peak resident memory by %ld kB, to %ld kB\n", count, grown,
              peakkb());
  EXPECT_LT(grown, 20 * 1024);
}

INSTANTIATE_TEST_SUITE_P(Signals, PaintMemory, ::testing::Values(4000, 9999),
                         [](const auto &info) { return std::to_string(info.param); });
