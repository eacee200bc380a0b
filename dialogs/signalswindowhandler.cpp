#include "dialogs/signalswindowhandler.h"

SignalsWindowHandler::SignalsWindowHandler(EDFfilehandler &filehandler_, SorvaneWindow &mainwindow_)
  : filehandler(filehandler_), mainwindow(mainwindow_)
{
}

void SignalsWindowHandler::open() {}
void SignalsWindowHandler::seldeselall() {}
void SignalsWindowHandler::closesignalswindow() {}
