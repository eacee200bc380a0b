#include "viewer/plottrace.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "edf/edffilehandler.h"

namespace plottrace {

namespace {
// Samples read and mapped at a time.
constexpr std::size_t block = 2048;
}  // namespace

bool tracespan(double screentime, double starttime, double recordduration, int spr, int top,
               int bottom, int dmin, int dmax, double zoom, TraceSpan *span)
{
  span->n = plotmath::samplecount(screentime, recordduration, spr);
  if (span->n <= 0) return false;
  if (!plotmath::firstsample(starttime, recordduration, spr, &span->first)) return false;
  span->map = plotmath::ymapping(top, bottom, dmin, dmax, zoom);
  return true;
}

void maprows(const plotmath::YMapping &m, const int *samples, int *rows, std::size_t k)
{
  if (m.flat) {
    std::fill(rows, rows + k, m.middle);
    return;
  }
  const double base = static_cast<double>(m.base), h = static_cast<double>(m.h), divisor = m.divisor;
  // s * h is exact in a double for every sample an int holds times any
  // band height (below 2^53), so it equals the 64-bit product the mapping
  // converts; what the quotient cannot give (a zero or non-finite divisor,
  // rows beyond the clamp) takes the careful way.
  if (!(std::isfinite(divisor) && divisor != 0)) {
    for (std::size_t j = 0; j < k; ++j) rows[j] = plotmath::sampletoy(m, samples[j]);
    return;
  }
  constexpr double far = plotmath::farrow;
  for (std::size_t j = 0; j < k; ++j) {
    double y = base - static_cast<double>(samples[j]) * h / divisor;
    y = y < -far ? -far : y > far ? far : y;
    rows[j] = static_cast<int>(y);
  }
}

DigitalLevels::DigitalLevels(const plotmath::YMapping &m, int firstrow, int lastrow)
  : map(m), first(firstrow), rowcount(std::max(0, lastrow - firstrow + 1))
{
}

bool DigitalLevels::usable() const
{
  return !map.flat && std::isfinite(map.divisor) && map.divisor > 0 && rowcount > 0;
}

int DigitalLevels::threshold(int r)
{
  const std::size_t at = static_cast<std::size_t>(r - first);
  if (r < first || at >= rowcount) return INT_MAX;
  // Made on first use: most bands never count a column by levels.
  if (thresholds.empty()) thresholds.assign(rowcount, INT_MIN);
  int &t = thresholds[at];
  if (t != INT_MIN) return t;
  // Only 16-bit values are counted by levels: the first of them whose row
  // is r or above, found by halving.
  if (row(32767) > r) return t = INT_MAX;
  int lo = -32768, hi = 32767;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (row(mid) <= r)
      hi = mid;
    else
      lo = mid + 1;
  }
  return t = lo;
}

void Workspace::prepare(const plotraster::Raster &raster, QRgb colour)
{
  rows.resize(block);
  counts.assign(plotraster::TraceRaster::countsize(raster.height()), 0);
  if (!blend || blend->colour() != colour) blend = std::make_unique<plotraster::ColumnBlend>(colour);
}

FileTrace::FileTrace(EDFfilehandler &h_, int signal_, const TraceSpan &span, int left, int width,
                     plotraster::Raster &raster, Workspace &work_, std::uint64_t *counts,
                     int windowtop_, int windowbottom_)
  : h(h_), work(work_), signal(signal_), map(span.map), nextindex(span.first + 1),
    endindex(span.first + span.n), inend(std::min(endindex, h_.samplesinfile(signal_))),
    zerorow(plotmath::sampletoy(span.map, 0)), windowtop(windowtop_), windowbottom(windowbottom_),
    levels(span.map, windowtop_ - 2, std::max(windowtop_, windowbottom_) + 1),
    // Counting by levels pays where columns hold many samples.
    bylevels(levels.usable() && span.n / 8 > width),
    given(h_.getsamples(signal_, span.first, 1, &firstsample) == 1),
    trace(raster, *work_.blend, left, width, span.n, plotmath::sampletoy(span.map, firstsample),
          counts, windowtop_, windowbottom_)
{
  buffer.resize(block);
  if (!given) {
    stopped = true;
    return;
  }
  // Before the start of the file every sample reads as 0.
  if (nextindex < 0) {
    const std::int64_t zeros = std::min<std::int64_t>(endindex, 0) - nextindex;
    trace.addrepeated(zerorow, zeros);
    nextindex += zeros;
  }
  trace.setlastvalue(nextindex == span.first + 1 ? firstsample : 0);
}

void FileTrace::feed(std::int64_t upto)
{
  upto = std::min(upto, inend);
  while (nextindex < upto && !stopped) {
    // Read in the steps the caller gives (a record at a time, in file
    // order with the other bands), drawn a block at a time.
    const std::size_t k = static_cast<std::size_t>(std::min<std::int64_t>(upto - nextindex, block - held));
    int *to = buffer.data() + held;
    const std::size_t got = static_cast<std::size_t>(
        std::clamp<std::int64_t>(h.getsamples(signal, nextindex, static_cast<std::int64_t>(k), to), 0,
                                 static_cast<std::int64_t>(k)));
    held += got;
    nextindex += static_cast<std::int64_t>(got);
    stopped = got < k;
    if (held == block || stopped) draw();
  }
}

void FileTrace::draw()
{
  if (held == 0) return;
  if (bylevels) {
    trace.addvalues(buffer.data(), held, levels, work.rows.data());
  } else {
    maprows(map, buffer.data(), work.rows.data(), held);
    trace.add(work.rows.data(), held);
  }
  held = 0;
}

void FileTrace::finish()
{
  if (!given) return;
  feed(inend);
  draw();
  // Past the end of the file every sample reads as 0.
  if (nextindex < endindex && !stopped) {
    trace.addrepeated(zerorow, endindex - nextindex);
    nextindex = endindex;
  }
  trace.finish();
}

bool FileTrace::leftwindow() const
{
  return trace.toprow() < windowtop || trace.bottomrow() >= windowbottom;
}

}  // namespace plottrace
