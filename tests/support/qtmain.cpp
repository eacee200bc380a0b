// main() for the GUI tests: one QApplication for the whole run, on the
// offscreen platform unless the environment names another.
#include <QApplication>
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char **argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#if defined(__SANITIZE_ADDRESS__)
  // Qt 5.15's offscreen platform never frees the screen it creates here, a
  // leak LeakSanitizer would report at every exit; only these start-up
  // allocations are exempt, not the tests' own.
  __lsan_disable();
#endif
  QApplication app(argc, argv);
#if defined(__SANITIZE_ADDRESS__)
  __lsan_enable();
#endif
  QApplication::setAttribute(Qt::AA_DontUseNativeMenuBar, true);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
