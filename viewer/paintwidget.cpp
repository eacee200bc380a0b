#include "viewer/paintwidget.h"

#include <QFontMetrics>
#include <QLine>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <cstdio>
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

const QColor axiscolour(0x99, 0x99, 0x99);
const QColor gridcolour(0x10, 0x58, 0x10);
const QColor zerocolour(0xA2, 0xF8, 0xA2);
const QColor tracecolour(0xDD, 0xDD, 0xDD);
// Annotation markers: a colour nothing else in the plot uses, and the
// same colour, translucent, over a duration.
const QColor markercolour(0xFF, 0xA0, 0x30);
const QColor spancolour(0xFF, 0xA0, 0x30, 0x30);

// Where a trace's paint goes: straight to a painter, or kept in order to
// be played to one later.  Played back, it makes the very calls that
// painting at once would have made, so the picture cannot tell the two
// apart; that is what lets the samples of all bands be read in file order
// while each band is still painted on its own, in band order.
class TraceSink {
public:
  explicit TraceSink(QPainter *p) : painter(p) {}
  // Keeps the calls, up to `limit` of them; past it, keeps nothing more and
  // reports itself overflowed.
  explicit TraceSink(std::size_t limit) : keeplimit(limit) {}

  // A 'w' x 'h' fill of the trace colour at opacity `alpha`.
  void fill(int x, int y, int w, int h, int alpha)
  {
    if (painter) {
      paintfill(painter, {x, y, w, h, alpha});
      return;
    }
    keep({x, y, w, h, alpha});
  }
  void drawlines(const QLine *lines, int count)
  {
    if (painter) {
      painter->drawLines(lines, count);
      return;
    }
    if (overflowed || count <= 0) return;
    keep({0, 0, 0, count, linesmark});
    if (!overflowed) keptlines.insert(keptlines.end(), lines, lines + count);
  }

  bool overflow() const { return overflowed; }
  std::size_t kept() const { return calls.size() + keptlines.size(); }
  void release()
  {
    std::vector<Call>().swap(calls);
    std::vector<QLine>().swap(keptlines);
  }

  void playto(QPainter *p) const
  {
    std::size_t next = 0;
    for (const Call &c : calls) {
      if (c.alpha != linesmark) {
        paintfill(p, c);
        continue;
      }
      p->drawLines(keptlines.data() + next, c.h);
      next += static_cast<std::size_t>(c.h);
    }
  }

private:
  struct Call {
    int x, y, w, h;
    int alpha;  // linesmark: draw the next h kept lines
  };
  static constexpr int linesmark = -1;

  static void paintfill(QPainter *p, const Call &c)
  {
    QColor colour = tracecolour;
    colour.setAlpha(c.alpha);
    p->fillRect(c.x, c.y, c.w, c.h, colour);
  }
  void keep(const Call &c)
  {
    if (overflowed) return;
    const std::size_t more = c.alpha == linesmark ? 1 + static_cast<std::size_t>(c.h) : 1;
    if (kept() + more > keeplimit) {
      overflowed = true;
      release();
      return;
    }
    calls.push_back(c);
  }

  QPainter *painter = nullptr;
  std::size_t keeplimit = 0;
  bool overflowed = false;
  std::vector<Call> calls;
  std::vector<QLine> keptlines;
};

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
    const int lo0 = std::min(ya, yb), hi0 = std::max(ya, yb);
    // Nearly every segment lies wholly inside, quarters included: no
    // clamping, and one branch fewer to mispredict on noisy samples.
    if (lo0 >= 1 && hi0 < rows) {
      if (lo0 == hi0) {
        ++dots[lo0];
        touch(lo0);
        return;
      }
      ++quarters[lo0 - 1];
      ++quarters[hi0];
      ++halves[lo0];
      --halves[hi0];
      touch(lo0 - 1);
      touch(hi0);
      return;
    }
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
  void flush(TraceSink &sink, int x)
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
        paintrun(sink, x, runstart, r - runstart, runleft, runright);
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

  static void paintrun(TraceSink &sink, int x, int row, int length, int left, int right)
  {
    if (length <= 0) return;
    if (left == right) {
      if (left <= 0) return;
      sink.fill(x - 1, row, 2, length, left);
      return;
    }
    if (left > 0) sink.fill(x - 1, row, 1, length, left);
    if (right > 0) sink.fill(x, row, 1, length, right);
  }

  int rows;
  // halves holds differences: a row's count is the sum up to it.
  std::vector<std::int64_t> halves;
  std::vector<std::int64_t> quarters, dots;
  int first = rows, last = -1;
};

// Lines go to the sink in batches: each is still stroked on its own, but
// the painter's per-call work is paid once a batch.
class LineBatch {
public:
  explicit LineBatch(TraceSink &s) : sink(s) { lines.reserve(capacity); }
  ~LineBatch() { flush(); }
  LineBatch(const LineBatch &) = delete;
  LineBatch &operator=(const LineBatch &) = delete;
  void add(int x1, int y1, int x2, int y2)
  {
    lines.emplace_back(x1, y1, x2, y2);
    if (lines.size() == capacity) flush();
  }
  void flush()
  {
    if (!lines.empty()) sink.drawlines(lines.data(), static_cast<int>(lines.size()));
    lines.clear();
  }

private:
  static constexpr std::size_t capacity = 4096;
  TraceSink &sink;
  std::vector<QLine> lines;
};

// The column drawing of one band, fed its samples in index order after the
// first: the segments between columns are drawn as they are; the vertical
// ones inside a column are gathered and painted as fills.
class DenseTrace {
public:
  // `rows` is the height of the paint device; `firstsample` is the digital
  // value of sample 0 of the n across `width` columns from `left`.
  DenseTrace(const plotmath::YMapping &m, int left, int width, int n, int rows, int firstsample,
             TraceSink &s)
    : sink(s), map(m), column(rows), lines(s), w(width), count(n), x(left), prevx(left),
      prevy(plotmath::sampletoy(m, firstsample))
  {
  }
  DenseTrace(const DenseTrace &) = delete;
  DenseTrace &operator=(const DenseTrace &) = delete;

  // Takes the samples in batches: their rows are computed apart from the
  // column bookkeeping, whose branches would otherwise hold every division
  // up behind them.
  void add(const int *samples, std::size_t k)
  {
    while (k > 0) {
      const std::size_t part = std::min(k, batch);
      for (std::size_t j = 0; j < part; ++j) ys[j] = plotmath::sampletoy(map, samples[j]);
      for (std::size_t j = 0; j < part; ++j) addrow(ys[j]);
      samples += part;
      k -= part;
    }
  }
  // Takes k samples that all have the same value, as add() would, but a
  // column at a time: a run of zeros past the end of the file (a header
  // announcing a hundred million samples a record) costs a pass over the
  // columns, not over the samples.
  void addrepeated(int sample, std::int64_t k)
  {
    const int y = plotmath::sampletoy(map, sample);
    while (k > 0) {
      addrow(y);
      --k;
      // The samples that stay in this column add the same dot again, which
      // changes nothing once it is there.
      std::int64_t stay = w > 0 ? (count - remainder + w - 1) / w - 1 : k;
      stay = std::min(stay, k);
      if (stay > 0) {
        column.add(prevy, y);
        remainder += stay * w;
        k -= stay;
      }
    }
  }
  void finish()
  {
    column.flush(sink, prevx);
    lines.flush();
  }

private:
  static constexpr std::size_t batch = 1024;

  void addrow(int y)
  {
    // x = left + (i * w) / n, stepped instead of divided: here w < n, so x
    // advances by at most one column a sample.
    remainder += w;
    while (remainder >= count) {
      remainder -= count;
      ++x;
    }
    if (x == prevx) {
      column.add(prevy, y);
    } else {
      column.flush(sink, prevx);
      lines.add(x, y, prevx, prevy);
    }
    prevx = x;
    prevy = y;
  }

  TraceSink &sink;
  const plotmath::YMapping map;
  ColumnCoverage column;
  LineBatch lines;
  const std::int64_t w, count;
  int x, prevx, prevy;
  std::int64_t remainder = 0;
  int ys[batch];
};

// Which samples a band shows and where their values land.
struct TraceSpan {
  int n = 0;
  std::int64_t first = 0;
  plotmath::YMapping map;
};

bool tracespan(double screentime, double starttime, double recordduration, int spr, int top,
               int bottom, int dmin, int dmax, double zoom, TraceSpan *span)
{
  span->n = plotmath::samplecount(screentime, recordduration, spr);
  if (span->n <= 0) return false;
  if (!plotmath::firstsample(starttime, recordduration, spr, &span->first)) return false;
  span->map = plotmath::ymapping(top, bottom, dmin, dmax, zoom);
  return true;
}

int devicerows(const QPainter *painter)
{
  return painter->device() ? painter->device()->height() : 0;
}

std::int64_t floordiv(std::int64_t a, std::int64_t b)
{
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Samples read ahead of the column drawing at a time.
constexpr std::int64_t samplebatch = 4096;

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

struct PaintWidget::Band {
  int signal, left, top, right, bottom;
};

struct PaintWidget::PreparedTrace {
  PreparedTrace(const Band &b, int r, std::size_t limit) : band(b), rows(r), sink(limit) {}
  Band band;
  int rows;
  TraceSink sink;
};

PaintWidget::PaintWidget(EDFfilehandler &filehandler_, SorvaneWindow &mainwindow_)
  : QWidget(&mainwindow_), filehandler(filehandler_), mainwindow(mainwindow_)
{
}

PaintWidget::~PaintWidget() = default;

void PaintWidget::paintEvent(QPaintEvent *)
{
  QPainter painter(this);
  try {
    paintrecording(painter);
  } catch (const std::bad_alloc &) {
    // What could not be drawn is not half drawn.
    prepared.clear();
    painter.fillRect(rect(), Qt::black);
    mainwindow.reportnomemory("draw the plot");
  }
  // A failed read or a change on disk met while drawing is told after it.
  mainwindow.reportfileproblems();
}

void PaintWidget::paintrecording(QPainter &painter)
{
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
  std::vector<Band> bands;
  int g = 0;
  for (int j = 0; j < graphs; ++j) {
    if (!mainwindow.getShowSignal(j)) continue;
    bands.push_back({j, 10, g * band + 10, w - 10, (g + 1) * band - 10});
    ++g;
  }
  bandtexts.clear();
  preparetraces(bands, devicerows(&painter));
  for (const Band &b : bands) drawsignal(&painter, b.signal, b.left, b.top, b.right, b.bottom);
  prepared.clear();

  // Over the traces and their labels; under the start time and the time
  // axis, which say where the view is and stay whole where a marker runs
  // down to the last band's bottom.
  if (mainwindow.getAnnotationMarkers()) drawmarkers(&painter, 10, c * band - 10);
  painter.setPen(tracecolour);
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
  painter->setPen(tracecolour);
  const int gap = fm.horizontalAdvance(' ');
  for (const labelplacement::AxisLabel &l :
       labelplacement::timeaxis(xs, boxes, corner.y(), w - corner.x(), keepclear, gap))
    painter->drawText(l.at, texts[l.grid]);
}

// Reading one signal over a long stretch refills the handler's sample
// cache for every record or two, because the other signals' samples lie
// between; reading all dense bands record by record fills it about once a
// record.  Each band still reads exactly its own samples, up to the first
// the file did not give, and its paint is kept to be played when
// drawsignal() comes to it.
void PaintWidget::preparetraces(const std::vector<Band> &bands, int rows)
{
  prepared.clear();
  if (!columndrawing) return;
  struct Feed {
    int signal;
    std::int64_t spr, next, end, inend;
    PreparedTrace *out;
    std::unique_ptr<DenseTrace> trace;
  };
  std::vector<Feed> feeds;
  const double screentime = mainwindow.getScreenTime();
  const double starttime = mainwindow.getStartTime();
  const double zoom = mainwindow.getYZoom();
  std::size_t dense = 0;
  std::vector<TraceSpan> spans(bands.size());
  std::vector<bool> isdense(bands.size(), false);
  for (std::size_t k = 0; k < bands.size(); ++k) {
    const Band &b = bands[k];
    int dmin = 0, dmax = 0;
    if (!filehandler.getsignaldata(b.signal, nullptr, nullptr, nullptr, nullptr, nullptr, &dmin,
                                   &dmax, nullptr, nullptr))
      continue;
    const int spr = b.signal < static_cast<int>(filehandler.samplesperrecord.size())
                        ? filehandler.samplesperrecord[b.signal]
                        : 0;
    if (spr <= 0) continue;
    if (!tracespan(screentime, starttime, filehandler.recordduration, spr, b.top, b.bottom, dmin,
                   dmax, zoom, &spans[k]))
      continue;
    if (!plotmath::drawsbycolumn(spans[k].n, b.right - b.left)) continue;
    isdense[k] = true;
    ++dense;
  }
  if (dense < 2) return;  // one band reads in file order by itself

  const std::size_t share = readaheadbudget / dense;
  std::int64_t fromrecord = INT64_MAX, torecord = INT64_MIN;
  for (std::size_t k = 0; k < bands.size(); ++k) {
    if (!isdense[k]) continue;
    const Band &b = bands[k];
    const TraceSpan &s = spans[k];
    prepared.push_back(std::make_unique<PreparedTrace>(b, rows, share));
    Feed f;
    f.signal = b.signal;
    f.spr = filehandler.samplesperrecord[b.signal];
    f.next = s.first + 1;
    f.end = s.first + s.n;
    f.inend = std::min(f.end, filehandler.samplesinfile(b.signal));
    f.out = prepared.back().get();
    // A band whose first sample could not be read keeps an empty trace.
    int firstvalue = 0;
    if (filehandler.getsamples(b.signal, s.first, 1, &firstvalue) != 1) continue;
    f.trace = std::make_unique<DenseTrace>(s.map, b.left, b.right - b.left, s.n, rows, firstvalue,
                                           f.out->sink);
    // Before the start of the file every sample reads as 0.
    if (f.next < 0) {
      const std::int64_t zeros = std::min<std::int64_t>(f.end, 0) - f.next;
      f.trace->addrepeated(0, zeros);
      f.next += zeros;
    }
    if (f.next < f.inend) {
      fromrecord = std::min(fromrecord, floordiv(f.next, f.spr));
      torecord = std::max(torecord, floordiv(f.inend - 1, f.spr));
    }
    feeds.push_back(std::move(f));
  }

  std::vector<int> samples(samplebatch);
  for (std::int64_t r = fromrecord; r <= torecord; ++r) {
    for (Feed &f : feeds) {
      if (!f.trace) continue;
      const std::int64_t to = std::min(f.inend, (r + 1) * f.spr);
      bool stopped = false;
      while (f.next < to && !stopped) {
        const std::int64_t k = std::min<std::int64_t>(to - f.next, samplebatch);
        const std::int64_t got = filehandler.getsamples(f.signal, f.next, k, samples.data());
        f.trace->add(samples.data(), static_cast<std::size_t>(got));
        f.next += got;
        stopped = got < k;
      }
      // The trace ends where the file stopped giving samples.
      if (stopped && !f.out->sink.overflow()) f.trace->finish();
      if (stopped || f.out->sink.overflow()) f.trace.reset();
    }
  }
  // Past the end of the file every sample reads as 0.
  for (Feed &f : feeds) {
    if (!f.trace) continue;
    if (f.next < f.end) f.trace->addrepeated(0, f.end - f.next);
    if (!f.out->sink.overflow()) f.trace->finish();
    f.trace.reset();
  }
  // Overflowed bands are dropped here: drawsignal() reads them itself.
  prepared.erase(std::remove_if(prepared.begin(), prepared.end(),
                                [](const std::unique_ptr<PreparedTrace> &p) { return p->sink.overflow(); }),
                 prepared.end());
}

void PaintWidget::drawsignal(QPainter *painter, int signal, int left, int top, int right,
                             int bottom)
{
  drawband(painter, signal, left, top, right, bottom);
  // Over the trace, so that a long view's trace cannot hide it.
  drawbandlabel(painter, signal, left, top, bottom);
}

// The signal's label at left + 60, or just after a scale label it would
// print over.  It is drawn in the trace's colour, so it goes on a black
// ground of its own: where the trace runs through it, it stays readable.
void PaintWidget::drawbandlabel(QPainter *painter, int signal, int left, int top, int bottom)
{
  char label[81] = {}, dimension[81] = {};
  float pmin = 0, pmax = 0;
  if (!filehandler.getsignaldata(signal, label, nullptr, dimension, &pmin, &pmax, nullptr, nullptr,
                                 nullptr, nullptr))
    return;
  const QFontMetrics fm = painter->fontMetrics();
  const std::vector<QRect> scales = {
      fm.boundingRect(scaletext(pmin, dimension)).translated(left + 2, bottom - 2),
      fm.boundingRect(scaletext(pmax, dimension)).translated(left + 2, top + 10)};
  bandtexts.insert(bandtexts.end(), scales.begin(), scales.end());
  const QString text = headertext(label);
  if (text.isEmpty()) return;
  const QRect box = fm.boundingRect(text);
  const QPoint at =
      labelplacement::bandlabel({left + 60, top + 10}, box, scales, fm.horizontalAdvance("  "));
  bandtexts.push_back(box.translated(at).adjusted(-1, -1, 1, 1));
  painter->fillRect(bandtexts.back(), Qt::black);
  painter->setPen(tracecolour);
  painter->drawText(at, text);
}

void PaintWidget::drawband(QPainter *painter, int signal, int left, int top, int right, int bottom)
{
  // The handler copies fields of up to 80 characters.
  char label[81] = {}, dimension[81] = {};
  float pmin = 0, pmax = 0;
  int dmin = 0, dmax = 0;
  if (!filehandler.getsignaldata(signal, label, nullptr, dimension, &pmin, &pmax, &dmin, &dmax,
                                 nullptr, nullptr))
    return;
  const int spr = signal < static_cast<int>(filehandler.samplesperrecord.size())
                      ? filehandler.samplesperrecord[signal]
                      : 0;

  painter->setPen(axiscolour);
  painter->drawLine(left, top, left, bottom);
  painter->drawLine(left, bottom, right, bottom);

  painter->drawText(QPoint(left + 2, bottom - 2), scaletext(pmin, dimension));
  painter->drawText(QPoint(left + 2, top + 10), scaletext(pmax, dimension));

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

  TraceSpan span;
  if (!tracespan(mainwindow.getScreenTime(), mainwindow.getStartTime(), filehandler.recordduration,
                 spr, top, bottom, dmin, dmax, mainwindow.getYZoom(), &span))
    return;
  const int rows = devicerows(painter);
  for (const auto &p : prepared) {
    const Band &b = p->band;
    if (b.signal == signal && b.left == left && b.top == top && b.right == right
        && b.bottom == bottom && p->rows == rows) {
      p->sink.playto(painter);
      return;
    }
  }

  const int n = span.n;
  const std::int64_t first = span.first;
  const plotmath::YMapping &map = span.map;
  const int w = right - left;
  TraceSink sink(painter);
  // Only what the file gave is drawn: a trace ends before the first sample
  // that could not be read.
  int firstvalue = 0;
  if (filehandler.getsamples(signal, first, 1, &firstvalue) != 1) return;
  if (columndrawing && plotmath::drawsbycolumn(n, w)) {
    DenseTrace trace(map, left, w, n, rows, firstvalue, sink);
    std::vector<int> samples(samplebatch);
    // Only samples in the file are read; before and after it they are 0.
    const std::int64_t inend = filehandler.samplesinfile(signal);
    std::int64_t i = 1;
    if (first + i < 0) {
      const std::int64_t zeros = std::min<std::int64_t>(n, -first) - i;
      trace.addrepeated(0, zeros);
      i += zeros;
    }
    const std::int64_t last = inend >= first + n ? n : std::clamp<std::int64_t>(inend - first, i, n);
    while (i < last) {
      const std::int64_t k = std::min<std::int64_t>(last - i, samplebatch);
      const std::int64_t got = filehandler.getsamples(signal, first + i, k, samples.data());
      trace.add(samples.data(), static_cast<std::size_t>(got));
      i += got;
      if (got < k) {
        trace.finish();
        return;
      }
    }
    if (i < n) trace.addrepeated(0, n - i);
    trace.finish();
    return;
  }

  int prevy = plotmath::sampletoy(map, firstvalue);
  if (n == 1) return;
  int prevx = left;
  LineBatch lines(sink);
  std::vector<int> samples(static_cast<std::size_t>(std::min<std::int64_t>(n - 1, samplebatch)));
  for (int i = 1; i < n;) {
    const int k = static_cast<int>(std::min<std::int64_t>(n - i, samplebatch));
    const std::int64_t got = filehandler.getsamples(signal, first + i, k, samples.data());
    for (int j = 0; j < got; ++j) {
      const int x = plotmath::indextox(left, w, i + j, n);
      const int y = plotmath::sampletoy(map, samples[j]);
      lines.add(x, y, prevx, prevy);
      prevx = x;
      prevy = y;
    }
    if (got < k) return;
    i += k;
  }
}
