#ifndef SORVANE_VIEWER_PLOTTRACE_H
#define SORVANE_VIEWER_PLOTTRACE_H

// From a band's samples to its trace: which samples a band shows, how
// their values become rows, and the feed that reads them from the file in
// blocks and hands the rows to the rasteriser.  The rasteriser only ever
// sees rows, so a trace whose values come from elsewhere (filtered or
// derived values) needs another source and mapping, not another drawing.

#include <cstddef>
#include <cstdint>
#include <cstdint>
#include <memory>
#include <vector>

#include "viewer/plotmath.h"
#include "viewer/plotraster.h"

class EDFfilehandler;

namespace plottrace {

// Which samples a band shows and where their values land.
struct TraceSpan {
  int n = 0;
  std::int64_t first = 0;
  plotmath::YMapping map;
};

// False when the band gets no trace: fewer than one sample across it, or
// a first sample that is no usable index.
bool tracespan(double screentime, double starttime, double recordduration, int spr, int top,
               int bottom, int dmin, int dmax, double zoom, TraceSpan *span);

// rows[j] = plotmath::sampletoy(m, samples[j]) for k samples, in a loop the
// compiler can vectorise.
void maprows(const plotmath::YMapping &m, const int *samples, int *rows, std::size_t k);

// Digital samples to rows through a band's mapping, with the value at
// which each row of a window begins, found once per row.
class DigitalLevels : public plotraster::LevelMap {
public:
  DigitalLevels(const plotmath::YMapping &m, int firstrow, int lastrow);
  // Whether the mapping never moves a larger value lower, which counting
  // by levels needs.
  bool usable() const;
  int row(int value) override { return plotmath::sampletoy(map, value); }
  void rows(const int *values, int *out, std::size_t k) override { maprows(map, values, out, k); }
  int threshold(int r) override;

private:
  const plotmath::YMapping map;
  const int first;
  const std::size_t rowcount;
  std::vector<int> thresholds;  // per row from `first`; INT_MIN: not found yet
};

// Buffers a paint reuses from band to band.
struct Workspace {
  std::vector<int> rows;
  std::vector<std::uint64_t> counts;
  std::unique_ptr<plotraster::ColumnBlend> blend;
  // Makes the buffers ready for traces on `raster`; throws std::bad_alloc
  // when they cannot be had.
  void prepare(const plotraster::Raster &raster, QRgb colour);
};

// One band's trace read from the file: samples first .. first + n - 1 of
// `signal`, those before the file and past its end (which read as 0)
// without reading them.
class FileTrace {
public:
  // `counts` as for plotraster::TraceRaster, covering rows [windowtop,
  // windowbottom) of the raster.
  FileTrace(EDFfilehandler &h, int signal, const TraceSpan &span, int left, int width,
            plotraster::Raster &raster, Workspace &work, std::uint64_t *counts, int windowtop,
            int windowbottom);
  // Reads the samples with indices below `upto`; they are drawn a block at
  // a time.  The trace ends before the first sample the file did not give
  // (a failed read, a file changed on disk): nothing after it is drawn.
  void feed(std::int64_t upto);
  // Feeds the rest and paints the last column; nothing when not even the
  // first sample was given.
  void finish();
  // The next sample index the trace needs, and where its reads end.
  std::int64_t next() const { return nextindex; }
  std::int64_t readend() const { return inend; }
  std::int64_t end() const { return endindex; }
  // Whether the trace reached rows outside its counters' window.
  bool leftwindow() const;

private:
  void draw();
  EDFfilehandler &h;
  Workspace &work;
  const int signal;
  const plotmath::YMapping map;
  std::int64_t nextindex, endindex, inend;
  int zerorow;
  const int windowtop, windowbottom;
  DigitalLevels levels;
  bool bylevels;
  // Samples read and not drawn yet: a block of them per band, so that
  // bands read a record at a time are drawn in long runs.
  std::vector<int> buffer;
  std::size_t held = 0;
  int firstsample = 0;
  bool given;            // the first sample was read
  bool stopped = false;  // a later one was not
  plotraster::TraceRaster trace;
};

}  // namespace plottrace

#endif
