/*
 * Splits an annotation area into TALs in one pass over its bytes, gathering each in a single
 * reused object, so a visitor must copy whatever it keeps beyond its call.
 */
#include "edf/talwalker.h"

std::string EDFtal::onsetandduration() const
{
  if (!hasduration) return onset;
  std::string out = onset + ',';
  // Only the first 0x15 separates; walktals stores a later one in the duration, so onset "+1" with
  // duration "3", 0x15, "4" gives "+1,3,4".
  for (char c : duration) out.push_back(c == '\x15' ? ',' : c);
  return out;
}

std::size_t walktals(const unsigned char *area, std::size_t size,
                     const std::function<bool(const EDFtal &)> &visit)
{
  // One object for every TAL, so that a walk over thousands of them
  // reuses its strings' storage.
  EDFtal tal;
  enum { ONSET, DURATION, TEXT } part = ONSET;
  auto restart = [&](std::size_t begin) {
    tal.begin = begin;
    tal.onset.clear();
    tal.hasduration = false;
    tal.duration.clear();
    tal.texts.clear();
    tal.text.clear();
    part = ONSET;
  };
  restart(0);
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char b = area[i];
    if (b == 0) {
      if (i == tal.begin) return i;
      // The 0x14 after the last text opens no further text.
      if (tal.texts.size() > 1 && tal.texts.back().empty()) tal.texts.pop_back();
      tal.end = i;
      if (visit(tal)) return i + 1;
      restart(i + 1);
    } else if (b == 0x14) {
      tal.texts.emplace_back();
      // Until the zero byte, a 0x15 is now ordinary text.
      part = TEXT;
    } else if (part == TEXT) {
      tal.texts.back().push_back(static_cast<char>(b));
      tal.text.push_back(static_cast<char>(b));
    } else if (b == 0x15 && part == ONSET) {
      tal.hasduration = true;
      part = DURATION;
    } else if (part == DURATION) {
      tal.duration.push_back(static_cast<char>(b));
    } else {
      tal.onset.push_back(static_cast<char>(b));
    }
  }
  // After a complete final TAL, begin already equals size; otherwise it marks the unfinished one,
  // which was never visited.
  return tal.begin;
}
