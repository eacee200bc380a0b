// main() for the GUI tests: one QApplication for the whole run, on the
// offscreen platform unless the environment names another, with settings
// of its own.
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "viewer/sorvaneapplication.h"

namespace {

// Every test starts with the viewer's settings empty, as on a first run,
// whatever an earlier test left there.
class FreshSettings : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo &) override { QSettings("Sorvane", "Sorvane").clear(); }
};

}  // namespace

int main(int argc, char **argv)
{
  // Listing the tests needs no GUI; ctest lists them before it sets the
  // tests' own environment (the sanitizer build's leak suppressions).
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never the user's settings: a folder of this run's own, set before Qt
  // first looks for it.
  QTemporaryDir config;
  if (!config.isValid()) return 1;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  std::unique_ptr<QApplication> app;
  if (!listing) {
    // The program's own application object, as the program runs it.
    app = std::make_unique<SorvaneApplication>(argc, argv);
    QApplication::setAttribute(Qt::AA_DontUseNativeMenuBar, true);
  }
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshSettings);
  return RUN_ALL_TESTS();
}
