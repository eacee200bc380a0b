// The real binary under Xvfb, on the demo recording when the build has
// made one and on a generated recording otherwise.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>

#include <cmath>
#include <filesystem>
#include <string>

#include "tests/support/edfbuilder.h"
#include "tests/support/tempdir.h"

using namespace edftest;

namespace {

// The demo counts only if it is a regular file, so a build without it falls back to 30 records of
// two sine signals and an annotation signal holding just the time-keeping entries.
std::string recordingtoshow(const TempDir &dir)
{
  const std::string demo = std::string(SORVANE_BINARY_DIR) + "/tools/demo.edf";
  if (std::filesystem::is_regular_file(demo)) return demo;
  EdfFile f;
  SignalHeader a, b;
  a.label = "EEG Fpz-Cz";
  a.spr = "100";
  b.label = "EOG";
  b.spr = "50";
  f.signalheaders = {a, b, annotationsignal(30)};
  f.records(30, [](int s, std::int64_t k) {
    // The peak of 20000 stays within the 16-bit range of 32767, so the cast keeps the sine's
    // shape.
    return static_cast<std::int16_t>(20000 * std::sin(0.05 * (s + 1) * static_cast<double>(k)));
  }, [](int r) { return timekeeping("+" + std::to_string(r)); });
  const std::string path = dir.file("smoke.edf");
  f.write(path);
  return path;
}

TEST(RealWindow, ShowsTheRecordingUnderXAndQuitsCleanly)
{
  TempDir dir;
  const std::string recording = recordingtoshow(dir);
  const std::string shot = dir.file("shot.png");
  QProcess smoke;
  // With both channels merged, the script's errors end up in the text printed when a check below
  // fails.
  smoke.setProcessChannelMode(QProcess::MergedChannels);
  smoke.start("bash", {QString(SORVANE_SOURCE_DIR) + "/tests/reliability/smoke.sh",
                       QString(SORVANE_BINARY_DIR) + "/viewer/sorvane",
                       QString::fromStdString(recording), QString::fromStdString(shot)});
  ASSERT_TRUE(smoke.waitForStarted(10000));
  ASSERT_TRUE(smoke.waitForFinished(120000));
  const QString out = QString::fromUtf8(smoke.readAll());
  EXPECT_EQ(smoke.exitCode(), 0) << out.toStdString();
  // The screenshot holds the traces' colour somewhere.
  QImage img(QString::fromStdString(shot));
  // A screenshot that is absent or unreadable loads as a null image; the script's output then
  // tells why.
  ASSERT_FALSE(img.isNull()) << out.toStdString();
  bool trace = false;
  // Both loops test the flag, since a further pixel would overwrite a match already found.
  for (int y = 0; y < img.height() && !trace; ++y)
    for (int x = 0; x < img.width() && !trace; ++x)
      trace = img.pixelColor(x, y) == QColor(0xDD, 0xDD, 0xDD);
  EXPECT_TRUE(trace);
}

}  // namespace
