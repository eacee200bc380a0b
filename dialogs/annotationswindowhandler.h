/*
 * Lists the recording's annotations in a modal table; picking a row moves the main window to that
 * annotation's time.
 */
#ifndef SORVANE_DIALOGS_ANNOTATIONSWINDOWHANDLER_H
#define SORVANE_DIALOGS_ANNOTATIONSWINDOWHANDLER_H

#include <QObject>

class EDFfilehandler;
class SorvaneWindow;
class QTableWidget;
class QWidget;

// Builds the annotations dialog ("EDF Annotations") on request.
class AnnotationsWindowHandler : public QObject {
  Q_OBJECT

public:
  AnnotationsWindowHandler(EDFfilehandler &filehandler, SorvaneWindow &mainwindow);
  void open();

private:
  void annotationchanged();

  EDFfilehandler &filehandler;
  SorvaneWindow &mainwindow;
  QWidget *annotationswindow = nullptr;
  QTableWidget *annotationstable = nullptr;
  // Set by open() before it connects the table: the first change only clears it and moves nothing.
  bool ignorenextchange = false;
};

#endif
