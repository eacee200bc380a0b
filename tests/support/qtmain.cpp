// main() for the GUI tests: one QApplication for the whole run, on the
// offscreen platform unless the environment names another.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

int main(int argc, char **argv)
{
  // Listing the tests needs no GUI; ctest lists them before it sets the
  // tests' own environment (the sanitizer build's leak suppressions).
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  std::unique_ptr<QApplication> app;
  if (!listing) {
    app = std::make_unique<QApplication>(argc, argv);
    QApplication::setAttribute(Qt::AA_DontUseNativeMenuBar, true);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
