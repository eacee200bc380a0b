#ifndef SORVANE_VIEWER_SORVANEWINDOW_H
#define SORVANE_VIEWER_SORVANEWINDOW_H

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include <optional>

#include "edf/edffilehandler.h"
#include "viewer/annotationindex.h"
#include "viewer/tracesetup.h"

class QLabel;
class QSaveFile;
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

  // Opens the recording at `path`, the file system's own bytes.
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
  // Whether some records' annotations could not be read when they were
  // collected, so that the index lacks them.
  bool annotationsUnread() const { return annotationsunread; }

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
  // How writing a CSV file ended: written, cancelled, failed to be written,
  // or stopped because the recording could not give its samples.
  enum class CSVOutcome { written, cancelled, failed, unread };
  // The traces drawn: with a montage all its derivations, without one the
  // shown signals (each trace then has its signal's number).
  std::vector<int> shownTraces() const;
  // Tells the user, once per open, what the recording could not give: a
  // read that failed ("Cannot read file...") or a change on disk.  The box
  // comes once the current event is over, so that a paint may call this;
  // while one is up, no other is queued.
  void reportfileproblems();
  // Tells the user, in the same way and once per open, that there was not
  // enough memory to `what` ("draw the plot").
  void reportnomemory(const QString &what);

public slots:
  void exportToCSV();
  void fileOpen();
  // File > Reload: opens the recording shown again, at the same start time
  // and screen time, its show flags kept when it has as many signals.
  void reload();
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
  // What fileOpen() and reload() share; `keep` is the view to restore.
  struct View {
    double start;
    int signals_;
    std::vector<bool> flags;
  };
  bool openpath(const char *path, const View *keep);
  // The Save dialog both exports ask with; empty when none is chosen.
  QString askcsvpath();
  void showfileproblems();
  // Whether a failed read, a change on disk or a lack of memory has yet
  // to be told.
  bool readfailuredue() const;
  bool changedue() const;
  bool nomemorydue() const;
  // The box texts for the recording's first failed read and for a change
  // on disk, without their last line.
  QString readfailuretext() const;
  QString changetext() const;
  // Writes a CSV file through `write` beside `path`, renamed onto it only
  // when complete: a failed or cancelled export leaves no partial file and
  // an existing file of that name untouched.  Refused when the recording
  // changed on disk or is the target; a failure to read or write, or a lack
  // of memory, is told in a box.
  CSVOutcome savecsv(const QString &path, const std::function<CSVOutcome(QSaveFile &)> &write);
  // Runs `action`; an allocation failure inside it is reported, not fatal.
  template <typename F>
  void guarded(const QString &what, F action);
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
  bool annotationsunread = false;
  // The header's start date and time; invalid when they do not parse.
  QDateTime recordingstart;
  // The path last opened with success, as the file system names it.
  QByteArray openedpath;
  // What the user has been told about the recording open now.
  bool readfailuretold = false;
  bool changetold = false;
  bool nomemorytold = false;
  QString nomemory;  // what there was no memory for; empty when nothing
  bool problemqueued = false;
};

#endif
