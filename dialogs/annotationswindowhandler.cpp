#include "dialogs/annotationswindowhandler.h"

AnnotationsWindowHandler::AnnotationsWindowHandler(EDFfilehandler &filehandler_,
                                                   SorvaneWindow &mainwindow_)
  : filehandler(filehandler_), mainwindow(mainwindow_)
{
}

void AnnotationsWindowHandler::open() {}
void AnnotationsWindowHandler::annotationchanged() {}
