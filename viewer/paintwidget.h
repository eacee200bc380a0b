#ifndef SORVANE_VIEWER_PAINTWIDGET_H
#define SORVANE_VIEWER_PAINTWIDGET_H

#include <QWidget>

class EDFfilehandler;
class SorvaneWindow;
class QPainter;

// Switches the plot's grid lines; true from the start.
extern bool drawgrid;

// The plot: every shown graph signal in a band of its own, stacked in
// signal order, over the window's start time and screen time.
class PaintWidget : public QWidget {
  Q_OBJECT

public:
  PaintWidget(EDFfilehandler &filehandler, SorvaneWindow &mainwindow);

  void drawsignal(QPainter *painter, int signal, int left, int top, int right, int bottom);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  EDFfilehandler &filehandler;
  SorvaneWindow &mainwindow;
};

#endif
