#ifndef SORVANE_TESTS_INTEROP_EDFLIBSUPPORT_H
#define SORVANE_TESTS_INTEROP_EDFLIBSUPPORT_H

// What the cross-checks against Debian's EDFlib share: the channel tables
// of the recordings EDFlib writes, the writing itself, and EDFlib's
// reading of a file.

#include <edflib.h>

#include <string>
#include <vector>

namespace interop {

struct Channel {
  const char *label;
  int rate;  // samples per 1-second record
  double pmin, pmax;
  int dmin, dmax;
  const char *dimension;
};

struct Annotation {
  long long onset;     // 100 microsecond units, as EDFlib takes them
  long long duration;  // -1: none
  const char *text;
};

// A recording for EDFlib to write: EDFLIB_FILETYPE_EDFPLUS or _BDFPLUS.
struct Recording {
  const char *name;
  int filetype;
  std::vector<Channel> channels;
  std::vector<Annotation> annotations;
  int seconds;
};

// An EDF+ recording of 3 signals at 256, 100 and 7 Hz, and a BDF+ one of 3
// signals at different rates with ranges beyond 16 bits and negative
// values; both with annotations with and without durations, one UTF-8.
const Recording &edfplusrecording();
const Recording &bdfplusrecording();

// Digital sample k of channel c, spread over the channel's whole range.
int sample(const Recording &r, int c, long long k);

// Writes `r` to `path` with EDFlib; "" on success, else what failed.
std::string writewithedflib(const Recording &r, const std::string &path);

// A file opened by EDFlib (every annotation read), closed with the object.
struct EdflibFile {
  edf_hdr_struct hdr{};
  int result = -1;
  explicit EdflibFile(const std::string &path);
  ~EdflibFile();
  EdflibFile(const EdflibFile &) = delete;
  EdflibFile &operator=(const EdflibFile &) = delete;
};

// Every signal's physical values as EDFlib reads them.
std::vector<std::vector<double>> edflibphysical(EdflibFile &f);

// `text` cut at every `sep`; a last empty piece after a line feed is dropped.
std::vector<std::string> split(const std::string &text, char sep);

}  // namespace interop

#endif
