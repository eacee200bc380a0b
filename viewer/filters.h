#ifndef SORVANE_VIEWER_FILTERS_H
#define SORVANE_VIEWER_FILTERS_H

// The filters a trace can be drawn through: a Butterworth high-pass and
// low-pass of order 1 to 4 and a mains notch, run forward in time in
// second-order sections in double precision, each started in the steady
// state of its first input sample.
//
// Design, as scipy.signal gives it (the tests compare with it):
// - high-pass and low-pass: butter(order, corner, btype, fs=rate,
//   output='sos'), the bilinear transform of the analog Butterworth
//   prototype with the corner prewarped, poles and zeros paired into
//   sections as zpk2sos pairs them ('nearest');
// - notch: iirnotch(centre, 30, fs=rate), one section whose stop band is
//   centre / 30 wide at -3 dB (1.7 Hz at 50 Hz, 2 Hz at 60 Hz): narrow
//   enough to leave the EEG beside the mains frequency as it is, and its
//   ringing dies out within a second;
// - the chain runs the high-pass sections, then the low-pass, then the
//   notch, each section in direct form II transposed, as sosfilt runs it;
// - a filter started at sample s0 starts in the state it would have after
//   a constant input x[s0] forever (sosfilt_zi(sos) * x[s0]).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QSettings;

namespace filters {

// The filters chosen for a trace.  0 switches a filter off; the order
// applies to the high-pass and the low-pass.  These are the values kept
// under filter/highpass, filter/lowpass, filter/notch (Hz) and filter/order.
struct FilterSettings {
  double highpass = 0;  // corner, Hz
  double lowpass = 0;   // corner, Hz
  double notch = 0;     // centre, Hz
  int order = 2;        // 1 to 4

  bool any() const { return highpass != 0 || lowpass != 0 || notch != 0; }
  bool operator==(const FilterSettings &o) const
  {
    return highpass == o.highpass && lowpass == o.lowpass && notch == o.notch
           && order == o.order;
  }
  bool operator!=(const FilterSettings &o) const { return !(*this == o); }
};

// The settings kept with QSettings.  A key that is missing or holds no
// number reads as its default; a corner that is negative or not finite
// reads as 0 (off), an order outside 1 to 4 as 2.
FilterSettings loadfiltersettings(QSettings &settings);
void savefiltersettings(QSettings &settings, const FilterSettings &filters);

// The filters in force as a band's label shows them, such as
// "HP 0.5 Hz LP 70 Hz N 50"; empty when every filter is off.  Numbers are
// written with at most six significant digits and '.' in every locale.
std::string filterlabel(const FilterSettings &filters);

// One second-order section, normalised so that a0 = 1: the row
// [b0 b1 b2 1 a1 a2] of scipy's sos arrays.  A first-order section has
// b2 = a2 = 0.
struct Section {
  double b0, b1, b2, a1, a2;
};

// A designed chain of sections for one sample rate.  A default chain has
// no sections and passes its input through.
class FilterChain {
public:
  // The most sections a chain can have: two each for the high- and
  // low-pass at order 3 or 4, one for the notch.
  static constexpr int maxsections = 5;

  const std::vector<Section> &sections() const { return secs; }
  bool empty() const { return secs.empty(); }

  // Samples a page's filter runs before the page so that what it shows
  // does not depend on where the filter started: at least 1 s, at least
  // five time constants 1 / (2 pi fc) of the high-pass corner, and long
  // enough for the slowest pole of the chain to have decayed to 1e-4 of
  // its start (an order-4 high-pass needs about 15 time constants for
  // that).  0 for an empty chain.
  std::int64_t warmupsamples() const { return warmup; }
  // Where the filter of a page whose first sample is `first` starts: the
  // warm-up before it, but never before the first sample of the recording.
  std::int64_t warmupstart(std::int64_t first) const;

  // The steady state of each section for a constant input of 1, two values
  // per section: scaled by x[s0] it starts a filter at sample s0.
  const std::vector<double> &steadystate() const { return unitstate; }

private:
  friend std::optional<FilterChain> designchain(const FilterSettings &, double, std::string *);
  std::vector<Section> secs;
  std::vector<double> unitstate;
  std::int64_t warmup = 0;
};

// Designs the chain for a signal sampled at `samplerate` Hz.  Refuses, with
// the reason in one English sentence in *message: an order outside 1 to 4,
// a corner that is not a finite number above 0, a corner at or above half
// the sample rate or too low to be computed at that rate (below a
// 100000th of it), a high-pass corner at or above the low-pass corner, and
// a sample rate that is not a finite number above 0.  Settings with every
// filter off give an empty chain.
std::optional<FilterChain> designchain(const FilterSettings &filters, double samplerate,
                                       std::string *message);

// One trace's filter as it runs: the chain and the state of its sections.
class FilterState {
public:
  FilterState() = default;
  explicit FilterState(const FilterChain &chain) : chain(&chain) {}

  // Puts every section in its steady state for a constant input x0.
  void start(double x0);
  // Filters x[0 .. n) in place, going on from the state the last call left.
  // Values below the smallest normal double (1e-308) count as 0: a filter
  // dying out over a flat stretch reaches them, and they are slow.  The
  // state keeps a reference to the chain, which must outlive it.
  void run(double *x, std::size_t n);

private:
  friend void runtogether(FilterState *const *, const double *const *, double *const *, int, std::size_t);
  const FilterChain *chain = nullptr;
  double z[2 * FilterChain::maxsections] = {};
};

// Runs several filters over n samples each, states[k] over x[k], eight at a
// time where they share a chain (the same FilterChain object): share one
// chain between the traces of one sample rate and settings.  Every value
// comes out exactly as states[k]->run(x[k], n) would give it.
void runtogether(FilterState *const *states, double *const *x, int count, std::size_t n);
// The same from in[k] into out[k], which either is in[k] or overlaps no
// input.
void runtogether(FilterState *const *states, const double *const *in, double *const *out, int count, std::size_t n);

}  // namespace filters

#endif
