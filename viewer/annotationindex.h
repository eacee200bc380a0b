#ifndef SORVANE_VIEWER_ANNOTATIONINDEX_H
#define SORVANE_VIEWER_ANNOTATIONINDEX_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class EDFfilehandler;

// The annotations of the open recording, collected once when it is
// opened: what the annotations dialog lists, the plot marks and the
// next/previous keys move to.  Every one of them places an annotation in
// time through onset() here, in seconds from the first sample.
//
// EDF+ counts onsets from the header's start time, and the first sample
// lies at the onset of record 0's time-keeping TAL (+0.3945312 in some
// recorders' files), so that onset is taken off every stored one.
class AnnotationIndex {
public:
  // At most this many annotations are kept, with at most `maxtextbytes`
  // bytes of texts: a few bytes of a file can make an annotation, and no
  // file may make the viewer allocate without bound.  No real recording
  // comes near either.
  static constexpr std::size_t maxannotations = std::size_t{1} << 24;
  static constexpr std::size_t maxtextbytes = std::size_t{1} << 30;

  // Replaces the contents with the annotations of the recording open in
  // `h`: one read of each data record's annotation area, in file order
  // (no samples), and one walk of its TALs.  Every TAL after a record's
  // time-keeping TAL whose text is not empty counts.  The caps may be
  // lowered, for tests.
  void collect(EDFfilehandler &h, std::size_t capacity = maxannotations,
               std::size_t textcapacity = maxtextbytes);
  void clear();

  // Annotations are numbered 0 .. size() - 1 in record order, and in TAL
  // order inside a record.
  std::size_t size() const { return entries.size(); }
  bool empty() const { return entries.empty(); }
  // True when the caps left annotations out.
  bool truncated() const { return capped; }

  // Seconds from the first sample: the stored onset less the onset of
  // record 0's time-keeping TAL (0 when record 0 has none).  NaN when the
  // stored onset is no finite number.
  double onset(std::size_t i) const { return entries[i].onset; }
  // Seconds, or NaN when the TAL has no duration (or one that is no
  // finite number of seconds or less than 0).
  double duration(std::size_t i) const { return entries[i].duration; }
  bool hasduration(std::size_t i) const { return entries[i].duration == entries[i].duration; }
  // The annotation's text, UTF-8 as stored (several texts of one TAL
  // joined with nothing between them).
  std::string_view text(std::size_t i) const { return piece(entries[i].textat, entries[i].textsize); }
  // Onset and duration as stored: "+12.5", or "+12.5,3" with a duration.
  std::string_view time(std::size_t i) const { return piece(entries[i].timeat, entries[i].timesize); }
  // The onset of record 0's time-keeping TAL that onset() takes off.
  double firstsampleonset() const { return base; }

  // Where picking annotation i starts the view, false when it does not
  // move the view: stored onsets that do not begin with "+" (before the
  // recording's start) never do, and one that is no number starts the view
  // at 0.
  bool jumptarget(std::size_t i, double *start) const;

  // The annotations that show between `from` and `to` seconds: onset
  // before `to`, and onset plus duration at or after `from`; in onset
  // order.  Found without looking at the others.
  std::vector<std::size_t> between(double from, double to) const;

  // The first annotation that moves the view (see jumptarget()) with an
  // onset after `seconds`, or the last one before it; false when there is
  // none.  `onset` receives its jump target.
  bool next(double seconds, double *onset) const;
  bool previous(double seconds, double *onset) const;

private:
  struct Entry {
    double onset;
    double duration;
    std::uint32_t textat, textsize;
    std::uint32_t timeat, timesize;
    bool forward;  // the stored onset begins with '+'
  };
  std::string_view piece(std::uint32_t at, std::uint32_t size) const
  {
    return std::string_view(bytes.data() + at, size);
  }
  void sort();
  void collectends(std::size_t node, std::size_t lo, std::size_t hi, std::size_t upto, double from,
                   std::vector<std::size_t> &out) const;

  std::vector<Entry> entries;
  std::string bytes;  // every text and time, one after the other
  double base = 0;
  bool capped = false;
  // The annotations with a finite onset, by onset (record order where
  // onsets are equal), with their onsets beside them for the searches.
  std::vector<std::uint32_t> byonset;
  std::vector<double> sortedonsets;
  // A binary tree over byonset: the latest end (onset plus duration) of
  // the annotations under each node, so that a span begun long before the
  // view is found without walking the ones that ended before it.  Leaves
  // from `leaves` on.
  std::vector<double> latestend;
  std::size_t leaves = 0;
  // The annotations that move the view, by onset: what next() and
  // previous() search.
  std::vector<double> jumponsets;
};

#endif
