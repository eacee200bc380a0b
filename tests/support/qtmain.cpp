// main() for the GUI tests: one QApplication for the whole run, on the
// offscreen platform unless the environment names another.
#include <QApplication>
#include <gtest/gtest.h>

// Qt 5.15's offscreen platform plugin never frees its screen; the leak
// checker of the sanitizer build would fail every GUI test program on exit
// (and ctest's test discovery with it).  Only that plugin is exempted.
extern "C" __attribute__((used)) const char *__lsan_default_suppressions()
{
  return "leak:libqoffscreen.so\n";
}

int main(int argc, char **argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setAttribute(Qt::AA_DontUseNativeMenuBar, true);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
