/*
 * Turns the annotations of an open recording into arrays that answer time queries without going
 * back to the file. collect() walks the records once, takes record 0's time-keeping onset off the
 * stored ones and ends in sort(), which derives the onset order, the tree of latest ends and the
 * list of jump targets. The time queries search those derived arrays, so they hold only as long as
 * the entries stay as sort() found them.
 */
#include "viewer/annotationindex.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>

#include "edf/edffilehandler.h"
#include "edf/talwalker.h"

namespace {

constexpr double none = std::numeric_limits<double>::quiet_NaN();

// A TAL's number of seconds: an optional sign, then a decimal number
// with '.' or, as writers under a comma locale store it, ',' before the
// fraction; NaN for anything that is no finite number.
double talseconds(std::string_view text)
{
  // from_chars refuses a leading '+', so the sign is cut off here and applied at the end: "-0,5"
  // is read as 0.5 and returned as -0.5.
  std::size_t skip = 0;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) skip = 1;
  std::string digits(text.substr(skip));
  // from_chars takes a '-' of its own: a second sign is no number.
  if (digits.empty() || digits[0] == '-' || digits[0] == '+') return none;
  std::replace(digits.begin(), digits.end(), ',', '.');
  double v = 0;
  const char *last = digits.data() + digits.size();
  const auto [end, error] = std::from_chars(digits.data(), last, v, std::chars_format::general);
  // Left-over characters, as in "1.2.3", leave `end` short of `last`; from_chars also reads "inf"
  // and "nan", which isfinite turns away.
  if (error != std::errc() || end != last || !std::isfinite(v)) return none;
  return text[0] == '-' ? -v : v;
}

}  // namespace

void AnnotationIndex::clear()
{
  entries.clear();
  bytes.clear();
  base = 0;
  capped = false;
  byonset.clear();
  sortedonsets.clear();
  latestend.clear();
  leaves = 0;
  jumponsets.clear();
}

void AnnotationIndex::collect(EDFfilehandler &h, std::size_t capacity, std::size_t textcapacity)
{
  clear();
  const int annot = h.annotsignal;
  // An annotation signal without samples holds no TAL in any record, and
  // such a header may announce any number of records: nothing to walk.
  if (annot < 0 || annot >= static_cast<int>(h.samplesperrecord.size())
      || h.samplesperrecord[annot] <= 0)
    return;
  // Entry keeps its places in `bytes` as 32-bit offsets, which a larger cap would let wrap.
  textcapacity = std::min<std::size_t>(textcapacity, std::numeric_limits<std::uint32_t>::max());
  bool full = false;
  h.walkannotbuffers(0, h.numofrecords, [&](std::int64_t r, const unsigned char *area,
                                             std::size_t size) {
    int number = 0;
    walktals(area, size, [&](const EDFtal &tal) {
      if (number++ == 0) {
        if (r == 0) {
          const double first = talseconds(tal.onset);
          base = std::isnan(first) ? 0 : first;
        }
        return false;
      }
      if (tal.text.empty()) return false;
      const std::string time = tal.onsetandduration();
      if (entries.size() >= capacity || bytes.size() + tal.text.size() + time.size() > textcapacity) {
        capped = full = true;
        return true;
      }
      Entry e;
      // A stored +12.5 with a base of 0.5 becomes 12.0; a NaN onset stays NaN and the annotation
      // keeps its number.
      e.onset = talseconds(tal.onset) - base;
      e.duration = tal.hasduration ? talseconds(tal.duration) : none;
      // Negated so that NaN fails the test along with negative durations.
      if (!(e.duration >= 0)) e.duration = none;
      e.forward = !tal.onset.empty() && tal.onset[0] == '+';
      e.textat = static_cast<std::uint32_t>(bytes.size());
      e.textsize = static_cast<std::uint32_t>(tal.text.size());
      bytes += tal.text;
      e.timeat = static_cast<std::uint32_t>(bytes.size());
      e.timesize = static_cast<std::uint32_t>(time.size());
      bytes += time;
      entries.push_back(e);
      return false;
    });
    return !full;
  });
  sort();
}

void AnnotationIndex::sort()
{
  // NaN would break the ordering that the sort and the binary searches rely on, so these entries
  // are reachable by number only.
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (!std::isnan(entries[i].onset)) byonset.push_back(static_cast<std::uint32_t>(i));
  std::stable_sort(byonset.begin(), byonset.end(), [this](std::uint32_t a, std::uint32_t b) {
    return entries[a].onset < entries[b].onset;
  });
  sortedonsets.reserve(byonset.size());
  for (std::uint32_t i : byonset) {
    sortedonsets.push_back(entries[i].onset);
    if (entries[i].forward) jumponsets.push_back(entries[i].onset);
  }

  // Node 1 is the root and node n has the children 2n and 2n + 1. Three annotations give 4 leaves,
  // nodes 4 to 7, the spare one staying at minus infinity.
  leaves = 1;
  while (leaves < byonset.size()) leaves *= 2;
  latestend.assign(2 * leaves, -std::numeric_limits<double>::infinity());
  for (std::size_t k = 0; k < byonset.size(); ++k) {
    const Entry &e = entries[byonset[k]];
    latestend[leaves + k] = std::isnan(e.duration) ? e.onset : e.onset + e.duration;
  }
  for (std::size_t n = leaves - 1; n >= 1; --n)
    latestend[n] = std::max(latestend[2 * n], latestend[2 * n + 1]);
}

bool AnnotationIndex::jumptarget(std::size_t i, double *start) const
{
  const Entry &e = entries[i];
  if (!e.forward) return false;
  *start = std::isnan(e.onset) ? 0 : e.onset;
  return true;
}

// `node` covers the positions lo to hi - 1 of byonset. A subtree is dropped when it starts at or
// past `upto`, or when its latest end lies before `from`; going left first keeps the results in
// onset order.
void AnnotationIndex::collectends(std::size_t node, std::size_t lo, std::size_t hi,
                                  std::size_t upto, double from,
                                  std::vector<std::size_t> &out) const
{
  if (lo >= upto || !(latestend[node] >= from)) return;
  if (hi - lo == 1) {
    out.push_back(byonset[lo]);
    return;
  }
  const std::size_t mid = lo + (hi - lo) / 2;
  collectends(2 * node, lo, mid, upto, from, out);
  collectends(2 * node + 1, mid, hi, upto, from, out);
}

std::vector<std::size_t> AnnotationIndex::between(double from, double to) const
{
  std::vector<std::size_t> out;
  if (byonset.empty() || !(from <= to)) return out;
  const std::size_t upto =
      static_cast<std::size_t>(std::lower_bound(sortedonsets.begin(), sortedonsets.end(), to)
                               - sortedonsets.begin());
  // With spans 1 to 11, 3 to 3 and 8 to 8, between(5, 9) has upto 3 and returns the first and
  // third; between(5, 8) has upto 2 and returns the first alone.
  collectends(1, 0, leaves, upto, from, out);
  return out;
}

bool AnnotationIndex::next(double seconds, double *onset) const
{
  // Strictly after `seconds`, so that repeating the search from the onset just returned moves on
  // instead of staying there.
  const auto it = std::upper_bound(jumponsets.begin(), jumponsets.end(), seconds);
  if (it == jumponsets.end()) return false;
  *onset = *it;
  return true;
}

bool AnnotationIndex::previous(double seconds, double *onset) const
{
  const auto it = std::lower_bound(jumponsets.begin(), jumponsets.end(), seconds);
  if (it == jumponsets.begin()) return false;
  *onset = *(it - 1);
  return true;
}
