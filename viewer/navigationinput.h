#ifndef SORVANE_VIEWER_NAVIGATIONINPUT_H
#define SORVANE_VIEWER_NAVIGATIONINPUT_H

#include <QObject>

class QKeyEvent;
class QWheelEvent;
class QWidget;
class SorvaneWindow;

// The keys that move through a recording and the mouse wheel over the
// plot.  The keys work whatever control of the window has the focus and
// never reach a field: a line edit claims Home and End before any
// shortcut is tried (ShortcutOverride), so the keys are taken from the
// application's event stream before the focused widget sees them.  Every
// such key is one row of the table in navigationinput.cpp.
class NavigationInput : public QObject {
  Q_OBJECT

public:
  // Watches the application's key events aimed at `window` and the wheel
  // over `plot`, for as long as the window lives.
  NavigationInput(SorvaneWindow &window, QWidget &plot);
  ~NavigationInput() override;

  // A row of the key table: the key, its modifiers, whether only the plot
  // takes it, and the window's slot it calls.
  struct NavigationKey;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  // The row for a key aimed at `receiver`, or null when the key is not
  // the window's to take there.
  const NavigationKey *find(QObject *receiver, const QKeyEvent &event) const;
  void wheel(const QWheelEvent &event);

  SorvaneWindow &window;
  QWidget &plot;
};

#endif
