#ifndef SORVANE_VIEWER_PAINTWIDGET_H
#define SORVANE_VIEWER_PAINTWIDGET_H

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "viewer/plottrace.h"

class EDFfilehandler;
class SorvaneWindow;
class QPainter;
class QMouseEvent;

// Switches the plot's grid lines; true from the start.
extern bool drawgrid;

// The plot: every shown graph signal in a band of its own, stacked in
// signal order, over the window's start time and screen time.
//
// The lines (axes, grid, zero line, traces) are drawn by the plot's own
// rasteriser into an image, exactly where and as QPainter's antialiased
// 1-pixel pen would draw them; the texts, and whatever is drawn over the
// plot after the bands, go through QPainter on top.
class PaintWidget : public QWidget {
  Q_OBJECT

public:
  PaintWidget(EDFfilehandler &filehandler, SorvaneWindow &mainwindow);
  ~PaintWidget() override;

  void drawsignal(QPainter *painter, int signal, int left, int top, int right, int bottom);

  // The measurement cursor: a click on the plot puts a line there, with the
  // time and each shown trace's value at its nearest sample; a drag with
  // the right button, or with Shift held, measures from where it began.
  // What the readout says, as it is drawn: the time, then one text per
  // band in band order; empty without a cursor.
  struct Readout {
    QString time;
    std::vector<QString> values;
  };
  Readout cursorreadout();
  bool hascursor() const { return cursor.on; }
  // Puts the cursor at `seconds`, measuring from `from` when given, as
  // the mouse does, and repaints.
  void setcursor(double seconds, const double *from = nullptr);
  void clearcursor();

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  // A band of the plot.  `signal` is the graph signal drawn there, or,
  // while filters, a montage or ranges are in force, the trace.
  struct Band {
    int signal, left, top, right, bottom;
  };
  QImage deviceview(QPainter &painter) const;
  // The lines of every band into `image`: all traces read together in file
  // order where that gives the same picture, else band after band.
  void drawbands(QImage &image, const std::vector<Band> &bands);
  bool drawbandstogether(QImage &image, plotraster::Raster &raster, const std::vector<Band> &bands);
  // Axes, grid and zero line of one band.
  void drawframe(plotraster::Raster &raster, const Band &b);
  void drawframe(plotraster::Raster &raster, const Band &b, float pmin, float pmax);
  // Which samples a band's trace shows; false for none.
  bool tracespan(const Band &b, plottrace::TraceSpan *span);
  // One band's trace, read on its own.
  void drawtrace(plotraster::Raster &raster, const Band &b);
  // Scale labels and the band's label, over the lines.
  void drawtexts(QPainter *painter, const Band &b);
  void drawbandlabel(QPainter *painter, const Band &b, const char *label, const char *dimension, double pmin,
                     double pmax);
  void drawtimeaxis(QPainter *painter);

  // While filters, a montage or ranges are in force: every band's lines,
  // its trace's values computed, filtered and mapped to rows and kept to
  // its band; and its texts.
  void drawtracebands(QImage &image, const std::vector<Band> &bands);
  void drawtracetexts(QPainter *painter, const Band &b);
  // The physical range the band shows, the zoom's effect included.
  plotmath::Range drawnrange(const Band &b) const;

  // The cursor's lines and readout, over everything else.
  void drawcursor(QPainter *painter);
  double timeat(int x) const;
  int xat(double seconds) const;
  // Each shown trace's value at its sample nearest `seconds`, as the page
  // draws it.
  std::vector<double> valuesat(double seconds);
  // The band's context menu: its filters and its range.
  void bandmenu(const Band &b, const QPoint &globalpos);
  const Band *bandat(int y) const;

  struct Cursor {
    bool on = false;
    double at = 0;
    bool span = false;  // measuring from `from`
    double from = 0;
  } cursor;
  // A press that may become a drag, or a right click's menu.
  bool pressed = false, measuring = false;
  QPoint pressedat;
  // The bands of the last paint, and whether they were traces.
  std::vector<Band> shownbands;
  bool shownderived = false;
  // The traces' values at one time the readout shows, and what for.
  struct PointValues {
    std::vector<double> key, values;
  };
  PointValues atvalues, spanvalues;
  const std::vector<double> &valuesfor(PointValues &memo, double seconds);
  void paintrecording(QPainter &painter);
  // The annotations in view over the bands from `top` to `bottom`.
  void drawmarkers(QPainter *painter, int top, int bottom);

  EDFfilehandler &filehandler;
  SorvaneWindow &mainwindow;
  // What paintEvent draws the lines into; kept from paint to paint.
  QImage canvas;
  // The bands' axes, grid and zero lines of the last paint that drew all
  // traces together, and what they were drawn for.
  QImage frames;
  std::vector<float> framekey;
  // Where each of the first signals' labels went, and what for.
  struct LabelPlace {
    int signal = -1, left = 0, top = 0, bottom = 0;
    double pmin = 0, pmax = 0;
    QString label, dimension;
    QFont font;
    QPoint at;
    QRect box;
    QString text;
    std::vector<QRect> scales;
    bool measured = false;
    bool sameas(const LabelPlace &o) const
    {
      return signal == o.signal && left == o.left && top == o.top && bottom == o.bottom && pmin == o.pmin
             && pmax == o.pmax && label == o.label && dimension == o.dimension && font == o.font;
    }
  };
  std::vector<LabelPlace> labelplaces = std::vector<LabelPlace>(256);
  // Where this paint put the bands' scale labels and labels, which the
  // annotation texts keep clear of.
  std::vector<QRect> bandtexts;
  // Buffers reused from band to band and paint to paint.
  plottrace::Workspace work;
  // Whether this paint draws traces through their values (drawtracebands).
  bool derived = false;
  // The lines drawtracebands() drew last, and what for: a repaint of the
  // same view (a cursor placed, a menu closed) copies them.
  QImage tracelines;
  std::vector<double> tracelineskey;
};

#endif
