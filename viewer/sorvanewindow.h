#ifndef SORVANE_VIEWER_SORVANEWINDOW_H
#define SORVANE_VIEWER_SORVANEWINDOW_H

#include <QDateTime>
#include <QString>
#include <QWidget>
#include <vector>

#include "edf/edffilehandler.h"
#include "viewer/annotationindex.h"

class QLabel;
class QLineEdit;
class QMenu;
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
  // Also puts the scroll bar's thumb where the new start lies (without the
  // bar moving the view again) and updates the position line.  No repaint.
  void setStartTime(double seconds);
  double getYZoom() const { return yzoom; }
  // View > Time axis.
  bool getTimeAxis() const { return timeaxis; }
  // View > Annotation markers.
  bool getAnnotationMarkers() const { return annotationmarkers; }
  // The open recording's annotations, collected when it was opened.
  const AnnotationIndex &annotationIndex() const { return annotations; }

  // Moves the start by `seconds`, within the recording's full screens
  // (see timeline::movestart), and repaints when it moved.
  void moveView(double seconds);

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

  // The navigation keys (viewer/navigationinput.cpp): a screen, the start,
  // the last full screen, a tenth of a screen, and the "Go to time" dialog.
  void pageForward();
  void pageBack();
  void goToStart();
  void goToEnd();
  void stepForward();
  void stepBack();
  void goToTime();
  // The next annotation after the start time, or the previous one before
  // it, begins the screen; nothing moves when there is none.
  void nextAnnotation();
  void previousAnnotation();

protected:
  void closeEvent(QCloseEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;

private:
  void createMenus(class QHBoxLayout *menurow);
  void createControls(class QHBoxLayout *controlrow);
  void fillrecentmenu();
  void openrecent(const QString &path);
  double totaltime();
  // Starts the view at `seconds`, kept within the full screens, and
  // repaints.
  void jumpto(double seconds);
  void movethumb();
  void showposition();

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
  QLabel *positionlabel = nullptr;
  QMenu *recentmenu = nullptr;
  bool timeaxis = true;
  bool annotationmarkers = true;
  AnnotationIndex annotations;
  // The header's start date and time; invalid when they do not parse.
  QDateTime recordingstart;
};

#endif
