#ifndef SORVANE_EDF_TALWALKER_H
#define SORVANE_EDF_TALWALKER_H

// The one reading of an annotation area (EDF+ and BDF+ alike): every part
// of the program that looks at TALs walks them here, so that all of them
// agree on where a TAL ends, where the list ends and what its texts are.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// One complete TAL of an annotation area.
struct EDFtal {
  std::size_t begin = 0;           // offset of its first byte in the area
  std::size_t end = 0;             // offset of the zero byte that ends it
  std::string onset;               // onset text as stored, sign included ("+12.5")
  bool hasduration = false;        // the onset was followed by 0x15
  std::string duration;            // the text after that 0x15, as stored; empty when none
  std::vector<std::string> texts;  // each annotation text, in order; none when no 0x14 follows
  std::string text;                // the texts joined with nothing between them
  // Onset and duration as one text, "+12.5,3" (0x15 read as ','), the way
  // getannotation() hands them out.
  std::string onsetandduration() const;
};

// Calls visit(tal) for each complete TAL of area[0 .. size), in order,
// until visit returns true.  A TAL is complete when a zero byte ends it
// inside the area; a zero byte where a TAL would begin ends the list.
// Reads nothing but the area.  Returns the offset where the list ends:
// that zero byte, the first byte of a TAL that the area cuts off, or
// `size`; when visit stops the walk, the offset after the TAL it stopped at.
std::size_t walktals(const unsigned char *area, std::size_t size,
                     const std::function<bool(const EDFtal &)> &visit);

#endif
