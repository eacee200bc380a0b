#include <cstdio>
#include <cstring>

#include "viewer/sorvaneapplication.h"
#include "viewer/sorvanewindow.h"

namespace {

// Kept equal to the project version by the install tests.
constexpr const char *version = "1.6";

constexpr const char *usage =
    "Usage: sorvane [Qt options] [recording.edf]\n"
    "\n"
    "Shows the signals of an EDF or EDF+ recording; without one the window\n"
    "opens empty.  When several arguments remain after Qt's own options\n"
    "(-platform, -style, -geometry ...), the last one is the recording.\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "A recording whose name starts with '-' is named with its folder,\n"
    "as in ./--help.\n";

// Help and version must work where no display is reachable (a terminal,
// a packaging check), so they are answered before the QApplication
// exists.  Returns -1 when neither was asked for.
int answerinfooption(int argc, char *argv[])
{
  for (int i = 1; i < argc; ++i) {
    const bool help = std::strcmp(argv[i], "--help") == 0;
    const bool showversion = std::strcmp(argv[i], "--version") == 0;
    if (!help && !showversion) continue;
    if (help)
      std::fputs(usage, stdout);
    else
      std::printf("Sorvane %s\n", version);
    // A lost answer (a full disk, a closed pipe) is a failure.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  return -1;
}

}  // namespace

int main(int argc, char *argv[])
{
  const int answered = answerinfooption(argc, argv);
  if (answered >= 0) return answered;

  // Traces, fonts and controls keep their size on high-density screens; the
  // plot paints in device-independent pixels and Qt scales the result.
  QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
  QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);

  SorvaneApplication app(argc, argv);
  QApplication::setAttribute(Qt::AA_DontUseNativeMenuBar, true);
  QApplication::setApplicationName("Sorvane");
  QApplication::setApplicationVersion(version);
  QApplication::setOrganizationName("Sorvane");
  // Lets the desktop match the window to the launcher entry and its icon.
  QGuiApplication::setDesktopFileName("sorvane");

  SorvaneWindow window;
  window.show();
  if (argc >= 2) window.fileOpen(argv[argc - 1]);
  return app.exec();
}
