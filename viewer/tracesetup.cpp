/*
 * Works out which derivation, filter chain and range each band has, and which samples a page
 * covers. TraceSetup keeps the choices (montage, filters for all, own filters and ranges) apart
 * from the lists rebuild() derives from them, so a change to montage or filters must end in
 * rebuild(). reset() comes first, since rates divide by the record duration it stores. The trace
 * list points to chains that TraceSetup owns and drops at the next reset().
 */
#include "viewer/tracesetup.h"

#include <algorithm>

#include "edf/edffilehandler.h"

bool pagespan(EDFfilehandler &handler, int spr, double starttime, double screentime, PageSpan *span)
{
  // n is written even when the result is false, and first only once the other two tests hold, so
  // the span counts only on true.
  span->n = plotmath::samplecount(screentime, handler.recordduration, spr);
  return spr > 0 && span->n > 0 && plotmath::firstsample(starttime, handler.recordduration, spr, &span->first);
}

std::int64_t fileend(EDFfilehandler &handler, const traces::Trace &t)
{
  std::int64_t end = INT64_MAX;
  for (const int s : montage::signalsof(t.derivation)) end = std::min(end, handler.samplesinfile(s));
  return end;
}

std::int64_t infile(EDFfilehandler &handler, const traces::Trace &t, const PageSpan &span)
{
  // With fileend at 1000 and a page of 200 samples, a page from 900 gives 100, one from 1200 gives
  // 0 and one from 500 gives 200.
  return std::clamp<std::int64_t>(fileend(handler, t) - span.first, 0, span.n);
}

double outsidevalue(const std::vector<montage::SignalInfo> &sigs, const traces::Trace &t)
{
  // As montage::SampleBlock derives it from samples that all read as 0,
  // in the same order of operations, without a block for one value.
  const montage::Derivation &d = t.derivation;
  auto zero = [&sigs](int s) { return montage::PhysicalScale(sigs[static_cast<std::size_t>(s)]).value(0); };
  const double value = zero(d.signal);
  switch (d.reference) {
  case montage::Reference::none:
    return d.gain * value;
  case montage::Reference::signal:
    return d.gain * (value - zero(d.refsignal));
  case montage::Reference::average: {
    double sum = 0;
    for (const int s : d.average) sum += zero(s);
    // With a gain of 2, a signal whose zero is 4 and an average over zeros 1 and 3, this gives 2 *
    // (4 - 2) = 4.
    return d.gain * (value - sum / static_cast<double>(d.average.size()));
  }
  }
  return value;
}

void TraceSetup::reset(EDFfilehandler &handler, const filters::FilterSettings &f, const std::string &lastmontage)
{
  recordduration = handler.recordduration;
  sigs = montage::readsignals(handler);
  // Chains are looked up by samples per record, not by rate: 256 samples are a rate of 256 at a
  // record duration of 1 but 128 at 2, so chains of an earlier recording must not be found again.
  chains.clear();
  all = f;
  // Stays in force when lastmontage is empty or does not parse against these signals.
  mont = montage::plainmontage(sigs);
  plain = true;
  if (!lastmontage.empty())
    if (std::optional<montage::Montage> m = montage::parsemontage(lastmontage, sigs, nullptr)) {
      mont = *m;
      plain = false;
    }
  own.assign(mont.size(), std::nullopt);
  scales.assign(mont.size(), std::nullopt);
  rebuild();
}

void TraceSetup::setmontage(const montage::Montage &m)
{
  mont = m;
  plain = mont == montage::plainmontage(sigs);
  // Own filters and ranges go by trace index, which means another trace in another montage. Both
  // lists need the montage's size before rebuild() indexes own.
  own.assign(mont.size(), std::nullopt);
  scales.assign(mont.size(), std::nullopt);
  rebuild();
}

std::string TraceSetup::montagetext() const
{
  if (plain) return "";
  return montage::formatmontage(mont, sigs, nullptr).value_or("");
}

double TraceSetup::rate(int spr) const { return spr / static_cast<double>(recordduration); }

filters::FilterSettings TraceSetup::takeable(const filters::FilterSettings &f, int spr, std::string *why) const
{
  std::string message;
  if (filters::designchain(f, rate(spr), &message)) return f;
  if (why) *why = message;
  // Each filter alone: those the rate refuses are left out.
  filters::FilterSettings kept = f;
  // If only the lowpass is refused, a highpass of 1 and a notch of 50 stay as they are and the
  // lowpass becomes 0.
  for (double filters::FilterSettings::*corner :
       {&filters::FilterSettings::highpass, &filters::FilterSettings::lowpass, &filters::FilterSettings::notch}) {
    filters::FilterSettings alone;
    alone.order = f.order;
    alone.*corner = f.*corner;
    if (!filters::designchain(alone, rate(spr), nullptr)) kept.*corner = 0;
  }
  // Filters accepted one by one may still be refused together; then all three go and only the
  // order is kept.
  if (filters::designchain(kept, rate(spr), nullptr)) return kept;
  return filters::FilterSettings{0, 0, 0, f.order};
}

const filters::FilterChain *TraceSetup::chainfor(const filters::FilterSettings &f, int spr)
{
  if (!f.any()) return nullptr;
  // Equal settings and samples per record give the same chain object, which is what lets
  // computetraces filter such traces together.
  for (const KeptChain &k : chains)
    if (k.settings == f && k.spr == spr) return k.chain.get();
  std::optional<filters::FilterChain> c = filters::designchain(f, rate(spr), nullptr);
  if (!c) return nullptr;
  // Traces already in the list hold plain pointers to their chains; the unique_ptr keeps those
  // valid when the vector grows.
  chains.push_back({f, spr, std::make_unique<filters::FilterChain>(std::move(*c))});
  return chains.back().chain.get();
}

void TraceSetup::rebuild()
{
  ++changes;
  inforce.clear();
  trs.clear();
  for (std::size_t t = 0; t < mont.size(); ++t) {
    const int spr = montage::samplesperrecord(mont[t], sigs);
    // Own filters were checked by setownfilters and are used whole; those for all are cut down to
    // what this trace's rate takes.
    inforce.push_back(own[t] ? *own[t] : takeable(all, spr, nullptr));
    trs.push_back({mont[t], chainfor(inforce.back(), spr)});
  }
}

bool TraceSetup::setallfilters(const filters::FilterSettings &f, std::string *message, std::string *note)
{
  std::string why, left;
  // A trace with its own filters is not asked, and one that takes only part of f does not count as
  // taking it. Of traces A, B and C, if only A takes f whole, f is set and the note names B, C.
  bool anytakes = mont.empty() || !f.any();
  for (std::size_t t = 0; t < mont.size(); ++t) {
    if (own[t]) continue;
    std::string problem;
    if (takeable(f, montage::samplesperrecord(mont[t], sigs), &problem) == f) {
      anytakes = true;
    } else {
      if (why.empty()) why = problem;
      if (!left.empty()) left += ", ";
      left += mont[t].label;
    }
  }
  if (!anytakes && !why.empty()) {
    if (message) *message = why;
    return false;
  }
  if (note && !left.empty()) *note = why + " Drawn without it: " + left + ".";
  all = f;
  rebuild();
  return true;
}

bool TraceSetup::setownfilters(int trace, const std::optional<filters::FilterSettings> &f, std::string *message)
{
  // Checked before anything changes, so a refusal leaves the setup as it was.
  if (f && !filters::designchain(*f, rate(montage::samplesperrecord(mont[trace], sigs)), message)) return false;
  own[trace] = f;
  rebuild();
  return true;
}

void TraceSetup::setscale(int trace, const std::optional<plotmath::Range> &r)
{
  scales[trace] = r;
  // A range enters neither derivation nor filter, so no rebuild is needed, but the generation must
  // still move.
  ++changes;
}

plotmath::Range TraceSetup::range(int trace) const
{
  if (scales[trace]) return *scales[trace];
  const montage::TraceRange r = montage::drawrange(mont[trace], sigs);
  return {r.physmin, r.physmax};
}

bool TraceSetup::isdefault() const
{
  if (!plain) return false;
  // Looks at the filters in force rather than at all, so a setting that each trace had to drop
  // still counts as default.
  for (std::size_t t = 0; t < trs.size(); ++t)
    if (inforce[t].any() || scales[t]) return false;
  return true;
}

std::string TraceSetup::label(int trace) const
{
  const std::string filters = filters::filterlabel(inforce[trace]);
  const std::string &name = mont[trace].label;
  if (filters.empty()) return name;
  return name.empty() ? filters : name + " " + filters;
}

const std::string &TraceSetup::dimension(int trace) const { return montage::dimension(mont[trace], sigs); }

int TraceSetup::samplesperrecord(int trace) const { return montage::samplesperrecord(mont[trace], sigs); }
