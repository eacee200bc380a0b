#ifndef SORVANE_VIEWER_SORVANEWINDOW_H
#define SORVANE_VIEWER_SORVANEWINDOW_H

#include <QString>
#include <QWidget>
#include <vector>

#include "edf/edffilehandler.h"

class QLineEdit;
class QScrollBar;
class QMenuBar;
class QAction;
class PaintWidget;
class SignalsWindowHandler;
class DataWindowHandler;
class AnnotationsWindowHandler;

// The main window: owns the file handler and the view state (open flag,
// start time, screen time, vertical zoom, one show flag per signal).
class SorvaneWindow : public QWidget {
  Q_OBJECT

public:
  explicit SorvaneWindow(QWidget *parent = nullptr);
  ~SorvaneWindow() override;

  bool fileOpen(const char *path);
  bool fileIsOpen() const { return isopen; }
  bool getShowSignal(int i) const;
  void setShowSignal(int i, bool flag);
  double getScreenTime() const { return screentime; }
  double getStartTime() const { return screenstart; }
  void setStartTime(double seconds) { screenstart = seconds; }
  double getYZoom() const { return yzoom; }

  void exportToCSV(const QString &path);
  // The name the export proposes for the open recording.
  QString proposedCSVName() const;

  EDFfilehandler &edfHandler() { return filehandler; }

public slots:
  void exportToCSV();
  void fileOpen();
  void changehbar(int value);
  void screentimechanged(const QString &text);
  void yzoomchanged(const QString &text);
  void increaseTime();
  void decreaseTime();

private:
  void createMenus(class QHBoxLayout *menurow);
  void createControls(class QHBoxLayout *controlrow);

  EDFfilehandler filehandler;
  SignalsWindowHandler *signalshandler = nullptr;
  DataWindowHandler *datahandler = nullptr;
  AnnotationsWindowHandler *annotationshandler = nullptr;
  PaintWidget *paintwidget = nullptr;
  bool isopen = false;
  double screenstart = 0;
  double screentime = 5;
  double yzoom = 1;
  std::vector<bool> showsignal;
  QScrollBar *hbar = nullptr;
  QLineEdit *screentimeedit = nullptr;
  QLineEdit *yzoomedit = nullptr;
};

#endif
