#ifndef SORVANE_VIEWER_TRACES_H
#define SORVANE_VIEWER_TRACES_H

// The values of the shown traces: each a derivation of the recording's
// signals, drawn through its filter chain.  A filtered trace's values for
// the sample indices first .. first + count - 1 come from its filter
// started in the steady state at chain->warmupstart(first), so they depend
// on `first` alone, never on what was computed before: the picture of a
// page is the same however the user got there, and a page that begins
// within the warm-up of the recording's start shows exactly the values of
// the filter run from sample 0.  Indices before 0 are not filtered: there
// the trace shows what the derivation gives for the zeros getdata returns.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "viewer/filters.h"
#include "viewer/montage.h"

class EDFfilehandler;

namespace traces {

struct Trace {
  montage::Derivation derivation;  // passed by montage::checkderivation
  // Designed at the sample rate of the derivation's signals (samples per
  // record / record duration) and alive while the traces are computed; one
  // chain object for all traces of one rate and settings lets them run
  // together.  Null or empty: unfiltered.
  const filters::FilterChain *chain = nullptr;
};

// Receives one stretch of every trace: values[t][0 .. count) are the
// values of traces[t] for sample indices begin .. begin + count - 1.
// Returns false to stop there (an export the user cancelled).
using Sink = std::function<bool(std::int64_t begin, std::size_t count, const double *const *values)>;

// The most samples a stretch holds.
constexpr std::size_t stretchlength = 512;

// Computes every trace for sample indices first .. first + count - 1 and
// hands them to `sink` stretch by stretch, in order, each index once,
// until the sink returns false.  Stops before the first index whose samples
// the file did not give (a failed read, a file changed on disk): the sink
// then has fewer than `count` values.
// Each signal is read once a stretch, in file order, and each average set
// computed once a stretch, however many traces use them; traces sharing a
// chain are filtered together.  Memory stays a few stretches per trace and
// signal, whatever `count` is.  The traces' signals should share one
// sample rate, as a page's do; traces of several rates are computed all
// the same, only more slowly.
void computetraces(EDFfilehandler &handler, const std::vector<montage::SignalInfo> &sigs,
                   const std::vector<Trace> &traces, std::int64_t first, std::int64_t count,
                   const Sink &sink);

// The same, gathered into one vector of `count` values per trace.
std::vector<std::vector<double>> computepage(EDFfilehandler &handler,
                                             const std::vector<montage::SignalInfo> &sigs,
                                             const std::vector<Trace> &traces, std::int64_t first,
                                             std::int64_t count);

}  // namespace traces

#endif
