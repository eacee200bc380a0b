#include "viewer/navigationinput.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QWidget>

#include "viewer/sorvanewindow.h"

// A key of the window and what it does.  `plotonly` keys act only while
// the plot has the focus, so that a text field keeps them for its cursor.
struct NavigationInput::NavigationKey {
  int key;
  Qt::KeyboardModifiers modifiers;
  bool plotonly;
  void (SorvaneWindow::*action)();
};

namespace {

using NavigationKey = NavigationInput::NavigationKey;

const NavigationKey keys[] = {
    {Qt::Key_PageDown, Qt::NoModifier, false, &SorvaneWindow::pageForward},
    {Qt::Key_PageUp, Qt::NoModifier, false, &SorvaneWindow::pageBack},
    {Qt::Key_Home, Qt::NoModifier, false, &SorvaneWindow::goToStart},
    {Qt::Key_End, Qt::NoModifier, false, &SorvaneWindow::goToEnd},
    {Qt::Key_G, Qt::ControlModifier, false, &SorvaneWindow::goToTime},
    {Qt::Key_N, Qt::NoModifier, false, &SorvaneWindow::nextAnnotation},
    {Qt::Key_P, Qt::NoModifier, false, &SorvaneWindow::previousAnnotation},
    {Qt::Key_Right, Qt::NoModifier, true, &SorvaneWindow::stepForward},
    {Qt::Key_Left, Qt::NoModifier, true, &SorvaneWindow::stepBack},
    {Qt::Key_Escape, Qt::NoModifier, false, &SorvaneWindow::clearCursor},
};

// One notch of an ordinary wheel, in the eighths of a degree Qt counts.
constexpr double notch = 120;

}  // namespace

NavigationInput::NavigationInput(SorvaneWindow &window_, QWidget &plot_)
  : QObject(&window_), window(window_), plot(plot_)
{
  // Application-wide, so that keys are seen before the focused control,
  // whichever it is, and the wheel before the plot.
  qApp->installEventFilter(this);
}

NavigationInput::~NavigationInput() { qApp->removeEventFilter(this); }

bool NavigationInput::eventFilter(QObject *watched, QEvent *event)
{
  switch (event->type()) {
  case QEvent::ShortcutOverride:
    // Claimed, so that no shortcut takes the key from the KeyPress that
    // follows, where it acts.
    if (find(watched, static_cast<const QKeyEvent &>(*event)) == nullptr) return false;
    event->accept();
    return true;
  case QEvent::KeyPress:
    if (const NavigationKey *n = find(watched, static_cast<const QKeyEvent &>(*event))) {
      (window.*(n->action))();
      return true;
    }
    return false;
  case QEvent::MouseButtonPress: {
    // A click elsewhere in the window takes the measurement cursor away.
    auto *widget = qobject_cast<QWidget *>(watched);
    if (widget && widget->window() == &window && widget != &plot && !plot.isAncestorOf(widget)) window.clearCursor();
    return false;
  }
  case QEvent::Wheel:
    if (watched != &plot) return false;
    wheel(static_cast<const QWheelEvent &>(*event));
    return true;
  default:
    return false;
  }
}

const NavigationInput::NavigationKey *NavigationInput::find(QObject *receiver, const QKeyEvent &event) const
{
  // Only keys aimed at this window: its dialogs and menus are windows of
  // their own and keep their keys.
  auto *widget = qobject_cast<QWidget *>(receiver);
  if (widget == nullptr || widget->window() != &window) return nullptr;
  const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
  for (const NavigationKey &n : keys)
    if (n.key == event.key() && n.modifiers == modifiers)
      return !n.plotonly || receiver == &plot ? &n : nullptr;
  return nullptr;
}

void NavigationInput::wheel(const QWheelEvent &event)
{
  // Turning the wheel down (towards the user) moves forward; finer wheels
  // and touchpads report parts of a notch and move that part of a step.
  const double notches = -event.angleDelta().y() / notch;
  if (notches != 0) window.moveView(notches * window.getScreenTime() / 10);
}
