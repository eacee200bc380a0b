#include "viewer/sorvaneapplication.h"

#include <new>

#include "viewer/sorvanewindow.h"

SorvaneApplication::SorvaneApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool SorvaneApplication::notify(QObject *receiver, QEvent *event)
{
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::bad_alloc &) {
    // Telling needs a little memory too; without it the user is not told.
    try {
      for (QWidget *top : topLevelWidgets())
        if (auto *window = qobject_cast<SorvaneWindow *>(top))
          window->reportnomemory("finish what was asked; it was left undone");
    } catch (const std::bad_alloc &) {
    }
    return false;
  }
}
