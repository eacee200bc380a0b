#include "dialogs/datawindowhandler.h"

DataWindowHandler::DataWindowHandler(EDFfilehandler &filehandler_, SorvaneWindow &mainwindow_)
  : filehandler(filehandler_), mainwindow(mainwindow_)
{
}

void DataWindowHandler::open() {}
void DataWindowHandler::openAbout() {}
