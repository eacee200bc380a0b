/*
 * Builds the viewer's main window and holds the state of the view: the recording, the left edge
 * and length of the stretch shown, the vertical zoom, the signals shown and the setup of traces,
 * filters and montage. Menu actions, the scroll bar, the text fields and dialogs end in methods
 * that change this state, bring the bar and the position line into step where the time changed,
 * and repaint. Open, Open Recent, a drop and Reload all lead to openpath, which replaces what
 * belonged to the recording before. Failed reads, a changed file and lack of memory are noted
 * first and told later by a queued call, at most once each per opened recording.
 */
#include "viewer/sorvanewindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "dialogs/annotationswindowhandler.h"
#include "dialogs/datawindowhandler.h"
#include "dialogs/signalswindowhandler.h"
#include "viewer/bandmenus.h"
#include "viewer/gototimedialog.h"
#include "viewer/montagedialog.h"
#include "viewer/navigationinput.h"
#include "viewer/paintwidget.h"
#include "viewer/timeline.h"
#include "viewer/uiseams.h"
#include "viewer/viewersettings.h"

namespace {

// The leading integer of a typed text, as atol reads it, but saturating
// instead of overflowing.
long leadinginteger(const QString &text)
{
  // Reading stops at the first character that is no digit, so "12.5" gives 12, and an empty text
  // or "abc" gives 0. The byte array is named so that its characters live until strtol is done.
  const QByteArray bytes = text.toUtf8();
  return std::strtol(bytes.constData(), nullptr, 10);
}

// The platform's keys for a standard action, and always the usual Linux
// key as well: some platforms and keyboard schemes bind none for Quit.
QList<QKeySequence> standardkeys(QKeySequence::StandardKey key, int usual)
{
  QList<QKeySequence> keys = QKeySequence::keyBindings(key);
  // The check keeps a key from being listed twice where the platform already binds it.
  if (!keys.contains(QKeySequence(usual))) keys.append(QKeySequence(usual));
  return keys;
}

// A width for `edit` that shows `widest` whole, with the style's frame,
// the field's inner margins of 2 pixels and the cursor beside it.
int fieldwidth(QLineEdit *edit, const QString &widest)
{
  const QFontMetrics fm(edit->font());
  QStyleOptionFrame option;
  option.initFrom(edit);
  // initFrom copies the widget's general state but not the frame width; left at 0, the size
  // computed below would lack the frame.
  option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
  const QMargins margins = edit->textMargins() + edit->contentsMargins();
  // 2 * 2 is the inner margin on both sides and 1 the cursor's pixel, so a text 40 pixels wide
  // with no further margins asks for 45 before the frame is added.
  const QSize text(fm.horizontalAdvance(widest) + 2 * 2 + 1 + margins.left() + margins.right(),
                   fm.height());
  return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, edit).width();
}

// The one local file a drag or drop carries, or an empty text.
QString droppedfile(const QMimeData *mime)
{
  if (mime == nullptr || !mime->hasUrls()) return {};
  const QList<QUrl> urls = mime->urls();
  // Several files at once are refused rather than one of them being picked, and so are links that
  // name no local file.
  if (urls.size() != 1 || !urls[0].isLocalFile()) return {};
  const QString path = urls[0].toLocalFile();
  // A folder is a local URL too; isFile turns it away, as it does a path that no longer exists.
  return QFileInfo(path).isFile() ? path : QString();
}

}  // namespace

// Runs an action and turns only std::bad_alloc into a report; other exceptions pass through.
// `what` must complete the sentence "There was not enough memory to ...", as "list the signals"
// does.
template <typename F>
void SorvaneWindow::guarded(const QString &what, F action)
{
  try {
    action();
  } catch (const std::bad_alloc &) {
    // Telling needs a little memory too; without it the user is not told.
    try {
      reportnomemory(what);
    } catch (const std::bad_alloc &) {
    }
  }
}

SorvaneWindow::SorvaneWindow(QWidget *parent)
  : QWidget(parent), filehandler(10000)
{
  // The three handlers are held by plain pointers and deleted in the destructor. They work on the
  // window's own file handler, which must therefore outlive them.
  signalshandler = new SignalsWindowHandler(filehandler, *this);
  datahandler = new DataWindowHandler(filehandler, *this);
  annotationshandler = new AnnotationsWindowHandler(filehandler, *this);

  auto *layout = new QVBoxLayout;
  auto *menurow = new QHBoxLayout;
  layout->addLayout(menurow, 0);
  createMenus(menurow);

  paintwidget = new PaintWidget(filehandler, *this);
  paintwidget->setObjectName("paintwidget");
  layout->addWidget(paintwidget, 1);

  auto *controlrow = new QHBoxLayout;
  createControls(controlrow);
  layout->addLayout(controlrow, 0);

  positionlabel = new QLabel;
  positionlabel->setObjectName("positionlabel");
  positionlabel->setTextFormat(Qt::PlainText);
  positionlabel->setToolTip("The stretch shown, in elapsed time, of the recording's length; "
                            "then the clock time and date at the left edge");
  // A long line is cut rather than widening the window.
  positionlabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  layout->addWidget(positionlabel, 0);

  new NavigationInput(*this, *paintwidget);  // a child of the window
  // A click on the plot gives it the focus, and with it the arrow keys.
  paintwidget->setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);

  resize(450, 400);
  // Comes after the resize, so a saved geometry wins and 450 by 400 holds only while none is
  // stored.
  const QByteArray geometry = viewersettings::geometry();
  if (!geometry.isEmpty()) restoreGeometry(geometry);
  setLayout(layout);
  setWindowTitle("Sorvane");
}

// The handlers go first, while the file handler they were given still exists: members are
// destroyed after this body, and child widgets later still, in QWidget's destructor.
SorvaneWindow::~SorvaneWindow()
{
  delete annotationshandler;
  delete datahandler;
  delete signalshandler;
}

// Fills both menu bars and connects their actions. The order matters in places: the recent entries
// must exist before fillrecentmenu sets their texts, and filtermenu before fillfiltermenu fills
// it.
void SorvaneWindow::createMenus(QHBoxLayout *menurow)
{
  auto *mainbar = new QMenuBar;
  mainbar->setObjectName("mainmenubar");
  auto *helpbar = new QMenuBar;
  helpbar->setObjectName("helpmenubar");

  QMenu *filemenu = mainbar->addMenu(tr("&File"));
  QMenu *edfmenu = mainbar->addMenu(tr("&EDF"));
  QMenu *viewmenu = mainbar->addMenu(tr("&View"));
  viewmenu->setObjectName("viewmenu");
  filtermenu = mainbar->addMenu(tr("Fi&lter"));
  filtermenu->setObjectName("filtermenu");
  QMenu *montagemenu = mainbar->addMenu(tr("&Montage"));
  montagemenu->setObjectName("montagemenu");
  QMenu *helpmenu = helpbar->addMenu(tr("&Help"));

  // Each action has the window as its parent and not the menu, so clearing a menu does not delete
  // it.
  auto action = [this](QMenu *menu, const QString &text, const char *name) {
    auto *a = new QAction(text, this);
    a->setObjectName(name);
    menu->addAction(a);
    return a;
  };
  QAction *open = action(filemenu, tr("Open"), "openaction");
  recentmenu = filemenu->addMenu(tr("Open Recent"));
  recentmenu->setObjectName("recentmenu");
  // A fixed set of entries, filled anew after each change: an entry is
  // never deleted, not even by the open it triggered itself.
  for (int k = 0; k < viewersettings::recentcount; ++k) {
    QAction *entry = recentmenu->addAction(QString());
    // The path is read when the entry is triggered, not when it is connected, so an entry filled
    // anew opens the path it shows now.
    connect(entry, &QAction::triggered, this, [this, entry] { openrecent(entry->data().toString()); });
  }
  fillrecentmenu();
  QAction *reloadaction = action(filemenu, tr("Reload"), "reloadaction");
  reloadaction->setShortcut(QKeySequence(Qt::Key_F5));
  QAction *exportcsv = action(filemenu, tr("Export To csv"), "exportaction");
  QAction *exportshown = action(filemenu, tr("Export shown traces to csv"), "exportshownaction");
  QAction *exit = action(filemenu, tr("Exit"), "exitaction");
  open->setShortcuts(standardkeys(QKeySequence::Open, Qt::CTRL | Qt::Key_O));
  exit->setShortcuts(standardkeys(QKeySequence::Quit, Qt::CTRL | Qt::Key_Q));
  QAction *edfdata = action(edfmenu, tr("EDF Data"), "edfdataaction");
  QAction *signals_ = action(edfmenu, tr("Signals"), "signalsaction");
  QAction *annotations = action(edfmenu, tr("Annotations"), "annotationsaction");
  QAction *about = action(helpmenu, tr("About"), "aboutaction");
  QAction *axis = action(viewmenu, tr("Time axis"), "timeaxisaction");
  axis->setCheckable(true);
  timeaxis = viewersettings::timeaxis();
  // Checked before toggled is connected below; otherwise restoring the setting at start would
  // write it back and repaint. The markers action follows the same order.
  axis->setChecked(timeaxis);
  QAction *markers = action(viewmenu, tr("Annotation markers"), "annotationmarkersaction");
  markers->setCheckable(true);
  annotationmarkers = viewersettings::annotationmarkers();
  markers->setChecked(annotationmarkers);

  fillfiltermenu();
  QAction *editmontage = action(montagemenu, tr("Edit montage..."), "editmontageaction");
  QAction *loadmontage = action(montagemenu, tr("Load montage..."), "loadmontageaction");
  QAction *savemontage = action(montagemenu, tr("Save montage..."), "savemontageaction");
  QAction *nomontage = action(montagemenu, tr("No montage (every signal alone)"), "nomontageaction");

  connect(exportshown, &QAction::triggered, this, qOverload<>(&SorvaneWindow::exportShownTraces));
  connect(editmontage, &QAction::triggered, this, &SorvaneWindow::editMontage);
  connect(loadmontage, &QAction::triggered, this, &SorvaneWindow::loadMontage);
  connect(savemontage, &QAction::triggered, this, &SorvaneWindow::saveMontage);
  connect(nomontage, &QAction::triggered, this, [this] {
    // isopen is tested here as well as in setMontage, because the argument is built from the
    // signals before setMontage gets to run.
    if (isopen) setMontage(montage::plainmontage(setup.signalinfo()));
  });
  connect(open, SIGNAL(triggered()), this, SLOT(fileOpen()));
  connect(exportcsv, SIGNAL(triggered()), this, SLOT(exportToCSV()));
  // Exit closes the window as its frame button does, so closeEvent stores the geometry either way.
  connect(exit, SIGNAL(triggered()), this, SLOT(close()));
  connect(reloadaction, &QAction::triggered, this, &SorvaneWindow::reload);
  // What a dialog could not read, it leaves out; the window says why.
  connect(edfdata, &QAction::triggered, this, [this] {
    guarded("show the recording's data", [this] { datahandler->open(); });
  });
  connect(signals_, &QAction::triggered, this, [this] {
    guarded("list the signals", [this] { signalshandler->open(); });
  });
  connect(annotations, &QAction::triggered, this, [this] {
    guarded("list the annotations", [this] { annotationshandler->open(); });
    reportfileproblems();
  });
  connect(about, &QAction::triggered, this, [this] { datahandler->openAbout(); });
  connect(axis, &QAction::toggled, this, [this](bool on) {
    timeaxis = on;
    viewersettings::settimeaxis(on);
    repaint();
  });
  connect(markers, &QAction::toggled, this, [this](bool on) {
    annotationmarkers = on;
    viewersettings::setannotationmarkers(on);
    repaint();
  });

  menurow->addWidget(mainbar, 1);
  menurow->addWidget(helpbar, 0);
}

// Lays out the scroll bar, the time field between its two buttons, and the zoom field. The buttons
// change only the field's text; its textChanged signal then carries the new time to
// screentimechanged, so typing and pressing take the same path.
void SorvaneWindow::createControls(QHBoxLayout *controlrow)
{
  hbar = new QScrollBar(Qt::Horizontal, this);
  hbar->setObjectName("hbar");
  controlrow->addWidget(hbar, 1);

  auto *minus = new QPushButton("-");
  minus->setObjectName("decreasebutton");
  // Both buttons are sized from the "+" so that they match; the box of a "-" is much flatter.
  const QRect plusbox = QFontMetrics(minus->font()).boundingRect("+");
  minus->setFixedSize(2 * plusbox.width(), static_cast<int>(1.5 * plusbox.height()));
  controlrow->addWidget(minus, 0);

  screentimeedit = new QLineEdit(QString::number(screentime, 'g', 6));
  screentimeedit->setObjectName("screentimeedit");
  // Five digits: an hour is "3600", a day "86400".
  screentimeedit->setFixedSize(
      fieldwidth(screentimeedit, "00000"),
      static_cast<int>(1.5 * QFontMetrics(screentimeedit->font()).boundingRect(screentimeedit->text()).height()));
  controlrow->addWidget(screentimeedit, 0);
  controlrow->addWidget(new QLabel("sec"), 0);

  auto *plus = new QPushButton("+");
  plus->setObjectName("increasebutton");
  plus->setFixedSize(2 * plusbox.width(), static_cast<int>(1.5 * plusbox.height()));
  controlrow->addWidget(plus, 0);
  controlrow->addWidget(new QLabel("YZoom:"), 0);

  yzoomedit = new QLineEdit(QString::number(yzoom, 'g', 6));
  yzoomedit->setObjectName("yzoomedit");
  {
    const QFontMetrics fm(yzoomedit->font());
    yzoomedit->setFixedSize(4 * fm.boundingRect("0").width(),
                            static_cast<int>(1.5 * fm.boundingRect(yzoomedit->text()).height()));
  }
  controlrow->addWidget(yzoomedit, 0);

  connect(hbar, SIGNAL(valueChanged(int)), this, SLOT(changehbar(int)));
  // Connected to pressed, not clicked: the step happens as the mouse button goes down.
  connect(minus, SIGNAL(pressed()), this, SLOT(decreaseTime()));
  connect(screentimeedit, SIGNAL(textChanged(const QString &)), this,
          SLOT(screentimechanged(const QString &)));
  connect(plus, SIGNAL(pressed()), this, SLOT(increaseTime()));
  connect(yzoomedit, SIGNAL(textChanged(const QString &)), this,
          SLOT(yzoomchanged(const QString &)));
}

// An index outside the list, negative ones included, reads as not shown, so callers need no range
// check.
bool SorvaneWindow::getShowSignal(int i) const
{
  return i >= 0 && i < static_cast<int>(showsignal.size()) && showsignal[i];
}

// Grows the list when needed, with the signals in between hidden: setting 5 on a list of 3 makes 3
// and 4 false. It does not repaint.
void SorvaneWindow::setShowSignal(int i, bool flag)
{
  if (i < 0) return;
  if (i >= static_cast<int>(showsignal.size())) showsignal.resize(i + 1, false);
  showsignal[i] = flag;
}

// Stores the start as given, without clamping, and brings the bar and the position line into step.
// Callers clamp where they need to, and repaint.
void SorvaneWindow::setStartTime(double seconds)
{
  screenstart = seconds;
  movethumb();
  showposition();
}

// Opens with no view to keep: the start goes to 0 and every signal is shown.
bool SorvaneWindow::fileOpen(const char *path)
{
  return openpath(path, nullptr);
}

// Opens a recording and makes it the one shown, or leaves the window with none when that fails.
// `keep` is the view to restore on a reload, or null. The path is remembered before the outcome is
// known, so Reload can retry a failed open.
bool SorvaneWindow::openpath(const char *path, const View *keep)
{
  // Each kind of problem may be told once again for the new recording.
  readfailuretold = changetold = nomemorytold = false;
  nomemory.clear();
  openedpath = path;
  // Read-only from the open on: no write can happen, and closing the
  // descriptor tells no file watcher of one.
  filehandler.readonly = true;
  const QString name = QFile::decodeName(path);
  if (filehandler.openfile(path)) {
    // The handler's count of unread items is compared before and after collecting: a rise, say
    // from 0 to 3, means that some annotations are missing from the list.
    const std::int64_t unread = filehandler.unreadcount();
    annotations.collect(filehandler);
    annotationsunread = filehandler.unreadcount() != unread;
    const char *slash = std::strrchr(path, '/');
    const char *base = slash ? slash + 1 : path;
    setWindowTitle(QString("Sorvane : ") + QFile::decodeName(base));
    isopen = true;
    const int ns = filehandler.numofsignals;
    // The kept flags go by signal number, so they are used only when the count is unchanged. A
    // file that went from 3 signals to 4 on disk is shown with all of them.
    if (keep != nullptr && keep->signals_ == ns) {
      showsignal = keep->flags;
    } else {
      // The list grows but is not cut: after a recording of 8 signals, one of 5 sets the first
      // five flags and leaves the other three as they were.
      if (static_cast<int>(showsignal.size()) < ns) showsignal.resize(ns, false);
      for (int i = 0; i < ns; ++i) showsignal[i] = true;
    }
    recordingstart = timeline::recordingstart(filehandler.startdate, filehandler.starttime);
    // Must come before fillfiltermenu, which shows the filters that the setup holds.
    setup.reset(filehandler, viewersettings::filtersettings(), viewersettings::lastmontage().toStdString());
    paintwidget->clearcursor();
    fillfiltermenu();
    // Needs isopen and recordingstart set above: without the first the bar would not move and the
    // position line would stay empty, and the second gives the line its clock time.
    setStartTime(keep != nullptr ? keep->start : 0);
    // A name the toolkit cannot hold whole (bytes that are no text in the
    // locale's encoding) could not be opened again from the list.
    if (QFile::encodeName(name) == QByteArray(path)) {
      const QFileInfo file(name);
      viewersettings::addrecentfile(file.absoluteFilePath());
      viewersettings::setlastfolder(file.absolutePath());
      fillrecentmenu();
    }
    repaint();
    reportfileproblems();
    return true;
  }
  // Cleared before showposition, which then empties the position line; the bar, the keys and the
  // dialogs do nothing from here until an open succeeds.
  isopen = false;
  annotations.clear();
  // No recording is shown from now on; the title must not name one.
  setWindowTitle("Sorvane");
  showposition();
  QString text = name;
  const char *why = filehandler.openerrordescription();
  if (*why) text += "\n" + QString::fromLocal8Bit(why);
  uiseams::information(this, "Cannot load file...", text);
  return false;
}

// Does nothing before the first open. After a failed open it tries the path again with a fresh
// view; otherwise it keeps the start and the shown signals. Screen time and zoom need no saving,
// as openpath leaves them alone.
void SorvaneWindow::reload()
{
  if (openedpath.isEmpty()) return;
  // A copy, because openpath assigns to openedpath while it still reads the path it was given.
  const QByteArray path = openedpath;
  if (!isopen) {
    fileOpen(path.constData());
    return;
  }
  const View keep{screenstart, filehandler.numofsignals, showsignal};
  openpath(path.constData(), &keep);
}

// Only the first thing left undone is kept, and it is the one named in the box; later ones change
// nothing until the next open clears it.
void SorvaneWindow::reportnomemory(const QString &what)
{
  if (nomemory.isEmpty()) nomemory = what;
  reportfileproblems();
}

// Queues the boxes instead of showing them, so that a paint or an open finishes first. It can be
// called as often as wanted: it returns while a call is queued or when there is nothing new to
// tell.
void SorvaneWindow::reportfileproblems()
{
  if (problemqueued) return;
  if (!readfailuredue() && !changedue() && !nomemorydue()) return;
  try {
    QMetaObject::invokeMethod(this, [this] { showfileproblems(); }, Qt::QueuedConnection);
    // Set only after the call was queued: if queueing threw, the flag must stay false, or no later
    // attempt would get past the first check.
    problemqueued = true;
  } catch (const std::bad_alloc &) {
    // Not even the box could be queued; the next paint tries again.
  }
}

// For these three checks a problem is due when it has been seen but not yet told for this
// recording; openpath resets what was told.
bool SorvaneWindow::readfailuredue() const { return filehandler.readfailure().error != 0 && !readfailuretold; }
bool SorvaneWindow::changedue() const { return filehandler.changeseen() && !changetold; }
bool SorvaneWindow::nomemorydue() const { return !nomemory.isEmpty() && !nomemorytold; }

QString SorvaneWindow::readfailuretext() const
{
  return QFile::decodeName(filehandler.filename.c_str()) + "\n"
         + QString::fromLocal8Bit(filehandler.readfailurereason().c_str())
         + "\nThe first read that failed was of "
         + QString::fromStdString(filehandler.readfailureplace()) + ".";
}

QString SorvaneWindow::changetext() const
{
  return QFile::decodeName(filehandler.filename.c_str()) + "\nThe recording changed on disk.";
}

// Shows up to three boxes, one after the other. Each problem is marked as told before its box
// opens, so a box that fails for lack of memory is not tried again and again.
void SorvaneWindow::showfileproblems()
{
  // problemqueued stays set while a box is up: the paints behind it queue
  // no other.  Each check is made anew after the box before it closed.
  struct Done {
    bool &queued;
    // A destructor does this so that the flag is cleared even when a box throws; left set, it
    // would silence all later reports.
    ~Done() { queued = false; }
  } done{problemqueued};
  if (readfailuredue()) {
    readfailuretold = true;
    uiseams::information(this, "Cannot read file...",
                         readfailuretext() + "\nWhat could not be read is not shown.");
  }
  if (changedue()) {
    changetold = true;
    uiseams::information(this, "Recording changed...",
                         changetext()
                             + "\nShown is what was read before; File > Reload (F5) shows it as it is now.");
  }
  if (nomemorydue()) {
    nomemorytold = true;
    uiseams::information(this, "Not enough memory...",
                         "There was not enough memory to " + nomemory + ".");
  }
}

void SorvaneWindow::fileOpen()
{
  // EDF and BDF recordings together first, with the upper-case names some
  // recorders give them.
  static const char *const openfilter =
      "EDF and BDF files (*.edf *.EDF *.bdf *.BDF);;EDF files (*.edf);;BDF files (*.bdf)";
  const QString path =
      uiseams::getOpenFileName(this, "Open File", viewersettings::lastfolder(), openfilter);
  // A cancelled dialog leaves the recording shown as it is.
  if (path.isEmpty()) return;
  // The encoded bytes are a temporary that lives until the call returns; openpath makes its own
  // copy of the path.
  fileOpen(QFile::encodeName(path).constData());
}

// Turns the bar's value into a start: with a bar from 0 to 100, a recording of 1010 s and a screen
// of 10 s, value 50 gives 1000 * 50 / 100 = 500 s. It sets screenstart directly because the thumb
// is already where the user put it.
void SorvaneWindow::changehbar(int value)
{
  if (!isopen) return;
  const double range = hbar->maximum() - hbar->minimum();
  // A bar without any range leaves the start alone, which also avoids dividing by zero.
  if (range > 0)
    screenstart = (totaltime() - screentime) * value / range;
  showposition();
  repaint();
}

// Runs at every change of the text, so typing "30" passes through 3. A text that gives no number
// above 0, such as an empty field, leaves the last screen time in force.
void SorvaneWindow::screentimechanged(const QString &text)
{
  const long n = leadinginteger(text);
  if (n > 0) screentime = static_cast<double>(n);
  // The bar maps its values over total − screen time: the same start now
  // lies at another value.
  movethumb();
  showposition();
  repaint();
}

void SorvaneWindow::yzoomchanged(const QString &text)
{
  std::string copy = text.toUtf8().toStdString();
  // strtod expects the decimal character of the current C locale, so the text goes through
  // setdecimalseparator first.
  setdecimalseparator(copy);
  const double v = std::strtod(copy.c_str(), nullptr);
  // Zero, negative values, text that is no number and NaN all fail this test and keep the old
  // zoom.
  if (v > 0) yzoom = v;
  repaint();
}

// Counts from the text in the field, so "2.5" becomes 3 and an empty field 1. The new time takes
// effect through screentimechanged; the test keeps n + 1 from overflowing.
void SorvaneWindow::increaseTime()
{
  const long n = leadinginteger(screentimeedit->text());
  if (n < LONG_MAX) screentimeedit->setText(QString::number(n + 1, 10));
}

void SorvaneWindow::decreaseTime()
{
  // At a screen time of 1 the button does nothing, as 0 would be no usable time.
  if (screentime > 1) {
    const long n = leadinginteger(screentimeedit->text());
    if (n > LONG_MIN) screentimeedit->setText(QString::number(n - 1, 10));
  }
}

// Converted to double so that the arithmetic with starts and screen times keeps its fractions.
double SorvaneWindow::totaltime() { return static_cast<double>(filehandler.totaltime(0)); }

// Signals are blocked because changehbar would compute the start anew from a whole bar value: with
// 100 steps over 1000 s, a start of 503 s would come back as 500 s.
void SorvaneWindow::movethumb()
{
  if (!isopen) return;
  // The bar shows where the view is; moving it must not move the view.
  const QSignalBlocker quiet(hbar);
  hbar->setValue(timeline::thumbvalue(screenstart, totaltime(), screentime, hbar->minimum(),
                                      hbar->maximum()));
}

void SorvaneWindow::showposition()
{
  positionlabel->setText(isopen ? timeline::positiontext(screenstart, screentime, totaltime(),
                                                         recordingstart)
                                : QString());
}

// Moves by a signed number of seconds from the present start. When movestart gives back the same
// start, nothing is redrawn.
void SorvaneWindow::moveView(double seconds)
{
  if (!isopen) return;
  const double start = timeline::movestart(screenstart, seconds, totaltime(), screentime);
  if (start == screenstart) return;
  setStartTime(start);
  repaint();
}

// Goes to an absolute time, clamped for the recording and screen time. The time dialog's choice
// also arrives here, hence the check for an open recording.
void SorvaneWindow::jumpto(double seconds)
{
  if (!isopen) return;
  setStartTime(timeline::clampstart(seconds, totaltime(), screentime));
  repaint();
}

// Pages move by a whole screen and steps by a tenth of it: with 10 s shown, 10 s and 1 s.
void SorvaneWindow::pageForward() { moveView(screentime); }
void SorvaneWindow::pageBack() { moveView(-screentime); }
void SorvaneWindow::stepForward() { moveView(screentime / 10); }
void SorvaneWindow::stepBack() { moveView(-screentime / 10); }
void SorvaneWindow::goToStart() { jumpto(0); }
void SorvaneWindow::goToEnd() { jumpto(timeline::laststart(totaltime(), screentime)); }

void SorvaneWindow::goToTime()
{
  if (!isopen) return;
  // open() returns at once and the choice comes later as a signal. The dialog deletes itself on
  // closing, so no pointer to it is kept.
  auto *dialog = new GoToTimeDialog(
      this, timeline::elapsedtext(screenstart, timeline::showstenths(screentime)), totaltime());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &GoToTimeDialog::chosen, this, &SorvaneWindow::jumpto);
  dialog->open();
}

// Puts the annotation's onset exactly at the left edge, without clamping, so the following search
// starts from the annotation itself. previousAnnotation does the same backwards.
void SorvaneWindow::nextAnnotation()
{
  double onset = 0;
  if (isopen && annotations.next(screenstart, &onset)) {
    setStartTime(onset);
    repaint();
  }
}

void SorvaneWindow::previousAnnotation()
{
  double onset = 0;
  if (isopen && annotations.previous(screenstart, &onset)) {
    setStartTime(onset);
    repaint();
  }
}

// Entries beyond the stored paths are emptied and hidden, not removed, so their number stays
// fixed.
void SorvaneWindow::fillrecentmenu()
{
  const QStringList paths = viewersettings::recentfiles();
  const QList<QAction *> entries = recentmenu->actions();
  for (int k = 0; k < entries.size(); ++k) {
    const QString path = k < paths.size() ? paths[k] : QString();
    // A single & in a menu text marks a shortcut letter, so "R&D.edf" must be given as "R&&D.edf"
    // to be shown right. The data below keeps the path unchanged for opening.
    entries[k]->setText(QString(path).replace('&', "&&"));
    entries[k]->setData(path);
    entries[k]->setVisible(!path.isEmpty());
  }
  recentmenu->setEnabled(!paths.isEmpty());
}

void SorvaneWindow::openrecent(const QString &path)
{
  // Tested before fileOpen, because an open that fails leaves the window without a recording.
  if (!QFileInfo(path).isFile()) {
    // The recording shown stays shown.
    viewersettings::removerecentfile(path);
    fillrecentmenu();
    uiseams::information(this, "Cannot load file...",
                         path + "\nThe recording is no longer there; it has been taken off the list.");
    return;
  }
  fileOpen(QFile::encodeName(path).constData());
}

void SorvaneWindow::closeEvent(QCloseEvent *event)
{
  // Read while the window still has its place on the screen, before the base class handles the
  // close.
  viewersettings::setgeometry(saveGeometry());
  QWidget::closeEvent(event);
}

void SorvaneWindow::dragEnterEvent(QDragEnterEvent *event)
{
  // Applies the same test as dropEvent, so a drag is accepted only if its drop would be taken.
  if (!droppedfile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void SorvaneWindow::dropEvent(QDropEvent *event)
{
  // The path is copied into the queued call below, since the event and its data are gone by the
  // time it runs.
  const QString path = droppedfile(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  // Opened once the drop is over: the program the file came from waits
  // for the drop's end, and a failed open's box would hold it up.
  QMetaObject::invokeMethod(this, [this, path] { fileOpen(QFile::encodeName(path).constData()); },
                            Qt::QueuedConnection);
}

void SorvaneWindow::fillfiltermenu()
{
  filtermenu->clear();
  // clear() removes the actions but not the submenus, which are child widgets and would pile up
  // with each refill. Only direct children are deleted here, as nested ones go with their parents;
  // listing them too would delete them twice.
  qDeleteAll(filtermenu->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly));
  bandmenus::addfilterchoices(filtermenu, setup.allfilters(), this,
                              [this](const filters::FilterSettings &f) { setFilters(f); });
}

// Applies filters to the whole setup and returns whether they were accepted. Only accepted ones
// are stored in the settings, but the menu is rebuilt either way, so that after a refusal it is
// made from the filters still in force. A note may come with filters that were accepted.
bool SorvaneWindow::setFilters(const filters::FilterSettings &f)
{
  std::string message, note;
  const bool set = setup.setallfilters(f, &message, &note);
  if (set) viewersettings::setfiltersettings(f);
  // Rebuilt once the menu that chose has closed.
  QMetaObject::invokeMethod(this, [this] { fillfiltermenu(); }, Qt::QueuedConnection);
  if (!set) {
    uiseams::information(this, "Filter", QString::fromStdString(message));
    return false;
  }
  if (!note.empty()) uiseams::information(this, "Filter", QString::fromStdString(note));
  repaint();
  return true;
}

// Changes one trace only and, unlike setFilters, stores nothing in the settings. A closed
// recording or a wrong index returns false silently; a refusal also shows its reason.
bool SorvaneWindow::setTraceFilters(int trace, const std::optional<filters::FilterSettings> &f)
{
  if (!isopen || trace < 0 || trace >= setup.tracecount()) return false;
  std::string message;
  if (!setup.setownfilters(trace, f, &message)) {
    uiseams::information(this, "Filter", QString::fromStdString(message));
    return false;
  }
  repaint();
  return true;
}

// Hands the range, or its absence, to the setup without checking it; a wrong trace index is
// ignored.
void SorvaneWindow::setTraceScale(int trace, const std::optional<plotmath::Range> &r)
{
  if (!isopen || trace < 0 || trace >= setup.tracecount()) return;
  setup.setscale(trace, r);
  repaint();
}

// Scales one trace to the lowest and highest finite values on the page shown. The values come from
// computetraces, so they are the trace's own rather than raw samples of the file.
void SorvaneWindow::fitTraceScale(int trace)
{
  if (!isopen || trace < 0 || trace >= setup.tracecount()) return;
  const traces::Trace &t = setup.tracelist()[static_cast<std::size_t>(trace)];
  PageSpan span;
  if (!pagespan(filehandler, setup.samplesperrecord(trace), screenstart, screentime, &span)) return;
  // Started the wrong way round, so the first value sets both ends and a page without any finite
  // value leaves low above high.
  double low = INFINITY, high = -INFINITY;
  auto take = [&low, &high](double v) {
    if (!std::isfinite(v)) return;
    low = std::min(low, v);
    high = std::max(high, v);
  };
  const std::int64_t count = infile(filehandler, t, span);
  traces::computetraces(filehandler, setup.signalinfo(), {t}, span.first, count,
                        [&take](std::int64_t, std::size_t k, const double *const *values) {
                          // Only one trace was asked for, so its values are at index 0.
                          for (std::size_t j = 0; j < k; ++j) take(values[0][j]);
                          return true;
                        });
  // The page reaches past the samples in the file, as when 800 of 1000 lie inside; the value
  // standing for the rest must fit the range too.
  if (count < span.n) take(outsidevalue(setup.signalinfo(), t));
  // Holds when no finite value was found; the scale then stays as it was.
  if (!(low <= high)) return;
  // A flat page gets a range about its level, in which it is seen.
  if (low == high) {
    // Half the level, but at least 0.5: a level of 100 gives 50 to 150, and a level of 0 gives
    // -0.5 to 0.5.
    const double margin = std::max(1.0, std::fabs(low)) * 0.5;
    low -= margin;
    high += margin;
  }
  setTraceScale(trace, plotmath::Range{low, high});
}

// An empty montage is refused and the present one stays. The text stored in the settings is what
// openpath hands to the setup at the next open.
void SorvaneWindow::setMontage(const montage::Montage &m)
{
  if (!isopen || m.empty()) return;
  setup.setmontage(m);
  viewersettings::setlastmontage(QString::fromStdString(setup.montagetext()));
  paintwidget->clearcursor();
  repaint();
}

void SorvaneWindow::clearCursor() { paintwidget->clearcursor(); }

void SorvaneWindow::editMontage()
{
  if (!isopen) return;
  auto *dialog = new MontageDialog(this, setup.signalinfo(), setup.currentmontage());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The choice arrives after this method has returned, so setMontage checks again that a recording
  // is open.
  connect(dialog, &MontageDialog::chosen, this, &SorvaneWindow::setMontage);
  dialog->open();
}

void SorvaneWindow::loadMontage()
{
  if (!isopen) return;
  // No montage from the dialog changes nothing; a loaded one goes through setMontage and so is
  // also remembered for the next open.
  if (std::optional<montage::Montage> m = montagedialog::askload(this, setup.signalinfo())) setMontage(*m);
}

void SorvaneWindow::saveMontage()
{
  if (isopen) montagedialog::asksave(this, setup.currentmontage(), setup.signalinfo());
}
