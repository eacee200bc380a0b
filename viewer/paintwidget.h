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

  // Where a band holds many more samples than pixel columns, the trace is
  // drawn column by column (on by default); off, every band gets one
  // segment per sample whatever it costs.  For comparisons and benchmarks.
  void setColumnDrawing(bool on) { columndrawing = on; }
  bool columnDrawing() const { return columndrawing; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  EDFfilehandler &filehandler;
  SorvaneWindow &mainwindow;
  bool columndrawing = true;
};

#endif
