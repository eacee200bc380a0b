/*
 * Computes derived and filtered trace values over a range of sample indices, in stretches of at
 * most stretchlength samples. A first pass finds where each trace's filter starts and from where
 * the trace is needed; the loop then reads a block, derives, filters and hands the stretch to the
 * sink. Filter states carry over between stretches, so these must follow each other in rising
 * order without gaps. computepage is the same run with a sink that copies into vectors.
 */
#include "viewer/traces.h"

#include <algorithm>
#include <limits>

#include "edf/edffilehandler.h"

namespace traces {

void computetraces(EDFfilehandler &handler, const std::vector<montage::SignalInfo> &sigs,
                   const std::vector<Trace> &traces, std::int64_t first, std::int64_t count,
                   const Sink &sink)
{
  if (count <= 0 || traces.empty()) return;
  // Keeps first + count from overflowing: with first 10 below the largest int64 and a count of
  // 100, count becomes 10. A negative first counts as 0 here, since subtracting it would itself
  // overflow.
  count = std::min(count, std::numeric_limits<std::int64_t>::max() - std::max<std::int64_t>(first, 0));
  const std::int64_t end = first + count;
  const std::size_t n = traces.size();

  // Where each trace's filter starts, and from where each trace is needed.
  std::vector<std::int64_t> start(n), from(n);
  std::vector<filters::FilterState> states(n);
  std::vector<std::vector<int>> named(n);
  // Traces that are a signal as it stands: handed on without a copy, or
  // filtered straight from the block.
  std::vector<bool> plain(n), direct(n);
  for (std::size_t t = 0; t < n; ++t) {
    const filters::FilterChain *chain = traces[t].chain;
    const bool filtered = chain && !chain->empty();
    // An unfiltered trace starts at end, an index the loop never reaches, so it is never put among
    // the running filters.
    start[t] = filtered ? chain->warmupstart(first) : end;
    from[t] = std::min(start[t], first);
    if (filtered) states[t] = filters::FilterState(*chain);
    const montage::Derivation &d = traces[t].derivation;
    named[t] = montage::signalsof(d);
    direct[t] = d.reference == montage::Reference::none && d.gain == 1 && d.signal >= 0
                && static_cast<std::size_t>(d.signal) < sigs.size();
    plain[t] = direct[t] && !filtered;
  }
  // Stretches never straddle a filter's start or the first index shown, so
  // that within a stretch every trace is either read or not, filtered or not,
  // shown or not.
  std::vector<std::int64_t> cuts(start.begin(), start.end());
  cuts.push_back(first);
  std::sort(cuts.begin(), cuts.end());
  const std::int64_t lowest = *std::min_element(from.begin(), from.end());

  montage::SampleBlock block(handler, sigs);
  std::vector<std::vector<double>> values(n, std::vector<double>(stretchlength));
  std::vector<const double *> shown(n);
  std::vector<bool> started(n, false);
  std::vector<filters::FilterState *> running;
  std::vector<const double *> runninginputs;
  std::vector<double *> runningvalues;
  std::vector<int> wanted;
  auto cut = cuts.begin();
  for (std::int64_t at = lowest; at < end;) {
    while (cut != cuts.end() && *cut <= at) ++cut;
    // With first 1000, count 600 and one filter starting at 200, the stretches begin at 200, 712,
    // 1000 and 1512: the second is cut short at first, the last at end.
    std::int64_t next = std::min(end, at + static_cast<std::int64_t>(stretchlength));
    if (cut != cuts.end()) next = std::min(next, *cut);
    std::size_t length = static_cast<std::size_t>(next - at);

    wanted.clear();
    for (std::size_t t = 0; t < n; ++t)
      if (from[t] <= at) wanted.insert(wanted.end(), named[t].begin(), named[t].end());
    // Nothing is computed from samples the file did not give.
    const bool short_ = block.read(wanted, at, length) < length;
    length = block.count();
    running.clear();
    runninginputs.clear();
    runningvalues.clear();
    for (std::size_t t = 0; t < n; ++t) {
      if (from[t] > at || plain[t]) continue;
      // A gain of 1 gives every value as it is.
      const double *input = direct[t] ? block.values(traces[t].derivation.signal) : values[t].data();
      if (!direct[t]) block.derive(traces[t].derivation, values[t].data());
      if (start[t] > at) continue;
      if (!started[t]) {
        // Runs once per trace, with at equal to start[t], because each filter start is a cut.
        states[t].start(input[0]);
        started[t] = true;
      }
      running.push_back(&states[t]);
      runninginputs.push_back(input);
      runningvalues.push_back(values[t].data());
    }
    // A derived trace is filtered in place. A direct one is read from the block and written to its
    // own buffer, so other traces of that signal still find it unfiltered.
    filters::runtogether(running.data(), runninginputs.data(), runningvalues.data(), static_cast<int>(running.size()),
                         length);
    if (at >= first && length > 0) {
      // The values buffers are written again in the next stretch, so a sink must copy what it
      // wants to keep.
      for (std::size_t t = 0; t < n; ++t) shown[t] = plain[t] ? block.values(traces[t].derivation.signal) : values[t].data();
      if (!sink(at, length, shown.data())) return;
    }
    if (short_) return;
    at = next;
  }
}

std::vector<std::vector<double>> computepage(EDFfilehandler &handler,
                                             const std::vector<montage::SignalInfo> &sigs,
                                             const std::vector<Trace> &traces, std::int64_t first,
                                             std::int64_t count)
{
  // A negative count gives empty vectors. Where the run stops early, the rest of each vector stays
  // 0.
  std::vector<std::vector<double>> page(traces.size(), std::vector<double>(static_cast<std::size_t>(std::max<std::int64_t>(count, 0))));
  computetraces(handler, sigs, traces, first, count,
                [&](std::int64_t begin, std::size_t length, const double *const *values) {
                  for (std::size_t t = 0; t < page.size(); ++t)
                    std::copy(values[t], values[t] + length, page[t].begin() + (begin - first));
                  return true;
                });
  return page;
}

}  // namespace traces
