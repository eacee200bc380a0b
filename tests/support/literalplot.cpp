/*
 * Paints a reference picture of the plot and compares pictures pixel by pixel. layout() shares the
 * height among the shown signals, and drawband() handles one band, sending its texts through a
 * sink. literalplot() passes a painter and a sink that draws, while literaltextrects() passes no
 * painter and a sink that measures, so both go through the same text positions. The rectangles can
 * then go to maxdifference() as areas to leave out.
 */
#include "tests/support/literalplot.h"

#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "edf/edffilehandler.h"

namespace edftest {

namespace {

// What one band's drawing does with its texts: drawn by a painter, or
// measured by the text rectangles.
using TextSink = std::function<void(QPoint, const QString &)>;

struct Bands {
  struct Band {
    int signal, left, top, right, bottom;
  };
  std::vector<Band> bands;
};

// With a height of 400 and two shown signals each band is 200 high, and the 10-pixel margins give
// rows 10 to 190 and 210 to 390. When every signal is hidden the first one is still drawn.
Bands layout(EDFfilehandler &h, const PlotView &view, QSize size)
{
  auto shown = [&view](int i) {
    return view.shown.empty() || (i < static_cast<int>(view.shown.size()) && view.shown[i]);
  };
  const int graphs = h.numofgraphsingals();
  int c = 0;
  for (int i = 0; i < graphs; ++i)
    if (shown(i)) ++c;
  Bands out;
  const bool none = c == 0;
  if (none) c = 1;
  const int band = size.height() / c;
  int g = 0;
  for (int j = 0; j < graphs; ++j) {
    if (!(shown(j) || (none && j == 0))) continue;
    out.bands.push_back({j, 10, g * band + 10, size.width() - 10, (g + 1) * band - 10});
    ++g;
  }
  return out;
}

QString formatted(const char *format, double value, const char *text)
{
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, value, text);
  return QString::fromUtf8(buffer);
}

// A null painter means measuring: the texts still reach the sink, in the same places, and nothing
// is painted.
void drawband(QPainter *p, EDFfilehandler &h, const PlotView &view, const Bands::Band &b,
              const TextSink &text)
{
  char label[81] = {}, dimension[81] = {};
  float pmin = 0, pmax = 0;
  int dmin = 0, dmax = 0;
  if (!h.getsignaldata(b.signal, label, nullptr, dimension, &pmin, &pmax, &dmin, &dmax, nullptr,
                       nullptr))
    return;
  const int left = b.left, top = b.top, right = b.right, bottom = b.bottom;
  const int spr = h.samplesperrecord[b.signal];

  if (p) {
    p->setPen(QColor(0x99, 0x99, 0x99));
    p->drawLine(left, top, left, bottom);
    p->drawLine(left, bottom, right, bottom);
  }
  // The labels give the range drawn: the zoom scales the band about the
  // level of digital 0.
  double low = pmin, high = pmax;
  // At zoom 2 a range of -500 to 500 over digital -32768 to 32767 is labelled -250.00 to 250.00.
  // Equal digital limits are left out because they would divide by zero.
  if (view.yzoom != 1 && dmax != dmin) {
    const double perdigital = (static_cast<double>(pmax) - pmin) / (static_cast<double>(dmax) - dmin);
    low = pmin + (dmin / view.yzoom - dmin) * perdigital;
    high = pmin + (dmax / view.yzoom - dmin) * perdigital;
  }
  text(QPoint(left + 2, bottom - 2), formatted("%.2f %s", low, dimension));
  text(QPoint(left + 2, top + 10), formatted("%.2f %s", high, dimension));

  if (p) {
    p->setPen(QColor(0x10, 0x58, 0x10));
    if (view.grid) {
      const int step = (right - left) / 10;
      for (int k = 1; k <= 10; ++k) p->drawLine(left + k * step, top, left + k * step, bottom);
    }
    if (pmin < 0 && pmax > 0) {
      const int h10 = bottom - top;
      // z is the height of physical 0 above the bottom edge: -500 to 500 over 180 rows gives 90.
      const int z = static_cast<int>((-pmin * static_cast<float>(h10)) / (pmax - pmin));
      if (h10 >= 50 && view.grid) {
        // At 50 rows or more the step is at least 5. A step of 0 would keep the two loops from
        // ending.
        const int gstep = h10 / 10;
        for (int t = z + gstep; t < h10; t += gstep) p->drawLine(left, bottom - t, right, bottom - t);
        for (int r = z - gstep; r > 0; r -= gstep) p->drawLine(left, bottom - r, right, bottom - r);
      }
      p->setPen(QColor(0xA2, 0xF8, 0xA2));
      p->drawLine(left, bottom - z, right, bottom - z);
    } else if (view.grid) {
      const int gstep = (bottom - top) / 10;
      for (int k = 1; k <= 10; ++k) p->drawLine(left, bottom - k * gstep, right, bottom - k * gstep);
    }
    p->setPen(QColor(0xDD, 0xDD, 0xDD));
  }
  text(QPoint(left + 60, top + 10), QString::fromUtf8(label));
  if (!p) return;

  const double nd = view.screentime / h.recordduration * spr;
  // Written as a negation so that NaN returns too. The upper bound keeps the cast to int defined.
  if (!(nd >= 1 && nd < 2147483647.0)) return;
  const int n = static_cast<int>(nd);
  const std::int64_t first = static_cast<std::int64_t>(view.starttime / h.recordduration * spr);
  const std::int64_t hh = bottom - top;
  const std::int64_t d = static_cast<std::int64_t>(dmax) - dmin;
  // A flat digital range has no scale; such a trace sits in the middle.
  auto y = [&](int s) {
    if (d == 0) return (top + bottom) / 2;
    // With top 10, bottom 190 and digital -32768 to 32767, off is -90, so digital 0 lies at row
    // 100 and 32767 at row 10. At zoom 2 the latter comes to -79, which the clip below cuts off.
    // Products are taken in 64 bits because a 24-bit sample times the height can pass the range of
    // int.
    const std::int64_t off = (static_cast<std::int64_t>(dmin) * hh) / d;
    return static_cast<int>(static_cast<double>(bottom + off)
                            - static_cast<double>(static_cast<std::int64_t>(s) * hh)
                                  / (static_cast<double>(d) / view.yzoom));
  };
  int prevy = y(h.getdata(b.signal, first));
  if (n == 1) return;
  int prevx = left;
  const std::int64_t w = right - left;
  // The trace is kept to its band, from the row above its top edge to its
  // bottom edge, so that it never runs into a neighbour.
  p->save();
  p->setClipRect(QRect(0, top - 1, p->device()->width(), std::max(0, bottom - top + 2)));
  for (int i = 1; i < n; ++i) {
    // The product is 64-bit and divided last: sample 640 of 1280 over 620 pixels lands at left +
    // 310.
    const int x = left + static_cast<int>((i * w) / n);
    const int yi = y(h.getdata(b.signal, first + i));
    p->drawLine(x, yi, prevx, prevy);
    prevx = x;
    prevy = yi;
  }
  p->restore();
}

QString starttext(const PlotView &view)
{
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "  %5.1f sec", view.starttime);
  return QString::fromUtf8(buffer);
}

}  // namespace

QImage literalplot(EDFfilehandler &h, const PlotView &view, QSize size, const QFont &font)
{
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  p.setFont(font);
  p.fillRect(0, 0, size.width(), size.height(), Qt::black);
  p.setRenderHint(QPainter::Antialiasing, true);
  const TextSink draw = [&p](QPoint at, const QString &s) { p.drawText(at, s); };
  for (const Bands::Band &b : layout(h, view, size).bands) drawband(&p, h, view, b, draw);
  p.setPen(QColor(0xDD, 0xDD, 0xDD));
  p.drawText(QPoint(2, size.height() - 2), starttext(view));
  return image;
}

std::vector<QRect> literaltextrects(EDFfilehandler &h, const PlotView &view, QSize size,
                                    const QFont &font)
{
  const QFontMetrics fm(font);
  std::vector<QRect> rects;
  const TextSink measure = [&](QPoint at, const QString &s) {
    // boundingRect() is relative to the text's origin, as drawText() takes it, so moving it to
    // `at` gives the place drawn. Empty texts leave no rectangle.
    if (!s.isEmpty()) rects.push_back(fm.boundingRect(s).translated(at).adjusted(-1, -1, 1, 1));
  };
  for (const Bands::Band &b : layout(h, view, size).bands) drawband(nullptr, h, view, b, measure);
  measure(QPoint(2, size.height() - 2), starttext(view));
  return rects;
}

int maxdifference(const QImage &a, const QImage &b, const std::vector<QRect> &ignore)
{
  // A channel can differ by at most 255, so 256 can't be mistaken for a real difference.
  if (a.size() != b.size()) return 256;
  const QImage x = a.convertToFormat(QImage::Format_ARGB32);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32);
  int worst = 0;
  for (int row = 0; row < x.height(); ++row) {
    const QRgb *px = reinterpret_cast<const QRgb *>(x.constScanLine(row));
    const QRgb *py = reinterpret_cast<const QRgb *>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      if (px[col] == py[col]) continue;
      bool skipped = false;
      for (const QRect &r : ignore) skipped = skipped || r.contains(col, row);
      if (skipped) continue;
      // Blue, green, red and alpha, in that order.
      for (int shift : {0, 8, 16, 24}) {
        const int d = static_cast<int>((px[col] >> shift) & 0xFF) - static_cast<int>((py[col] >> shift) & 0xFF);
        worst = std::max(worst, d < 0 ? -d : d);
      }
    }
  }
  return worst;
}

}  // namespace edftest
