#include "viewer/sorvanewindow.h"

#include <QAction>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dialogs/annotationswindowhandler.h"
#include "dialogs/datawindowhandler.h"
#include "dialogs/signalswindowhandler.h"
#include "viewer/paintwidget.h"
#include "viewer/uiseams.h"

namespace {

// The leading integer of a typed text, as atol reads it, but saturating
// instead of overflowing.
long leadinginteger(const QString &text)
{
  const QByteArray bytes = text.toUtf8();
  return std::strtol(bytes.constData(), nullptr, 10);
}

// The platform's keys for a standard action, and always the usual Linux
// key as well: some platforms and keyboard schemes bind none for Quit.
QList<QKeySequence> standardkeys(QKeySequence::StandardKey key, int usual)
{
  QList<QKeySequence> keys = QKeySequence::keyBindings(key);
  if (!keys.contains(QKeySequence(usual))) keys.append(QKeySequence(usual));
  return keys;
}

}  // namespace

SorvaneWindow::SorvaneWindow(QWidget *parent)
  : QWidget(parent), filehandler(10000)
{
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

  resize(450, 400);
  setLayout(layout);
  setWindowTitle("Sorvane");
}

SorvaneWindow::~SorvaneWindow()
{
  delete annotationshandler;
  delete datahandler;
  delete signalshandler;
}

void SorvaneWindow::createMenus(QHBoxLayout *menurow)
{
  auto *mainbar = new QMenuBar;
  mainbar->setObjectName("mainmenubar");
  auto *helpbar = new QMenuBar;
  helpbar->setObjectName("helpmenubar");

  QMenu *filemenu = mainbar->addMenu(tr("&File"));
  QMenu *edfmenu = mainbar->addMenu(tr("&EDF"));
  QMenu *helpmenu = helpbar->addMenu(tr("&Help"));

  auto action = [this](QMenu *menu, const QString &text, const char *name) {
    auto *a = new QAction(text, this);
    a->setObjectName(name);
    menu->addAction(a);
    return a;
  };
  QAction *open = action(filemenu, tr("Open"), "openaction");
  QAction *exportcsv = action(filemenu, tr("Export To csv"), "exportaction");
  QAction *exit = action(filemenu, tr("Exit"), "exitaction");
  open->setShortcuts(standardkeys(QKeySequence::Open, Qt::CTRL | Qt::Key_O));
  exit->setShortcuts(standardkeys(QKeySequence::Quit, Qt::CTRL | Qt::Key_Q));
  QAction *edfdata = action(edfmenu, tr("EDF Data"), "edfdataaction");
  QAction *signals_ = action(edfmenu, tr("Signals"), "signalsaction");
  QAction *annotations = action(edfmenu, tr("Annotations"), "annotationsaction");
  QAction *about = action(helpmenu, tr("About"), "aboutaction");

  connect(open, SIGNAL(triggered()), this, SLOT(fileOpen()));
  connect(exportcsv, SIGNAL(triggered()), this, SLOT(exportToCSV()));
  connect(exit, SIGNAL(triggered()), this, SLOT(close()));
  connect(edfdata, &QAction::triggered, this, [this] { datahandler->open(); });
  connect(signals_, &QAction::triggered, this, [this] { signalshandler->open(); });
  connect(annotations, &QAction::triggered, this, [this] { annotationshandler->open(); });
  connect(about, &QAction::triggered, this, [this] { datahandler->openAbout(); });

  menurow->addWidget(mainbar, 1);
  menurow->addWidget(helpbar, 0);
}

void SorvaneWindow::createControls(QHBoxLayout *controlrow)
{
  hbar = new QScrollBar(Qt::Horizontal, this);
  hbar->setObjectName("hbar");
  controlrow->addWidget(hbar, 1);

  auto *minus = new QPushButton("-");
  minus->setObjectName("decreasebutton");
  const QRect plusbox = QFontMetrics(minus->font()).boundingRect("+");
  minus->setFixedSize(2 * plusbox.width(), static_cast<int>(1.5 * plusbox.height()));
  controlrow->addWidget(minus, 0);

  screentimeedit = new QLineEdit(QString::number(screentime, 'g', 6));
  screentimeedit->setObjectName("screentimeedit");
  {
    const QFontMetrics fm(screentimeedit->font());
    screentimeedit->setFixedSize(3 * fm.boundingRect("0").width(),
                                 static_cast<int>(1.5 * fm.boundingRect(screentimeedit->text()).height()));
  }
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
  connect(minus, SIGNAL(pressed()), this, SLOT(decreaseTime()));
  connect(screentimeedit, SIGNAL(textChanged(const QString &)), this,
          SLOT(screentimechanged(const QString &)));
  connect(plus, SIGNAL(pressed()), this, SLOT(increaseTime()));
  connect(yzoomedit, SIGNAL(textChanged(const QString &)), this,
          SLOT(yzoomchanged(const QString &)));
}

bool SorvaneWindow::getShowSignal(int i) const
{
  return i >= 0 && i < static_cast<int>(showsignal.size()) && showsignal[i];
}

void SorvaneWindow::setShowSignal(int i, bool flag)
{
  if (i < 0) return;
  if (i >= static_cast<int>(showsignal.size())) showsignal.resize(i + 1, false);
  showsignal[i] = flag;
}

bool SorvaneWindow::fileOpen(const char *path)
{
  if (filehandler.openfile(path)) {
    filehandler.readonly = true;
    const char *slash = std::strrchr(path, '/');
    const char *base = slash ? slash + 1 : path;
    setWindowTitle(QString("Sorvane : ") + QString::fromUtf8(base));
    isopen = true;
    screenstart = 0;
    const int ns = filehandler.numofsignals;
    if (static_cast<int>(showsignal.size()) < ns) showsignal.resize(ns, false);
    for (int i = 0; i < ns; ++i) showsignal[i] = true;
    repaint();
    return true;
  }
  isopen = false;
  QString text = QString::fromUtf8(path);
  const char *why = filehandler.openerrordescription();
  if (*why) text += "\n" + QString::fromUtf8(why);
  uiseams::information(this, "Cannot load file...", text);
  return false;
}

void SorvaneWindow::fileOpen()
{
  // EDF and BDF recordings together first, with the upper-case names some
  // recorders give them.
  static const char *const openfilter =
      "EDF and BDF files (*.edf *.EDF *.bdf *.BDF);;EDF files (*.edf);;BDF files (*.bdf)";
  const QString path = uiseams::getOpenFileName(this, "Open File", ".", openfilter);
  // A cancelled dialog leaves the recording shown as it is.
  if (path.isEmpty()) return;
  fileOpen(path.toUtf8().constData());
}

void SorvaneWindow::changehbar(int value)
{
  if (!isopen) return;
  const double range = hbar->maximum() - hbar->minimum();
  if (range > 0)
    screenstart = (static_cast<double>(filehandler.totaltime(0)) - screentime) * value / range;
  repaint();
}

void SorvaneWindow::screentimechanged(const QString &text)
{
  const long n = leadinginteger(text);
  if (n > 0) screentime = static_cast<double>(n);
  repaint();
}

void SorvaneWindow::yzoomchanged(const QString &text)
{
  std::string copy = text.toUtf8().toStdString();
  setdecimalseparator(copy);
  const double v = std::strtod(copy.c_str(), nullptr);
  if (v > 0) yzoom = v;
  repaint();
}

void SorvaneWindow::increaseTime()
{
  const long n = leadinginteger(screentimeedit->text());
  if (n < LONG_MAX) screentimeedit->setText(QString::number(n + 1, 10));
}

void SorvaneWindow::decreaseTime()
{
  if (screentime > 1) {
    const long n = leadinginteger(screentimeedit->text());
    if (n > LONG_MIN) screentimeedit->setText(QString::number(n - 1, 10));
  }
}
