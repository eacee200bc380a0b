/*
 * Shows a check box per graph signal; choices reach the main window only when closesignalswindow()
 * runs, through the O.K. button.
 */
#ifndef SORVANE_DIALOGS_SIGNALSWINDOWHANDLER_H
#define SORVANE_DIALOGS_SIGNALSWINDOWHANDLER_H

#include <QObject>
#include <vector>

class EDFfilehandler;
class SorvaneWindow;
class QCheckBox;
class QWidget;

// Builds the signal selection dialog ("EDF Signals") on request.
class SignalsWindowHandler : public QObject {
  Q_OBJECT

public:
  SignalsWindowHandler(EDFfilehandler &filehandler, SorvaneWindow &mainwindow);
  void open();

private slots:
  void seldeselall();
  void closesignalswindow();

private:
  // Entry i belongs to signal i. The dialog owns the boxes, so open() refills this each time.
  std::vector<QCheckBox *> checkboxes;
  QWidget *signalswindow = nullptr;
  EDFfilehandler &filehandler;
  SorvaneWindow &mainwindow;
};

#endif
