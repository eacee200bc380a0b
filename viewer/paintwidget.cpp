#include "viewer/paintwidget.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "edf/edffilehandler.h"
#include "viewer/annotationindex.h"
#include "viewer/headertext.h"
#include "viewer/labelplacement.h"
#include "viewer/markerplacement.h"
#include "viewer/plotmath.h"
#include "viewer/sorvanewindow.h"
#include "viewer/timeline.h"

bool drawgrid = true;

namespace {

const QRgb axiscolour = qRgb(0x99, 0x99, 0x99);
const QRgb gridcolour = qRgb(0x10, 0x58, 0x10);
const QRgb zerocolour = qRgb(0xA2, 0xF8, 0xA2);
const QRgb tracecolour = qRgb(0xDD, 0xDD, 0xDD);
// Annotation markers: a colour nothing else in the plot uses, and the
// same colour, translucent, over a duration.
const QColor markercolour(0xFF, 0xA0, 0x30);
const QColor spancolour(0xFF, 0xA0, 0x30, 0x30);

// Rows a band's trace may use when the traces are drawn together: its own
// band and most of the 20 pixels around it, clear of the neighbours' lines.
constexpr int zonemargin = 9;

// The text in the bottom left corner.
QString starttimetext(double starttime)
{
  char text[64];
  std::snprintf(text, sizeof text, "  %5.1f sec", starttime);
  return QString::fromUtf8(text);
}

// A band's scale label: "%.2f %s" of a physical limit and the dimension.
QString scaletext(float value, const char *dimension)
{
  // "%.2f" of the largest float has 39 digits before the point.
  char text[256];
  std::snprintf(text, sizeof text, "%.2f ", static_cast<double>(value));
  return QString::fromUtf8(text) + headertext(dimension);
}

}  // namespace

PaintWidget::PaintWidget(EDFfilehandler &filehandler_, SorvaneWindow &mainwindow_)
  : QWidget(&mainwindow_), filehandler(filehandler_), mainwindow(mainwindow_)
{
  // Every paint covers the whole widget: the background Qt would fill
  // first is painted over at once.
  setAttribute(Qt::WA_NoSystemBackground);
}

PaintWidget::~PaintWidget() = default;

void PaintWidget::paintEvent(QPaintEvent *)
{
  QPainter painter(this);
  try {
    paintrecording(painter);
  } catch (const std::bad_alloc &) {
    // What could not be drawn is not half drawn.
    linesdrawn = nullptr;
    painter.fillRect(rect(), Qt::black);
    mainwindow.reportnomemory("draw the plot");
  }
  // A failed read or a change on disk met while drawing is told after it.
  mainwindow.reportfileproblems();
}

void PaintWidget::paintrecording(QPainter &painter)
{
  const int w = width(), h = height();
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (!mainwindow.fileIsOpen()) {
    painter.fillRect(0, 0, w, h, Qt::black);
    return;
  }

  const int graphs = filehandler.numofgraphsingals();
  int c = 0;
  for (int i = 0; i < graphs; ++i)
    if (mainwindow.getShowSignal(i)) ++c;
  if (c == 0) {
    mainwindow.setShowSignal(0, true);
    c = 1;
  }
  const int band = h / c;
  std::vector<Band> bands;
  int g = 0;
  for (int j = 0; j < graphs; ++j) {
    if (!mainwindow.getShowSignal(j)) continue;
    bands.push_back({j, 10, g * band + 10, w - 10, (g + 1) * band - 10});
    ++g;
  }

  // The lines are drawn in device-independent pixels, as the bands are laid
  // out; on a screen with a device pixel ratio other than 1 the image is
  // scaled to the widget while the texts are drawn at the screen's own
  // resolution.
  try {
    QImage direct = deviceview(painter);
    if (!direct.isNull()) {
      drawbands(direct, bands);
    } else {
      if (canvas.size() != size()) canvas = QImage(size(), QImage::Format_RGB32);
      if (canvas.isNull()) throw std::bad_alloc();
      drawbands(canvas, bands);
      painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
      painter.drawImage(rect(), canvas);
    }
    linesdrawn = &bands;
  } catch (const std::bad_alloc &) {
    // Without the memory for the lines the plot shows its texts alone.
    canvas = QImage();
    painter.fillRect(0, 0, w, h, Qt::black);
    linesdrawn = &bands;
    mainwindow.reportnomemory("draw the plot's lines");
  }
  bandtexts.clear();
  for (const Band &b : bands) drawsignal(&painter, b.signal, b.left, b.top, b.right, b.bottom);
  linesdrawn = nullptr;

  // Over the traces and their labels; under the start time and the time
  // axis, which say where the view is and stay whole where a marker runs
  // down to the last band's bottom.
  if (mainwindow.getAnnotationMarkers()) drawmarkers(&painter, 10, c * band - 10);

  painter.setPen(QColor(tracecolour));
  painter.drawText(QPoint(2, h - 2), starttimetext(mainwindow.getStartTime()));
  if (mainwindow.getTimeAxis()) drawtimeaxis(&painter);
}

// A line at each onset in view across the bands, a translucent span over
// each duration, and each text along the top of the plot, cut before the
// next one.
void PaintWidget::drawmarkers(QPainter *painter, int top, int bottom)
{
  const AnnotationIndex &index = mainwindow.annotationIndex();
  if (index.empty() || bottom <= top) return;
  const QFontMetrics fm = painter->fontMetrics();
  const int left = 10, right = width() - 10;  // the bands' edges
  const int gap = fm.horizontalAdvance(' ');
  const std::vector<markerplacement::Mark> marks = markerplacement::marks(
      index, mainwindow.getStartTime(), mainwindow.getScreenTime(), left, right, gap);
  if (marks.empty()) return;
  const int height = bottom - top;
  // Whole-pixel rectangles need no antialiasing, and filling them without
  // it costs a hundredth as much.
  painter->setRenderHint(QPainter::Antialiasing, false);
  // Overlapping spans are filled once, so that a crowd of them reads as
  // one span rather than darkening where they pile up.
  int runleft = 0, runright = 0;
  for (const markerplacement::Mark &m : marks) {
    if (m.spanright <= m.spanleft) continue;
    if (m.spanleft > runright) {
      if (runright > runleft) painter->fillRect(runleft, top, runright - runleft, height, spancolour);
      runleft = m.spanleft;
    }
    runright = std::max(runright, m.spanright);
  }
  if (runright > runleft) painter->fillRect(runleft, top, runright - runleft, height, spancolour);
  int lastline = left - 1;
  for (const markerplacement::Mark &m : marks) {
    if (!m.line || m.x == lastline) continue;
    painter->fillRect(m.x, top, 1, height, markercolour);
    lastline = m.x;
  }
  painter->setRenderHint(QPainter::Antialiasing, true);
  const int baseline = top + fm.ascent();
  const int least = fm.horizontalAdvance(QStringLiteral("W\u2026"));
  painter->setPen(markercolour);
  for (const markerplacement::Mark &m : marks) {
    if (m.textroom < least) continue;
    const std::string_view bytes = index.text(m.annotation);
    QString text = QString::fromUtf8(bytes.data(), static_cast<int>(bytes.size()));
    // Plain text on one line: control characters show as blanks.
    for (QChar &ch : text)
      if (ch.unicode() < 0x20) ch = QLatin1Char(' ');
    // Clear of the bands' own labels, or left out where they fill its room.
    const QString whole = fm.elidedText(text, Qt::ElideRight, m.textroom);
    const QPoint at = labelplacement::bandlabel({m.textx, baseline}, fm.boundingRect(whole), bandtexts, gap);
    const int room = m.textroom - (at.x() - m.textx);
    if (room < least) continue;
    text = at.x() == m.textx ? whole : fm.elidedText(text, Qt::ElideRight, room);
    painter->fillRect(fm.boundingRect(text).translated(at).adjusted(-1, -1, 1, 1), Qt::black);
    painter->drawText(at, text);
  }
}

// The elapsed time at the grid lines, in the strip under the last band,
// clear of the start-time text and as far from the right edge as that is
// from the left.
void PaintWidget::drawtimeaxis(QPainter *painter)
{
  const int w = width(), h = height();
  const QFontMetrics fm = painter->fontMetrics();
  const double screentime = mainwindow.getScreenTime();
  const bool tenths = timeline::showstenths(screentime);
  const QPoint corner(2, h - 2);
  const QRect keepclear = fm.boundingRect(starttimetext(mainwindow.getStartTime())).translated(corner);
  const int left = 10, right = w - 10;  // the bands' edges
  std::vector<int> xs;
  std::vector<QString> texts;
  std::vector<QRect> boxes;
  for (const labelplacement::GridTime &g :
       labelplacement::gridtimes(plotmath::verticalgrid(left, right), left, right,
                                 mainwindow.getStartTime(), screentime)) {
    xs.push_back(g.x);
    texts.push_back(timeline::elapsedtext(g.seconds, tenths));
    boxes.push_back(fm.boundingRect(texts.back()));
  }
  painter->setPen(QColor(tracecolour));
  const int gap = fm.horizontalAdvance(' ');
  for (const labelplacement::AxisLabel &l :
       labelplacement::timeaxis(xs, boxes, corner.y(), w - corner.x(), keepclear, gap))
    painter->drawText(l.at, texts[l.grid]);
}

// Where the painter paints into an image at a whole-pixel offset, one
// pixel per pixel, and all of the widget is to be painted, the widget's
// pixels in that image; else a null image.  The lines then go straight
// there instead of through an image of their own.
QImage PaintWidget::deviceview(QPainter &painter) const
{
  QPaintEngine *engine = painter.paintEngine();
  QPaintDevice *device = engine ? engine->paintDevice() : nullptr;
  if (!device || device->devType() != QInternal::Image) return {};
  const QImage *image = static_cast<const QImage *>(device);
  const QTransform t = painter.deviceTransform();
  if (t.type() > QTransform::TxTranslate || t.dx() != std::trunc(t.dx()) || t.dy() != std::trunc(t.dy())) return {};
  const QRect area(static_cast<int>(t.dx()), static_cast<int>(t.dy()), width(), height());
  if (!plotraster::Raster::supports(*image) || !image->rect().contains(area)) return {};
  const QRegion clip = engine->systemClip();
  if (!clip.isEmpty() && clip.intersected(area) != QRegion(area)) return {};
  // The painter paints into these very bytes; reaching them through the
  // const view keeps QImage from copying them away first.
  uchar *bits = const_cast<uchar *>(image->constBits()) + static_cast<std::ptrdiff_t>(area.y()) * image->bytesPerLine()
                + static_cast<std::ptrdiff_t>(area.x()) * 4;
  return QImage(bits, area.width(), area.height(), image->bytesPerLine(), image->format());
}

void PaintWidget::drawbands(QImage &image, const std::vector<Band> &bands)
{
  plotraster::Raster raster(image);
  work.prepare(raster, tracecolour);
  if (drawbandstogether(image, raster, bands)) return;
  image.fill(Qt::black);
  for (const Band &b : bands) {
    drawframe(raster, b);
    drawtrace(raster, b);
  }
}

// Reading one signal over a long stretch refills the handler's sample
// cache for every record or two, since the other signals' samples lie
// between; reading all bands record by record fills it about once a
// record.  That only gives the picture of drawing band after band while no
// trace reaches the lines of a band below it, which are drawn over it band
// after band: so each trace keeps to rows around its own band, and when
// one leaves them after all the bands are drawn again one by one.
bool PaintWidget::drawbandstogether(QImage &image, plotraster::Raster &raster, const std::vector<Band> &bands)
{
  if (bands.size() < 2 || !(std::fabs(mainwindow.getYZoom()) <= 1)) return false;
  for (std::size_t k = 0; k + 1 < bands.size(); ++k)
    if (bands[k].bottom < bands[k].top || bands[k].bottom + zonemargin >= bands[k + 1].top - 1 - zonemargin)
      return false;

  // The axes, grid and zero lines change with the layout and the signals'
  // ranges only, not while the view scrolls: kept from the paint before.
  std::vector<float> key;
  key.push_back(drawgrid ? 1 : 0);
  for (const Band &b : bands) {
    float pmin = 0, pmax = 0;
    filehandler.getsignaldata(b.signal, nullptr, nullptr, nullptr, &pmin, &pmax, nullptr, nullptr, nullptr, nullptr);
    key.insert(key.end(), {static_cast<float>(b.left), static_cast<float>(b.top), static_cast<float>(b.right),
                           static_cast<float>(b.bottom), pmin, pmax});
  }
  if (frames.size() == image.size() && frames.format() == image.format() && framekey == key) {
    for (int y = 0; y < image.height(); ++y)
      std::memcpy(image.scanLine(y), frames.constScanLine(y), static_cast<std::size_t>(image.width()) * 4);
  } else {
    image.fill(Qt::black);
    for (const Band &b : bands) drawframe(raster, b);
    frames = image.copy();
    framekey = key;
  }

  struct Feed {
    int signal;
    std::int64_t spr;
    std::unique_ptr<plottrace::FileTrace> trace;
  };
  std::vector<Feed> feeds;
  std::size_t countsneeded = 0;
  std::vector<plottrace::TraceSpan> spans(bands.size());
  std::vector<bool> traced(bands.size(), false);
  for (std::size_t k = 0; k < bands.size(); ++k) {
    const Band &b = bands[k];
    if (!tracespan(b, &spans[k])) continue;
    traced[k] = true;
    countsneeded += plotraster::TraceRaster::countsize(b.bottom - b.top + 2 * zonemargin);
  }
  std::vector<std::uint64_t> counts(countsneeded, 0);
  std::uint64_t *free = counts.data();
  std::int64_t fromrecord = INT64_MAX, torecord = INT64_MIN;
  for (std::size_t k = 0; k < bands.size(); ++k) {
    if (!traced[k]) continue;
    const Band &b = bands[k];
    const int windowtop = b.top - zonemargin, windowbottom = b.bottom + zonemargin;
    Feed f{b.signal, filehandler.samplesperrecord[b.signal],
           std::make_unique<plottrace::FileTrace>(filehandler, b.signal, spans[k], b.left, b.right - b.left, raster,
                                                  work, free, windowtop, windowbottom)};
    free += plotraster::TraceRaster::countsize(windowbottom - windowtop);
    if (f.trace->next() < f.trace->readend()) {
      fromrecord = std::min(fromrecord, f.trace->next() / f.spr);
      torecord = std::max(torecord, (f.trace->readend() - 1) / f.spr);
    }
    feeds.push_back(std::move(f));
  }

  // Records at a time that the sample cache holds together.
  const std::int64_t step = std::max<std::int64_t>(
      1, filehandler.recordsize > 0 ? filehandler.cachesize / filehandler.recordsize : 1);
  for (std::int64_t r = fromrecord; r <= torecord; r += step) {
    const std::int64_t upto = r > INT64_MAX - step ? INT64_MAX : r + step;
    for (Feed &f : feeds) f.trace->feed(upto > INT64_MAX / f.spr ? INT64_MAX : upto * f.spr);
  }
  bool kept = true;
  for (Feed &f : feeds) {
    f.trace->finish();
    kept = kept && !f.trace->leftwindow();
  }
  return kept;
}

void PaintWidget::drawframe(plotraster::Raster &raster, const Band &b)
{
  float pmin = 0, pmax = 0;
  if (!filehandler.getsignaldata(b.signal, nullptr, nullptr, nullptr, &pmin, &pmax, nullptr, nullptr, nullptr,
                                 nullptr))
    return;
  const int left = b.left, top = b.top, right = b.right, bottom = b.bottom;
  raster.line(left, top, left, bottom, axiscolour);
  raster.line(left, bottom, right, bottom, axiscolour);
  if (drawgrid)
    for (int x : plotmath::verticalgrid(left, right)) raster.line(x, top, x, bottom, gridcolour);
  if (pmin < 0 && pmax > 0) {
    const int z = plotmath::zeroheight(pmin, pmax, bottom - top);
    if (drawgrid)
      for (int y : plotmath::horizontalgrid(top, bottom, true, z)) raster.line(left, y, right, y, gridcolour);
    raster.line(left, bottom - z, right, bottom - z, zerocolour);
  } else if (drawgrid) {
    for (int y : plotmath::horizontalgrid(top, bottom, false, 0)) raster.line(left, y, right, y, gridcolour);
  }
}

bool PaintWidget::tracespan(const Band &b, plottrace::TraceSpan *span)
{
  int dmin = 0, dmax = 0;
  if (!filehandler.getsignaldata(b.signal, nullptr, nullptr, nullptr, nullptr, nullptr, &dmin, &dmax, nullptr,
                                 nullptr))
    return false;
  const int spr = filehandler.samplesperrecord[b.signal];
  return spr > 0
         && plottrace::tracespan(mainwindow.getScreenTime(), mainwindow.getStartTime(), filehandler.recordduration,
                                 spr, b.top, b.bottom, dmin, dmax, mainwindow.getYZoom(), span);
}

void PaintWidget::drawtrace(plotraster::Raster &raster, const Band &b)
{
  plottrace::TraceSpan span;
  if (!tracespan(b, &span)) return;
  plottrace::FileTrace trace(filehandler, b.signal, span, b.left, b.right - b.left, raster, work,
                             work.counts.data(), 0, raster.height());
  trace.finish();
}

void PaintWidget::drawtexts(QPainter *painter, const Band &b)
{
  // The handler copies fields of up to 80 characters.
  char label[81] = {}, dimension[81] = {};
  float pmin = 0, pmax = 0;
  if (!filehandler.getsignaldata(b.signal, label, nullptr, dimension, &pmin, &pmax, nullptr, nullptr, nullptr,
                                 nullptr))
    return;
  painter->setPen(QColor(axiscolour));
  painter->drawText(QPoint(b.left + 2, b.bottom - 2), scaletext(pmin, dimension));
  painter->drawText(QPoint(b.left + 2, b.top + 10), scaletext(pmax, dimension));
  drawbandlabel(painter, b, label, dimension, pmin, pmax);
}

// The signal's label at left + 60, or just after a scale label it would
// print over.  It is drawn in the trace's colour, so it goes on a black
// ground of its own: where the trace runs through it, it stays readable.
void PaintWidget::drawbandlabel(QPainter *painter, const Band &b, const char *label, const char *dimension,
                                float pmin, float pmax)
{
  // Where the label goes is measured once and kept while nothing it
  // depends on changes: measuring texts is most of what a short page's
  // texts cost.
  LabelPlace fresh{b.signal, b.left, b.top, b.bottom, pmin, pmax, QString::fromUtf8(label),
                   QString::fromUtf8(dimension), painter->font(), {}, {}, {}, {}};
  LabelPlace *place = &fresh;
  if (b.signal < static_cast<int>(labelplaces.size())) place = &labelplaces[static_cast<std::size_t>(b.signal)];
  if (!place->measured || !place->sameas(fresh)) {
    fresh.text = headertext(label);
    const QFontMetrics fm = painter->fontMetrics();
    fresh.scales = {fm.boundingRect(scaletext(pmin, dimension)).translated(b.left + 2, b.bottom - 2),
                    fm.boundingRect(scaletext(pmax, dimension)).translated(b.left + 2, b.top + 10)};
    fresh.box = fm.boundingRect(fresh.text);
    fresh.at = labelplacement::bandlabel({b.left + 60, b.top + 10}, fresh.box, fresh.scales,
                                         fm.horizontalAdvance("  "));
    fresh.measured = true;
    *place = fresh;
  }
  // The annotation texts keep clear of what the bands wrote.
  bandtexts.insert(bandtexts.end(), place->scales.begin(), place->scales.end());
  if (place->text.isEmpty()) return;
  bandtexts.push_back(place->box.translated(place->at).adjusted(-1, -1, 1, 1));
  painter->fillRect(bandtexts.back(), Qt::black);
  painter->setPen(QColor(tracecolour));
  painter->drawText(place->at, place->text);
}

void PaintWidget::drawsignal(QPainter *painter, int signal, int left, int top, int right, int bottom)
{
  if (signal < 0 || signal >= filehandler.numofsignals || signal >= static_cast<int>(filehandler.samplesperrecord.size()))
    return;
  const Band b{signal, left, top, right, bottom};
  bool drawn = false;
  if (linesdrawn)
    for (const Band &d : *linesdrawn)
      drawn = drawn || (d.signal == signal && d.left == left && d.top == top && d.right == right && d.bottom == bottom);
  if (!drawn) {
    try {
      // Straight into the painter's image where its pixels are the
      // device's; otherwise into a transparent layer laid over it.
      QImage *image = painter->device() && painter->device()->devType() == QInternal::Image
                          ? static_cast<QImage *>(painter->device())
                          : nullptr;
      const bool direct = image && plotraster::Raster::supports(*image) && painter->deviceTransform().isIdentity()
                          && !painter->hasClipping() && painter->opacity() == 1
                          && painter->compositionMode() == QPainter::CompositionMode_SourceOver;
      QImage layer;
      if (!direct) {
        const QPaintDevice *d = painter->device();
        layer = QImage(d ? d->width() : 0, d ? d->height() : 0, QImage::Format_ARGB32_Premultiplied);
        if (layer.isNull()) throw std::bad_alloc();
        layer.fill(Qt::transparent);
      }
      QImage &target = direct ? *image : layer;
      plotraster::Raster raster(target);
      work.prepare(raster, tracecolour);
      drawframe(raster, b);
      drawtrace(raster, b);
      if (!direct) painter->drawImage(0, 0, layer);
    } catch (const std::bad_alloc &) {
      // The band keeps its texts.
      mainwindow.reportnomemory("draw the plot's lines");
    }
  }
  drawtexts(painter, b);
}
