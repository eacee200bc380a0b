#ifndef SORVANE_VIEWER_TRACESETUP_H
#define SORVANE_VIEWER_TRACESETUP_H

// What the plot draws in each band beyond the stored samples: the montage
// whose derivations are the traces, the filters for all traces or for one,
// and a physical range per trace.  With no montage (every signal alone),
// no filter in force and no range set, the plot draws the digital samples
// as they are stored, and none of this is used.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "viewer/filters.h"
#include "viewer/montage.h"
#include "viewer/plotmath.h"
#include "viewer/traces.h"

class EDFfilehandler;

// The samples a page shows of traces of `spr` samples a data record: the
// first index and how many, as the plot's arithmetic gives them.  False
// when the page shows none of them.
struct PageSpan {
  std::int64_t first = 0;
  int n = 0;
};
bool pagespan(EDFfilehandler &handler, int spr, double starttime, double screentime, PageSpan *span);
// The first sample index past the file for some signal the trace reads:
// from there on it is computed from zeros.
std::int64_t fileend(EDFfilehandler &handler, const traces::Trace &t);
// How many of a page's samples lie before fileend().
std::int64_t infile(EDFfilehandler &handler, const traces::Trace &t, const PageSpan &span);
// The trace's value where every signal it reads gives 0: before the
// recording and past the end of the file.
double outsidevalue(const std::vector<montage::SignalInfo> &sigs, const traces::Trace &t);

class TraceSetup {
public:
  // For the recording just opened in `handler`: its signals, each alone,
  // with the filters `all` where a signal's rate can take them (those
  // whose rate cannot go without, silently), and the montage of
  // `lastmontage` (a montage file's text) when its labels all name
  // signals of this recording.
  void reset(EDFfilehandler &handler, const filters::FilterSettings &all, const std::string &lastmontage);

  const std::vector<montage::SignalInfo> &signalinfo() const { return sigs; }
  const montage::Montage &currentmontage() const { return mont; }
  // True while every signal is drawn alone, in its own order: the bands
  // are then the shown signals.
  bool plainmontage() const { return plain; }
  // Another montage; the traces' own filters and ranges go.  Every
  // derivation must have passed montage::checkderivation.
  void setmontage(const montage::Montage &m);
  // The montage file's text for the current montage, empty for none.
  std::string montagetext() const;

  const filters::FilterSettings &allfilters() const { return all; }
  // Sets the filters for every trace.  Refuses, with the reason, what no
  // trace can take; a trace whose sample rate cannot take some of them
  // goes without those, and *note then says which.
  bool setallfilters(const filters::FilterSettings &f, std::string *message, std::string *note);
  // A trace's own filters instead of those for all (none: as all
  // others), refused with the reason where its rate cannot take them.
  bool setownfilters(int trace, const std::optional<filters::FilterSettings> &f, std::string *message);
  const std::optional<filters::FilterSettings> &ownfilters(int trace) const { return own[trace]; }
  // The filters in force for a trace.
  const filters::FilterSettings &filtersof(int trace) const { return inforce[trace]; }

  // A trace's physical range, from the bottom of its band to the top,
  // before the zoom; none: its first signal's range.
  void setscale(int trace, const std::optional<plotmath::Range> &r);
  const std::optional<plotmath::Range> &scale(int trace) const { return scales[trace]; }
  plotmath::Range range(int trace) const;

  // Whether the plot draws the stored samples as they are.
  bool isdefault() const;

  int tracecount() const { return static_cast<int>(trs.size()); }
  const std::vector<traces::Trace> &tracelist() const { return trs; }
  // The band's label: the derivation's and the filters in force.
  std::string label(int trace) const;
  const std::string &dimension(int trace) const;
  int samplesperrecord(int trace) const;

  // Changes whenever anything here does, so that what was computed from
  // it can tell it is out of date.
  std::uint64_t generation() const { return changes; }

private:
  // The chain for `f` at a samples-per-record, designed once and kept
  // where its address stays put.
  const filters::FilterChain *chainfor(const filters::FilterSettings &f, int spr);
  // `f` less the filters a signal of `spr` samples a record cannot take.
  filters::FilterSettings takeable(const filters::FilterSettings &f, int spr, std::string *why) const;
  double rate(int spr) const;
  void rebuild();

  double recordduration = 0;
  std::vector<montage::SignalInfo> sigs;
  montage::Montage mont;
  bool plain = true;
  filters::FilterSettings all;
  std::vector<std::optional<filters::FilterSettings>> own;
  std::vector<filters::FilterSettings> inforce;
  std::vector<std::optional<plotmath::Range>> scales;
  struct KeptChain {
    filters::FilterSettings settings;
    int spr;
    std::unique_ptr<filters::FilterChain> chain;
  };
  std::vector<KeptChain> chains;
  std::vector<traces::Trace> trs;
  std::uint64_t changes = 0;
};

#endif
