#ifndef SORVANE_FUZZ_READALL_H
#define SORVANE_FUZZ_READALL_H

// Runs every reader of the file handler over whatever file it holds open,
// at the ordinary indices and at the ones a bad header or a careless
// caller produces: negative, far past the end, and the extremes of 64 bits.

#include <cstdint>
#include <limits>
#include <string>

#include "edf/edffilehandler.h"

namespace sorvanefuzz {

inline void readeverything(EDFfilehandler &h)
{
  const int ns = h.numofsignals;
  volatile long long sink = 0;
  for (int i = -1; i <= ns; ++i) {
    char label[17], transducer[81], dimension[9], prefilter[81];
    float physmin = 0, physmax = 0;
    int digmin = 0, digmax = 0, spr = 0;
    sink = sink + h.getsignaldata(i, label, transducer, dimension, &physmin, &physmax, &digmin,
                                  &digmax, prefilter, &spr);
    sink = sink + h.getsignaldata(i, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr);
    const float total = h.totaltime(i);
    sink = sink + (total == total ? 1 : 0);
    const std::int64_t n = (i >= 0 && i < ns) ? h.numofsamples[i] : 0;
    const std::int64_t r = (i >= 0 && i < ns) ? h.samplesperrecord[i] : 1;
    const std::int64_t at[] = {0, 1, r - 1, r, n - 1, n, n + 1, 2 * n + 7, -1, -r,
                               std::numeric_limits<std::int64_t>::min(),
                               std::numeric_limits<std::int64_t>::max(),
                               std::numeric_limits<std::int64_t>::max() / 2,
                               std::numeric_limits<std::int64_t>::max() / 3 + 1};
    for (std::int64_t k : at) sink = sink + h.getdata(i, k);
    // Reading on through the first records, as the plot and the export do.
    for (std::int64_t k = 0; k < 64; ++k) sink = sink + h.getdata(i, k);
  }
  sink = sink + h.numofgraphsingals();

  // The first records, the last, one past it, and indices no file holds.
  const std::int64_t records = h.numofrecords;
  std::int64_t recs[8];
  int nrecs = 0;
  for (std::int64_t r = 0; r < records && r < 3; ++r) recs[nrecs++] = r;
  if (records > 3) recs[nrecs++] = records - 1;
  recs[nrecs++] = records;
  recs[nrecs++] = -1;
  recs[nrecs++] = std::numeric_limits<std::int64_t>::max();
  recs[nrecs++] = std::numeric_limits<std::int64_t>::min();
  for (int ri = 0; ri < nrecs; ++ri) {
    const std::int64_t rec = recs[ri];
    sink = sink + h.readannotbuffer(rec);
    std::string text, onset;
    // Every TAL of the record, unfiltered and filtered by the first signal;
    // no area holds more than a few thousand.
    for (int number = 0; number < 5000; ++number)
      if (!h.getannotation(rec, number, text, &onset, -1)) break;
    // Each filtered call reads the label from the file: the first two
    // records are enough to walk the filter.
    for (int number = 0; ri < 2 && number < 5000; ++number)
      if (!h.getannotation(rec, number, text, nullptr, 0)) break;
    sink = sink + h.getannotation(rec, 0, text, &onset, ns - 1);
    sink = sink + h.getannotation(rec, 0, text, &onset, ns);
    sink = sink + h.getannotation(rec, 0, text, &onset, -2);
    sink = sink + h.getannotation(rec, -1, text, &onset, -1);
    // Caller buffers far smaller than the texts.
    char small[4], tiny[1], wide[1024], wideonset[1024];
    sink = sink + h.getannotation(rec, 1, small, sizeof small, tiny, sizeof tiny, -1);
    sink = sink + h.getannotation(rec, 0, wide, sizeof wide, wideonset, sizeof wideonset, -1);
    sink = sink + h.getannotation(rec, 2, wide, sizeof wide, nullptr, 0, 0);
  }
  static char description[1 << 16];
  h.getdescriptionstr(description, sizeof description);
  char shortdescription[16];
  if (ns < 4) h.getdescriptionstr(shortdescription, sizeof shortdescription);
  (void)sink;
}

}  // namespace sorvanefuzz

#endif
