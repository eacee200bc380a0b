#ifndef SORVANE_VIEWER_SORVANEAPPLICATION_H
#define SORVANE_VIEWER_SORVANEAPPLICATION_H

#include <QApplication>

// The program's application object.  An allocation that fails inside the
// toolkit's own handling of an event (the paint of a dialog of thousands of
// widgets) throws std::bad_alloc through the event loop, which would end
// the program; here it ends that event instead, and the main window says
// once that there was not enough memory.
class SorvaneApplication : public QApplication {
public:
  SorvaneApplication(int &argc, char **argv);
  bool notify(QObject *receiver, QEvent *event) override;
};

#endif
