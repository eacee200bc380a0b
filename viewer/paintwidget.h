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

protected:
  void paintEvent(QPaintEvent *event) override;

private:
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
  // Which samples a band's trace shows; false for none.
  bool tracespan(const Band &b, plottrace::TraceSpan *span);
  // One band's trace, read on its own.
  void drawtrace(plotraster::Raster &raster, const Band &b);
  // Scale labels and the band's label, over the lines.
  void drawtexts(QPainter *painter, const Band &b);
  void drawbandlabel(QPainter *painter, const Band &b, const char *label, const char *dimension, float pmin,
                     float pmax);
  void drawtimeaxis(QPainter *painter);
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
  // The bands whose lines paintEvent has drawn already, so that
  // drawsignal() adds their texts only; null outside paintEvent.
  const std::vector<Band> *linesdrawn = nullptr;
  // Where each of the first signals' labels went, and what for.
  struct LabelPlace {
    int signal = -1, left = 0, top = 0, bottom = 0;
    float pmin = 0, pmax = 0;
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
};

#endif
