#ifndef SORVANE_DIALOGS_DATAWINDOWHANDLER_H
#define SORVANE_DIALOGS_DATAWINDOWHANDLER_H

#include <QObject>

class EDFfilehandler;
class SorvaneWindow;

// Builds the recording data dialog ("EDF DATA") and the About box on request.
class DataWindowHandler : public QObject {
  Q_OBJECT

public:
  DataWindowHandler(EDFfilehandler &filehandler, SorvaneWindow &mainwindow);
  void open();
  void openAbout();

private:
  EDFfilehandler &filehandler;
  SorvaneWindow &mainwindow;
};

#endif
