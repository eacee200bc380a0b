#ifndef SORVANE_VIEWER_SORVANEWINDOW_H
#define SORVANE_VIEWER_SORVANEWINDOW_H

#include <QDateTime>
#include <QString>
#include <QWidget>
#include <vector>

#include <optional>

#include "edf/edffilehandler.h"
#include "viewer/annotationindex.h"
#include "viewer/tracesetup.h"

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
  // The header's start date and time; invalid when they do not parse.
  const QDateTime &recordingStart() const { return recordingstart; }

  // Moves the start by `seconds`, within the recording's full screens
  // (see timeline::movestart), and repaints when it moved.
  void moveView(double seconds);

  void exportToCSV(const QString &path);
  // The name the export proposes for the open recording.
  QString proposedCSVName() const;

  EDFfilehandler &edfHandler() { return filehandler; }

  // The traces drawn: the montage, the filters and the ranges.
  const TraceSetup &traceSetup() const { return setup; }
  // The filters for all traces (Filter menu), kept between runs; a trace
  // whose sample rate cannot take them goes without, as a box says.
  // Refused with a box, the filters in force staying, when no trace can
  // take them.  Each repaints.
  bool setFilters(const filters::FilterSettings &f);
  // A trace's own filters, or none to follow the filters for all.
  bool setTraceFilters(int trace, const std::optional<filters::FilterSettings> &f);
  // A trace's physical range from its band's bottom to its top, or none
  // for its first signal's.
  void setTraceScale(int trace, const std::optional<plotmath::Range> &r);
  // The range of the trace's values on the page shown.
  void fitTraceScale(int trace);
  // The derivations drawn; kept between runs.
  void setMontage(const montage::Montage &m);

  // Writes the shown traces of the whole recording, filtered and derived,
  // to a CSV file; false when it was not written (cancelled or failed,
  // the failure told in a box).
  bool exportShownTraces(const QString &path);
  // The traces drawn: with a montage all its derivations, without one the
  // shown signals (each trace then has its signal's number).
  std::vector<int> shownTraces() const;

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
  // Takes the measurement cursor off the plot.
  void clearCursor();
  // File > Export shown traces to csv.
  void exportShownTraces();
  // Montage > Edit montage..., Load montage..., Save montage....
  void editMontage();
  void loadMontage();
  void saveMontage();

protected:
  void closeEvent(QCloseEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;

private:
  void createMenus(class QHBoxLayout *menurow);
  void createControls(class QHBoxLayout *controlrow);
  // The Filter menu's entries, checked as the filters for all are now.
  void fillfiltermenu();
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
  QMenu *filtermenu = nullptr;
  TraceSetup setup;
  bool timeaxis = true;
  bool annotationmarkers = true;
  AnnotationIndex annotations;
  // The header's start date and time; invalid when they do not parse.
  QDateTime recordingstart;
};

#endif
