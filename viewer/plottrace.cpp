#include "viewer/plottrace.h"

#include <algorithm>
#include <cmath>

#include "edf/edffilehandler.h"

namespace plottrace {

namespace {
// Samples read and mapped at a time.
constexpr std::size_t block = 4096;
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

void Workspace::prepare(const plotraster::Raster &raster, QRgb colour)
{
  samples.resize(block);
  rows.resize(block);
  counts.assign(plotraster::TraceRaster::countsize(raster.height()), 0);
  if (!blend || blend->colour() != colour) blend = std::make_unique<plotraster::ColumnBlend>(colour);
}

FileTrace::FileTrace(EDFfilehandler &h_, int signal_, const TraceSpan &span, int left, int width,
                     plotraster::Raster &raster, Workspace &work_, std::int32_t *counts,
                     int windowtop_, int windowbottom_)
  : h(h_), work(work_), signal(signal_), map(span.map), nextindex(span.first + 1),
    endindex(span.first + span.n), inend(std::min(endindex, h_.samplesinfile(signal_))),
    zerorow(plotmath::sampletoy(span.map, 0)), windowtop(windowtop_), windowbottom(windowbottom_),
    trace(raster, *work_.blend, left, width, span.n, plotmath::sampletoy(span.map, h_.getdata(signal_, span.first)),
          counts, windowtop_, windowbottom_)
{
  // Before the start of the file every sample reads as 0.
  if (nextindex < 0) {
    const std::int64_t zeros = std::min<std::int64_t>(endindex, 0) - nextindex;
    trace.addrepeated(zerorow, zeros);
    nextindex += zeros;
  }
}

void FileTrace::feed(std::int64_t upto)
{
  upto = std::min(upto, inend);
  while (nextindex < upto) {
    const std::size_t k = static_cast<std::size_t>(std::min<std::int64_t>(upto - nextindex, block));
    const std::int64_t got = h.getsamples(signal, nextindex, static_cast<std::int64_t>(k), work.samples.data());
    // A short read leaves the rest of the block as the zeros an unread
    // sample gives.
    std::fill(work.samples.begin() + std::clamp<std::int64_t>(got, 0, static_cast<std::int64_t>(k)),
              work.samples.begin() + static_cast<std::ptrdiff_t>(k), 0);
    maprows(map, work.samples.data(), work.rows.data(), k);
    trace.add(work.rows.data(), k);
    nextindex += static_cast<std::int64_t>(k);
  }
}

void FileTrace::finish()
{
  feed(inend);
  // Past the end of the file every sample reads as 0.
  if (nextindex < endindex) {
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
