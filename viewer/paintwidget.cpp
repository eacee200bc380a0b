#include "viewer/paintwidget.h"

#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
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
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "edf/edffilehandler.h"
#include "viewer/annotationindex.h"
#include "viewer/bandmenus.h"
#include "viewer/headertext.h"
#include "viewer/labelplacement.h"
#include "viewer/markerplacement.h"
#include "viewer/plotmath.h"
#include "viewer/sorvanewindow.h"
#include "viewer/timeline.h"
#include "viewer/uiseams.h"
#include "viewer/tracesetup.h"

bool drawgrid = true;

namespace {

// An image kept from one paint for the next, and the images it is copied
// into, have one size and a 32-bit format.
bool fits(const QImage &kept, const QImage &image)
{
  return kept.size() == image.size() && kept.format() == image.format();
}

void copypixels(QImage &to, const QImage &from)
{
  for (int y = 0; y < to.height(); ++y)
    std::memcpy(to.scanLine(y), from.constScanLine(y), static_cast<std::size_t>(to.width()) * 4);
}

// `image` into `kept`, into the memory kept from before where it fits, so
// that two kept images are never held at once; false without the memory.
bool keep(QImage &kept, const QImage &image)
{
  if (!fits(kept, image)) {
    kept = QImage();
    kept = QImage(image.size(), image.format());
  }
  if (kept.isNull()) return false;
  copypixels(kept, image);
  return true;
}

const QRgb axiscolour = qRgb(0x99, 0x99, 0x99);
const QRgb gridcolour = qRgb(0x10, 0x58, 0x10);
const QRgb zerocolour = qRgb(0xA2, 0xF8, 0xA2);
const QRgb tracecolour = qRgb(0xDD, 0xDD, 0xDD);
// Annotation markers: a colour nothing else in the plot uses, and the
// same colour, translucent, over a duration.
const QColor markercolour(0xFF, 0xA0, 0x30);
const QColor spancolour(0xFF, 0xA0, 0x30, 0x30);
// The measurement cursor, in a colour of its own too.
const QColor cursorcolour(0x40, 0xC8, 0xFF);
const QColor measurecolour(0x40, 0xC8, 0xFF, 0x38);
// How far the mouse moves with a button held before it measures.
constexpr int dragdistance = 4;

// Rows a band's trace may use when the traces are drawn together: its own
// band and most of the 20 pixels around it, clear of the neighbours' lines.
constexpr int zonemargin = 9;

// A trace is kept to its band: the rows from the one above its top edge,
// which an antialiased line along that edge reaches, to its bottom edge.
// A trace zoomed past its band, or holding samples beyond its digital
// range, never runs into its neighbours.
void keeptoband(plotraster::Raster &raster, int top, int bottom)
{
  raster.cliprows(top - 1, std::max(top - 1, bottom + 1));
}

// Traces computed in one pass at most: each holds a stretch of values, and
// so does each signal it reads, so that a recording of thousands of
// signals is painted in passes of bounded memory.
constexpr std::size_t tracesperpass = 32;

// Rows handed to the counting by levels as values: a row's value is its
// negation, so that a larger value lies higher, and row r begins at -r.
class RowLevels : public plotraster::LevelMap {
public:
  int row(int value) override { return -value; }
  void rows(const int *values, int *out, std::size_t k) override
  {
    for (std::size_t j = 0; j < k; ++j) out[j] = -values[j];
  }
  int threshold(int r) override { return -r; }
};

// The text in the bottom left corner.
QString starttimetext(double starttime)
{
  char text[64];
  std::snprintf(text, sizeof text, "  %5.1f sec", starttime);
  return QString::fromUtf8(text);
}

// A band's scale label: "%.2f %s" of a physical limit and the dimension.
QString scaletext(double value, const char *dimension)
{
  // "%.2f" of the largest double has 309 digits before the point.
  char text[320];
  std::snprintf(text, sizeof text, "%.2f ", static_cast<double>(value));
  return QString::fromUtf8(text) + headertext(dimension);
}

}  // namespace

PaintWidget::PaintWidget(EDFfilehandler &filehandler_, SorvaneWindow &mainwindow_)
  : QWidget(&mainwindow_), filehandler(filehandler_), mainwindow(mainwindow_)
{
  // A right click opens the band's menu on release, once it is clear that
  // it did not begin a measurement.
  setContextMenuPolicy(Qt::PreventContextMenu);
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
  // With a montage its derivations are the bands; without one the shown
  // signals, whose traces have the signals' numbers.
  derived = !mainwindow.traceSetup().isdefault();
  std::vector<Band> bands;
  if (derived) {
    const std::vector<int> shown = mainwindow.shownTraces();
    c = static_cast<int>(shown.size());
    if (c == 0) {
      painter.fillRect(0, 0, w, h, Qt::black);
      return;
    }
    for (int g = 0; g < c; ++g) bands.push_back({shown[g], 10, g * (h / c) + 10, w - 10, (g + 1) * (h / c) - 10});
  } else {
    const int band = h / c;
    int g = 0;
    for (int j = 0; j < graphs; ++j) {
      if (!mainwindow.getShowSignal(j)) continue;
      bands.push_back({j, 10, g * band + 10, w - 10, (g + 1) * band - 10});
      ++g;
    }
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
  } catch (const std::bad_alloc &) {
    // Without the memory for the lines the plot shows its texts alone.
    canvas = QImage();
    painter.fillRect(0, 0, w, h, Qt::black);
    mainwindow.reportnomemory("draw the plot's lines");
  }
  shownbands = bands;
  shownderived = derived;
  bandtexts.clear();
  // The lines are drawn: the bands add their texts.
  for (const Band &b : bands) {
    if (derived)
      drawtracetexts(&painter, b);
    else
      drawtexts(&painter, b);
  }

  // Over the traces and their labels; under the start time and the time
  // axis, which say where the view is and stay whole where a marker runs
  // down to the last band's bottom.
  if (mainwindow.getAnnotationMarkers() && !bands.empty()) drawmarkers(&painter, 10, bands.back().bottom);

  painter.setPen(QColor(tracecolour));
  painter.drawText(QPoint(2, h - 2), starttimetext(mainwindow.getStartTime()));
  if (mainwindow.getTimeAxis()) drawtimeaxis(&painter);
  if (cursor.on) drawcursor(&painter);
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
  if (derived) {
    drawtracebands(image, bands);
    return;
  }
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
  if (fits(frames, image) && framekey == key) {
    copypixels(image, frames);
  } else {
    image.fill(Qt::black);
    for (const Band &b : bands) drawframe(raster, b);
    framekey.clear();
    if (keep(frames, image)) framekey = key;
  }

  struct Feed {
    int signal;
    std::int64_t spr;
    std::unique_ptr<plottrace::FileTrace> trace;
    int top, bottom;  // the band's rows, to which its trace is kept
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
    // A trace may draw as it is set up (the zeros before the file).
    keeptoband(raster, b.top, b.bottom);
    Feed f{b.signal, filehandler.samplesperrecord[b.signal],
           std::make_unique<plottrace::FileTrace>(filehandler, b.signal, spans[k], b.left, b.right - b.left, raster,
                                                  work, free, windowtop, windowbottom),
           b.top, b.bottom};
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
    for (Feed &f : feeds) {
      keeptoband(raster, f.top, f.bottom);
      f.trace->feed(upto > INT64_MAX / f.spr ? INT64_MAX : upto * f.spr);
    }
  }
  bool kept = true;
  for (Feed &f : feeds) {
    keeptoband(raster, f.top, f.bottom);
    f.trace->finish();
    kept = kept && !f.trace->leftwindow();
  }
  raster.cliprows(0, raster.height());
  return kept;
}

void PaintWidget::drawframe(plotraster::Raster &raster, const Band &b)
{
  float pmin = 0, pmax = 0;
  if (!filehandler.getsignaldata(b.signal, nullptr, nullptr, nullptr, &pmin, &pmax, nullptr, nullptr, nullptr,
                                 nullptr))
    return;
  drawframe(raster, b, pmin, pmax);
}

// The zero line and the grid about it follow the physical range shown.
void PaintWidget::drawframe(plotraster::Raster &raster, const Band &b, float pmin, float pmax)
{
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
  keeptoband(raster, b.top, b.bottom);
  plottrace::FileTrace trace(filehandler, b.signal, span, b.left, b.right - b.left, raster, work,
                             work.counts.data(), 0, raster.height());
  trace.finish();
  raster.cliprows(0, raster.height());
}

void PaintWidget::drawtexts(QPainter *painter, const Band &b)
{
  // The handler copies fields of up to 80 characters.
  char label[81] = {}, dimension[81] = {};
  float pmin = 0, pmax = 0;
  int dmin = 0, dmax = 0;
  if (!filehandler.getsignaldata(b.signal, label, nullptr, dimension, &pmin, &pmax, &dmin, &dmax, nullptr,
                                 nullptr))
    return;
  // The range the trace is drawn over, which the zoom changes.
  const plotmath::Range r = plotmath::zoomedrange(pmin, pmax, dmin, dmax, mainwindow.getYZoom());
  painter->setPen(QColor(axiscolour));
  painter->drawText(QPoint(b.left + 2, b.bottom - 2), scaletext(r.low, dimension));
  painter->drawText(QPoint(b.left + 2, b.top + 10), scaletext(r.high, dimension));
  drawbandlabel(painter, b, label, dimension, r.low, r.high);
}

// The signal's label at left + 60, or just after a scale label it would
// print over.  It is drawn in the trace's colour, so it goes on a black
// ground of its own: where the trace runs through it, it stays readable.
void PaintWidget::drawbandlabel(QPainter *painter, const Band &b, const char *label, const char *dimension,
                                double pmin, double pmax)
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
  drawtexts(painter, b);
}

plotmath::Range PaintWidget::drawnrange(const Band &b) const
{
  return plotmath::zoomedrange(mainwindow.traceSetup().range(b.signal), mainwindow.getYZoom());
}

void PaintWidget::drawtracebands(QImage &image, const std::vector<Band> &bands)
{
  const TraceSetup &setup = mainwindow.traceSetup();
  const double screentime = mainwindow.getScreenTime(), starttime = mainwindow.getStartTime();
  const double recordduration = filehandler.recordduration;
  std::vector<double> key = {static_cast<double>(image.width()), static_cast<double>(image.height()),
                             drawgrid ? 1.0 : 0.0, mainwindow.getYZoom(), screentime, starttime, recordduration,
                             static_cast<double>(setup.generation()), static_cast<double>(filehandler.numofrecords)};
  for (const Band &b : bands)
    key.insert(key.end(), {static_cast<double>(b.signal), static_cast<double>(b.left), static_cast<double>(b.top),
                           static_cast<double>(b.right), static_cast<double>(b.bottom)});
  if (key == tracelineskey && fits(tracelines, image)) {
    copypixels(image, tracelines);
    return;
  }
  tracelineskey.clear();

  image.fill(Qt::black);
  plotraster::Raster frame(image);
  work.prepare(frame, tracecolour);
  for (const Band &b : bands) {
    const plotmath::Range r = drawnrange(b);
    drawframe(frame, b, static_cast<float>(r.low), static_cast<float>(r.high));
  }

  // What each band's trace needs while its values arrive: its own view of
  // the image, cut to the band's rows, and its counters, which reach a few
  // rows past them so that what is counted at their edge lies outside.
  struct BandTrace {
    const Band *band;
    plotraster::Raster raster;
    plotmath::ValueMapping map;
    std::vector<std::uint64_t> counts;
    int windowtop, windowbottom;
    int outsiderow;
    std::optional<plotraster::TraceRaster> trace;
  };
  std::vector<int> rows(traces::stretchlength);
  RowLevels levels;
  const std::vector<montage::SignalInfo> &sigs = setup.signalinfo();
  // The bands of each samples-per-record, computed together.
  std::map<int, std::vector<const Band *>> groups;
  for (const Band &b : bands) groups[setup.samplesperrecord(b.signal)].push_back(&b);
  for (const auto &[spr, group] : groups) {
    PageSpan span;
    if (!pagespan(filehandler, spr, starttime, screentime, &span)) continue;
    for (std::size_t from = 0; from < group.size(); from += tracesperpass) {
      const std::size_t upto = std::min(group.size(), from + tracesperpass);
      std::vector<traces::Trace> list;
      std::vector<std::unique_ptr<BandTrace>> feeds;
      // Samples past the end of the file read as 0: not computed, but
      // drawn as the flat line of what the derivation gives for them.
      std::int64_t count = span.n;
      for (std::size_t k = from; k < upto; ++k) {
        const Band &b = *group[k];
        const traces::Trace &t = setup.tracelist()[static_cast<std::size_t>(b.signal)];
        list.push_back(t);
        count = std::min(count, infile(filehandler, t, span));
        auto f = std::make_unique<BandTrace>(BandTrace{&b, plotraster::Raster(image), plotmath::valuemapping(b.top, b.bottom, drawnrange(b)),
                                                       {}, 0, 0, 0, std::nullopt});
        keeptoband(f->raster, b.top, b.bottom);
        f->windowtop = b.top - 5;
        f->windowbottom = std::max(b.top, b.bottom) + 5;
        f->counts.assign(plotraster::TraceRaster::countsize(f->windowbottom - f->windowtop), 0);
        f->outsiderow = plotmath::valuetoy(f->map, outsidevalue(sigs, t));
        feeds.push_back(std::move(f));
      }
      auto start = [&](BandTrace &f, int firstrow) {
        const Band &b = *f.band;
        f.trace.emplace(f.raster, *work.blend, b.left, b.right - b.left, span.n, firstrow, f.counts.data(),
                        f.windowtop, f.windowbottom);
      };
      // Counting by levels pays where columns hold many samples.
      const bool bylevels = span.n / 8 > std::max(1, bands.front().right - bands.front().left);
      traces::computetraces(filehandler, sigs, list, span.first, count,
                            [&](std::int64_t, std::size_t k, const double *const *values) {
                              if (k == 0) return true;
                              for (std::size_t t = 0; t < feeds.size(); ++t) {
                                BandTrace &f = *feeds[t];
                                int *r = rows.data();
                                plotmath::valuestorows(f.map, values[t], r, k, bylevels);
                                std::size_t skip = 0;
                                if (!f.trace) {
                                  start(f, bylevels ? -r[0] : r[0]);
                                  skip = 1;
                                }
                                if (!bylevels) {
                                  f.trace->add(r + skip, k - skip);
                                  continue;
                                }
                                if (skip) f.trace->setlastvalue(r[0]);
                                f.trace->addvalues(r + skip, k - skip, levels, work.rows.data());
                              }
                              return true;
                            });
      for (std::unique_ptr<BandTrace> &f : feeds) {
        std::int64_t rest = span.n - count;
        if (!f->trace) {
          start(*f, f->outsiderow);
          --rest;
        }
        if (rest > 0) f->trace->addrepeated(f->outsiderow, rest);
        f->trace->finish();
      }
    }
  }
  if (keep(tracelines, image)) tracelineskey = key;
}

void PaintWidget::drawtracetexts(QPainter *painter, const Band &b)
{
  const TraceSetup &setup = mainwindow.traceSetup();
  const plotmath::Range r = drawnrange(b);
  const char *dimension = setup.dimension(b.signal).c_str();
  painter->setPen(QColor(axiscolour));
  painter->drawText(QPoint(b.left + 2, b.bottom - 2), scaletext(r.low, dimension));
  painter->drawText(QPoint(b.left + 2, b.top + 10), scaletext(r.high, dimension));
  drawbandlabel(painter, b, setup.label(b.signal).c_str(), dimension, r.low, r.high);
}

double PaintWidget::timeat(int x) const
{
  const int left = 10, w = std::max(1, width() - 20);
  return mainwindow.getStartTime() + static_cast<double>(x - left) / w * mainwindow.getScreenTime();
}

int PaintWidget::xat(double seconds) const
{
  const int left = 10, w = width() - 20;
  const double x = left + (seconds - mainwindow.getStartTime()) / mainwindow.getScreenTime() * w;
  return static_cast<int>(std::lround(std::clamp(x, -1e6, 1e6)));
}

const PaintWidget::Band *PaintWidget::bandat(int y) const
{
  // A band and half the gap on either side of it.
  for (const Band &b : shownbands)
    if (y >= b.top - 10 && y < b.bottom + 10) return &b;
  return nullptr;
}

void PaintWidget::setcursor(double seconds, const double *from)
{
  cursor.on = std::isfinite(seconds);
  cursor.at = seconds;
  cursor.span = from != nullptr && std::isfinite(*from);
  cursor.from = cursor.span ? *from : 0;
  repaint();
}

void PaintWidget::clearcursor()
{
  if (!cursor.on) return;
  cursor = Cursor();
  atvalues = spanvalues = PointValues();
  update();
}

void PaintWidget::mousePressEvent(QMouseEvent *event)
{
  if (!mainwindow.fileIsOpen()) return;
  pressed = true;
  measuring = false;
  pressedat = event->pos();
  if (event->button() == Qt::LeftButton && !(event->modifiers() & Qt::ShiftModifier)) {
    pressed = false;
    setcursor(timeat(event->pos().x()));
  }
}

void PaintWidget::mouseMoveEvent(QMouseEvent *event)
{
  if (!pressed) return;
  if (!measuring && (event->pos() - pressedat).manhattanLength() < dragdistance) return;
  measuring = true;
  const double from = timeat(pressedat.x());
  setcursor(timeat(event->pos().x()), &from);
}

void PaintWidget::mouseReleaseEvent(QMouseEvent *event)
{
  if (!pressed) return;
  pressed = false;
  if (measuring || event->button() != Qt::RightButton) return;
  if (const Band *b = bandat(event->pos().y())) bandmenu(*b, event->globalPos());
}

void PaintWidget::bandmenu(const Band &band, const QPoint &globalpos)
{
  const Band b = band;
  const TraceSetup &setup = mainwindow.traceSetup();
  if (b.signal < 0 || b.signal >= setup.tracecount()) return;
  const int t = b.signal;
  QMenu menu(this);
  menu.setObjectName("bandmenu");
  QMenu *filtermenu = menu.addMenu(tr("Filter"));
  filtermenu->setObjectName("bandfiltermenu");
  QAction *asall = filtermenu->addAction(tr("As all traces"));
  asall->setObjectName("filter_asall");
  asall->setCheckable(true);
  asall->setChecked(!setup.ownfilters(t));
  connect(asall, &QAction::triggered, this, [this, t] { mainwindow.setTraceFilters(t, std::nullopt); });
  filtermenu->addSeparator();
  bandmenus::addfilterchoices(filtermenu, setup.filtersof(t), this,
                              [this, t](const filters::FilterSettings &f) { mainwindow.setTraceFilters(t, f); });

  QMenu *scalemenu = menu.addMenu(tr("Scale"));
  scalemenu->setObjectName("bandscalemenu");
  QAction *range = scalemenu->addAction(tr("Range..."));
  range->setObjectName("scale_range");
  connect(range, &QAction::triggered, this, [this, t] {
    const plotmath::Range r = mainwindow.traceSetup().range(t);
    QString text = QString::number(r.low, 'g', 6) + " " + QString::number(r.high, 'g', 6);
    if (!uiseams::getText(this, tr("Scale"), tr("Physical range, lowest then highest:"), &text)) return;
    double low = 0, high = 0;
    if (!bandmenus::parserange(text, &low, &high) || !(low < high)) {
      uiseams::information(this, "Scale", "\"" + text + "\" is no range: two numbers, the lower first.");
      return;
    }
    mainwindow.setTraceScale(t, plotmath::Range{low, high});
  });
  QAction *fit = scalemenu->addAction(tr("Fit to page"));
  fit->setObjectName("scale_fit");
  connect(fit, &QAction::triggered, this, [this, t] { mainwindow.fitTraceScale(t); });
  QAction *own = scalemenu->addAction(tr("Signal's range"));
  own->setObjectName("scale_signal");
  own->setCheckable(true);
  own->setChecked(!setup.scale(t));
  connect(own, &QAction::triggered, this, [this, t] { mainwindow.setTraceScale(t, std::nullopt); });
  uiseams::popup(menu, globalpos);
}

std::vector<double> PaintWidget::valuesat(double seconds)
{
  const TraceSetup &setup = mainwindow.traceSetup();
  const std::vector<montage::SignalInfo> &sigs = setup.signalinfo();
  std::vector<double> values(shownbands.size(), std::nan(""));
  // Per samples-per-record, the filtered traces run from the page's first
  // sample as the page does; the others are read at their sample alone.
  std::map<int, std::vector<std::size_t>> groups;
  for (std::size_t k = 0; k < shownbands.size(); ++k)
    if (shownbands[k].signal >= 0 && shownbands[k].signal < setup.tracecount())
      groups[setup.samplesperrecord(shownbands[k].signal)].push_back(k);
  for (const auto &[spr, members] : groups) {
    std::int64_t i = 0;
    if (!plotmath::truncateinto(std::round(seconds * spr / filehandler.recordduration), INT64_MIN / 4, INT64_MAX / 4, &i))
      continue;
    PageSpan span;
    const bool onpage = pagespan(filehandler, spr, mainwindow.getStartTime(), mainwindow.getScreenTime(), &span);
    for (const bool filtered : {false, true}) {
      std::vector<traces::Trace> list;
      std::vector<std::size_t> where;
      for (const std::size_t k : members) {
        const traces::Trace &t = setup.tracelist()[static_cast<std::size_t>(shownbands[k].signal)];
        if (i < 0 || i >= fileend(filehandler, t)) {
          if (!filtered) values[k] = outsidevalue(sigs, t);
          continue;
        }
        if ((t.chain && !t.chain->empty()) != filtered) continue;
        list.push_back(t);
        where.push_back(k);
      }
      if (list.empty()) continue;
      const std::int64_t first = filtered && onpage && span.first <= i ? span.first : i;
      traces::computetraces(filehandler, sigs, list, first, i - first + 1,
                            [&](std::int64_t begin, std::size_t count, const double *const *v) {
                              if (begin + static_cast<std::int64_t>(count) <= i) return true;
                              for (std::size_t j = 0; j < where.size(); ++j) values[where[j]] = v[j][i - begin];
                              return true;
                            });
    }
  }
  return values;
}

const std::vector<double> &PaintWidget::valuesfor(PointValues &memo, double seconds)
{
  const std::vector<double> key = {seconds, mainwindow.getStartTime(), mainwindow.getScreenTime(),
                                   static_cast<double>(mainwindow.traceSetup().generation()),
                                   static_cast<double>(shownbands.size()), shownderived ? 1.0 : 0.0};
  if (key != memo.key) {
    memo.key.clear();
    memo.values = valuesat(seconds);
    memo.key = key;
  }
  return memo.values;
}

PaintWidget::Readout PaintWidget::cursorreadout()
{
  Readout r;
  if (!cursor.on) return r;
  // Each end of a measurement worked out again only when it moves: a drag
  // moves one.
  const std::vector<double> &cursorvalues = valuesfor(atvalues, cursor.at);
  const std::vector<double> &fromvalues = cursor.span ? valuesfor(spanvalues, cursor.from) : cursorvalues;
  const QDateTime &start = mainwindow.recordingStart();
  if (cursor.span) {
    r.time = timeline::elapsedtext(cursor.from, 3) + " \u2013 " + timeline::elapsedtext(cursor.at, 3) + "   \u0394 "
             + QString::number(cursor.at - cursor.from, 'f', 3) + " s";
  } else {
    r.time = timeline::elapsedtext(cursor.at, 3);
    const QString clock = timeline::clocktext(start, cursor.at, 3);
    if (!clock.isEmpty()) r.time += "   " + clock;
  }
  const TraceSetup &setup = mainwindow.traceSetup();
  for (std::size_t k = 0; k < shownbands.size(); ++k) {
    const int t = shownbands[k].signal;
    const QString unit = t >= 0 && t < setup.tracecount() ? headertext(setup.dimension(t).c_str()) : QString();
    const double v = cursor.span ? cursorvalues[k] - fromvalues[k] : cursorvalues[k];
    QString text = (cursor.span ? "\u0394 " : "") + QString::number(v, 'g', 6);
    if (!unit.isEmpty()) text += " " + unit;
    r.values.push_back(text);
  }
  return r;
}

// Lines across the bands where the cursor (and where the measurement
// began) stands, the span between them tinted, and beside the line the
// time at the top and each band's value at its top.
void PaintWidget::drawcursor(QPainter *painter)
{
  if (shownbands.empty()) return;
  const Readout r = cursorreadout();
  const int top = shownbands.front().top, bottom = shownbands.back().bottom;
  const int left = 10, right = width() - 10;
  const int x = xat(cursor.at);
  painter->setRenderHint(QPainter::Antialiasing, false);
  if (cursor.span) {
    const int from = xat(cursor.from);
    const int a = std::clamp(std::min(from, x), left, right), b = std::clamp(std::max(from, x), left, right);
    if (b > a) painter->fillRect(a, top, b - a, bottom - top + 1, measurecolour);
    if (from >= left && from <= right) painter->fillRect(from, top, 1, bottom - top + 1, cursorcolour);
  }
  if (x >= left && x <= right) painter->fillRect(x, top, 1, bottom - top + 1, cursorcolour);
  painter->setRenderHint(QPainter::Antialiasing, true);

  const QFontMetrics fm = painter->fontMetrics();
  const int gap = fm.horizontalAdvance(' ');
  // The values right of the line on the bands' label row, the time left
  // of it in the strip under the bands, over the time axis; each goes to
  // the other side where it would leave the plot.
  auto put = [&](const QString &text, int baseline, bool leftside) {
    const QRect box = fm.boundingRect(text);
    const int rightof = x + gap, leftof = x - gap - box.width();
    int at = leftside ? leftof : rightof;
    if (at < 0) at = rightof;
    if (at + box.width() > width()) at = leftof;
    painter->fillRect(box.translated(at, baseline).adjusted(-1, -1, 1, 1), Qt::black);
    painter->drawText(QPoint(at, baseline), text);
  };
  painter->setPen(cursorcolour);
  put(r.time, height() - 2, true);
  for (std::size_t k = 0; k < shownbands.size() && k < r.values.size(); ++k) {
    const Band &b = shownbands[k];
    if (b.bottom - b.top < fm.height()) continue;
    put(r.values[k], b.top + 10, false);
  }
}
