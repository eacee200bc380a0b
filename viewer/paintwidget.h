#ifndef SORVANE_VIEWER_PAINTWIDGET_H
#define SORVANE_VIEWER_PAINTWIDGET_H

#include <QRect>
#include <QWidget>

#include <cstddef>
#include <memory>
#include <vector>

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
  ~PaintWidget() override;

  void drawsignal(QPainter *painter, int signal, int left, int top, int right, int bottom);

  // Where a band holds many more samples than pixel columns, the trace is
  // drawn column by column (on by default); off, every band gets one
  // segment per sample whatever it costs.  For comparisons and benchmarks.
  void setColumnDrawing(bool on) { columndrawing = on; }
  bool columnDrawing() const { return columndrawing; }

  // What one paint may keep of the dense bands' traces it reads ahead in
  // file order, in painter calls and lines; a band past its share is read
  // and drawn on its own instead.  Lowered by tests to reach that path.
  void setReadAheadBudget(std::size_t calls) { readaheadbudget = calls; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  struct Band;
  struct PreparedTrace;
  void preparetraces(const std::vector<Band> &bands, int rows);
  void drawband(QPainter *painter, int signal, int left, int top, int right, int bottom);
  void drawbandlabel(QPainter *painter, int signal, int left, int top, int bottom);
  void drawtimeaxis(QPainter *painter);
  void paintrecording(QPainter &painter);
  // The annotations in view over the bands from `top` to `bottom`.
  void drawmarkers(QPainter *painter, int top, int bottom);

  EDFfilehandler &filehandler;
  SorvaneWindow &mainwindow;
  bool columndrawing = true;
  std::size_t readaheadbudget = std::size_t{1} << 21;
  // The dense bands' traces of the paint under way, read in file order
  // ahead of drawing; empty outside paintEvent().
  std::vector<std::unique_ptr<PreparedTrace>> prepared;
  // Where this paint put the bands' scale labels and labels, which the
  // annotation texts keep clear of.
  std::vector<QRect> bandtexts;
};

#endif
