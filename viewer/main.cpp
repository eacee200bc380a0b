#include <QApplication>

#include "viewer/sorvanewindow.h"

int main(int argc, char *argv[])
{
  QApplication app(argc, argv);
  QApplication::setAttribute(Qt::AA_DontUseNativeMenuBar, true);
  SorvaneWindow window;
  window.show();
  if (argc >= 2) window.fileOpen(argv[argc - 1]);
  return app.exec();
}
