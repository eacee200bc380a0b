#include "viewer/paintwidget.h"

#include <QLine>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "edf/edffilehandler.h"
#include "viewer/plotmath.h"
#include "viewer/sorvanewindow.h"

bool drawgrid = true;

namespace {

const QColor axiscolour(0x99, 0x99, 0x99);
const QColor gridcolour(0x10, 0x58, 0x10);
const QColor zerocolour(0xA2, 0xF8, 0xA2);
const QColor tracecolour(0xDD, 0xDD, 0xDD);

// What the vertical segments of one pixel column would paint, built up
// row by row so that the column costs a few fills instead of one stroked
// line per sample.
//
// With antialiasing a 1-pixel pen centred on the integer column x covers
// half of pixel columns x - 1 and x; its square caps reach half a row past
// either end, so a segment from row lo to row hi (lo < hi) covers rows lo
// to hi - 1 by a half and rows lo - 1 and hi by a quarter, in both pixel
// columns.  A segment of length zero paints the one pixel (x, lo) in full.
// Overlapping segments blend, each one keeping (1 - coverage) of what was
// under it, so the column's result depends only on how many halves,
// quarters and dots each row received.
class ColumnCoverage {
public:
  explicit ColumnCoverage(int height)
    : rows(std::max(height, 0)), halves(rows + 1, 0), quarters(rows, 0), dots(rows, 0)
  {
  }

  void add(int ya, int yb)
  {
    if (rows == 0) return;
    if (ya == yb) {
      if (inside(ya)) {
        ++dots[ya];
        touch(ya);
      }
      return;
    }
    const int lo = std::min(ya, yb), hi = std::max(ya, yb);
    if (inside(lo - 1)) ++quarters[lo - 1];
    if (inside(hi)) ++quarters[hi];
    const int from = std::clamp(lo, 0, rows), to = std::clamp(hi, 0, rows);
    if (from < to) {
      ++halves[from];
      --halves[to];
    }
    touch(std::clamp(lo - 1, 0, rows - 1));
    touch(std::clamp(hi, 0, rows - 1));
  }

  // Paints the column at x and forgets it.
  void flush(QPainter *painter, int x)
  {
    if (first > last) return;
    // No difference lies before `first`, so the running sum starts at 0.
    std::int64_t h = 0;
    int runstart = first, runleft = -1, runright = -1;
    for (int r = first; r <= last + 1; ++r) {
      int left = -1, right = -1;
      if (r <= last) {
        h += halves[r];
        left = alpha(quarters[r], h);
        right = dots[r] > 0 ? 255 : left;
      }
      if (left != runleft || right != runright) {
        paintrun(painter, x, runstart, r - runstart, runleft, runright);
        runstart = r;
        runleft = left;
        runright = right;
      }
    }
    for (int r = first; r <= last; ++r) {
      halves[r] = 0;
      quarters[r] = 0;
      dots[r] = 0;
    }
    halves[last + 1] = 0;
    first = rows;
    last = -1;
  }

private:
  bool inside(int r) const { return r >= 0 && r < rows; }
  void touch(int r)
  {
    first = std::min(first, r);
    last = std::max(last, r);
  }

  // Opacity of a row that received q quarters and h halves.
  static int alpha(std::int64_t q, std::int64_t h)
  {
    // Past 64 blends nothing of the background is left in 8 bits.
    static const std::vector<double> quarterleft = powers(0.75), halfleft = powers(0.5);
    const double left = quarterleft[std::min<std::int64_t>(q, 64)] * halfleft[std::min<std::int64_t>(h, 64)];
    return static_cast<int>(255 * (1 - left) + 0.5);
  }
  static std::vector<double> powers(double base)
  {
    std::vector<double> p(65, 1.0);
    for (int k = 1; k <= 64; ++k) p[k] = p[k - 1] * base;
    return p;
  }

  static void paintrun(QPainter *painter, int x, int row, int length, int left, int right)
  {
    if (length <= 0) return;
    QColor c = tracecolour;
    if (left == right) {
      if (left <= 0) return;
      c.setAlpha(left);
      painter->fillRect(x - 1, row, 2, length, c);
      return;
    }
    if (left > 0) {
      c.setAlpha(left);
      painter->fillRect(x - 1, row, 1, length, c);
    }
    if (right > 0) {
      c.setAlpha(right);
      painter->fillRect(x, row, 1, length, c);
    }
  }

  int rows;
  // halves holds differences: a row's count is the sum up to it.
  std::vector<std::int64_t> halves;
  std::vector<std::int64_t> quarters, dots;
  int first = rows, last = -1;
};

// y of every digital value met so far: a dense band reads thousands of
// samples per pixel row, and the division of the mapping is the costliest
// step of each.  Filled lazily, so a band costs only the values it holds.
class RowTable {
public:
  explicit RowTable(const plotmath::YMapping &m) : map(m), rows(65536, unset) {}
  int at(int sample)
  {
    if (sample < -32768 || sample > 32767) return plotmath::sampletoy(map, sample);
    int &y = rows[static_cast<std::size_t>(sample + 32768)];
    if (y == unset) y = plotmath::sampletoy(map, sample);
    return y;
  }

private:
  // No row is ever this far out: sampletoy clamps to +-farrow.
  static constexpr int unset = INT_MIN;
  const plotmath::YMapping &map;
  std::vector<int> rows;
};

class LineBatch {
public:
  explicit LineBatch(QPainter *p) : painter(p) { lines.reserve(capacity); }
  ~LineBatch() { flush(); }
  void add(int x1, int y1, int x2, int y2)
  {
    lines.emplace_back(x1, y1, x2, y2);
    if (lines.size() == capacity) flush();
  }
  void flush()
  {
    if (!lines.empty()) painter->drawLines(lines.data(), static_cast<int>(lines.size()));
    lines.clear();
  }

private:
  static constexpr std::size_t capacity = 4096;
  QPainter *painter;
  std::vector<QLine> lines;
};

}  // namespace

PaintWidget::PaintWidget(EDFfilehandler &filehandler_, SorvaneWindow &mainwindow_)
  : QWidget(&mainwindow_), filehandler(filehandler_), mainwindow(mainwindow_)
{
}

void PaintWidget::paintEvent(QPaintEvent *)
{
  QPainter painter(this);
  const int w = width(), h = height();
  painter.fillRect(0, 0, w, h, Qt::black);
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (!mainwindow.fileIsOpen()) return;

  const int graphs = filehandler.numofgraphsingals();
  int c = 0;
  for (int i = 0; i < graphs; ++i)
    if (mainwindow.getShowSignal(i)) ++c;
  if (c == 0) {
    mainwindow.setShowSignal(0, true);
    c = 1;
  }
  const int band = h / c;
  int g = 0;
  for (int j = 0; j < graphs; ++j) {
    if (!mainwindow.getShowSignal(j)) continue;
    drawsignal(&painter, j, 10, g * band + 10, w - 10, (g + 1) * band - 10);
    ++g;
  }

  char text[64];
  std::snprintf(text, sizeof text, "  %5.1f sec", mainwindow.getStartTime());
  painter.setPen(tracecolour);
  painter.drawText(QPoint(2, h - 2), QString::fromUtf8(text));
}

void PaintWidget::drawsignal(QPainter *painter, int signal, int left, int top, int right,
                             int bottom)
{
  // The handler copies fields of up to 80 characters.
  char label[81] = {}, dimension[81] = {};
  float pmin = 0, pmax = 0;
  int dmin = 0, dmax = 0;
  if (!filehandler.getsignaldata(signal, label, nullptr, dimension, &pmin, &pmax, &dmin, &dmax,
                                 nullptr, nullptr))
    return;
  const double screentime = mainwindow.getScreenTime();
  const double starttime = mainwindow.getStartTime();
  const double recordduration = filehandler.recordduration;
  const int spr = signal < static_cast<int>(filehandler.samplesperrecord.size())
                      ? filehandler.samplesperrecord[signal]
                      : 0;

  painter->setPen(axiscolour);
  painter->drawLine(left, top, left, bottom);
  painter->drawLine(left, bottom, right, bottom);

  // "%.2f" of the largest float has 39 digits before the point.
  char text[256];
  std::snprintf(text, sizeof text, "%.2f %s", static_cast<double>(pmin), dimension);
  painter->drawText(QPoint(left + 2, bottom - 2), QString::fromUtf8(text));
  std::snprintf(text, sizeof text, "%.2f %s", static_cast<double>(pmax), dimension);
  painter->drawText(QPoint(left + 2, top + 10), QString::fromUtf8(text));

  painter->setPen(gridcolour);
  if (drawgrid)
    for (int x : plotmath::verticalgrid(left, right)) painter->drawLine(x, top, x, bottom);

  if (pmin < 0 && pmax > 0) {
    const int z = plotmath::zeroheight(pmin, pmax, bottom - top);
    if (drawgrid)
      for (int y : plotmath::horizontalgrid(top, bottom, true, z)) painter->drawLine(left, y, right, y);
    painter->setPen(zerocolour);
    painter->drawLine(left, bottom - z, right, bottom - z);
  } else if (drawgrid) {
    for (int y : plotmath::horizontalgrid(top, bottom, false, 0)) painter->drawLine(left, y, right, y);
  }

  painter->setPen(tracecolour);
  painter->drawText(QPoint(left + 60, top + 10), QString::fromUtf8(label));

  const int n = plotmath::samplecount(screentime, recordduration, spr);
  if (n <= 0) return;
  std::int64_t first = 0;
  if (!plotmath::firstsample(starttime, recordduration, spr, &first)) return;
  const plotmath::YMapping map = plotmath::ymapping(top, bottom, dmin, dmax, mainwindow.getYZoom());
  int prevy = plotmath::sampletoy(map, filehandler.getdata(signal, first));
  if (n == 1) return;
  const int w = right - left;
  int prevx = left;

  // Lines go to the painter in batches: each is still stroked on its own,
  // but the painter's per-call work is paid once a batch.
  LineBatch lines(painter);
  if (!columndrawing || !plotmath::drawsbycolumn(n, w)) {
    for (int i = 1; i < n; ++i) {
      const int x = plotmath::indextox(left, w, i, n);
      const int y = plotmath::sampletoy(map, filehandler.getdata(signal, first + i));
      lines.add(x, y, prevx, prevy);
      prevx = x;
      prevy = y;
    }
    return;
  }

  // Dense: the segments between columns are drawn as they are; the
  // vertical ones inside a column are gathered and painted as fills.
  ColumnCoverage column(painter->device() ? painter->device()->height() : 0);
  RowTable rows(map);
  // x = left + (i * w) / n, stepped instead of divided: here w < n, so x
  // advances by at most one column a sample.
  int x = left;
  std::int64_t remainder = 0;
  for (int i = 1; i < n; ++i) {
    remainder += w;
    while (remainder >= n) {
      remainder -= n;
      ++x;
    }
    const int y = rows.at(filehandler.getdata(signal, first + i));
    if (x == prevx) {
      column.add(prevy, y);
    } else {
      column.flush(painter, prevx);
      lines.add(x, y, prevx, prevy);
    }
    prevx = x;
    prevy = y;
  }
  column.flush(painter, prevx);
}
