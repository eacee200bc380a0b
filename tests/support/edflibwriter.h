#ifndef SORVANE_TESTS_SUPPORT_EDFLIBWRITER_H
#define SORVANE_TESTS_SUPPORT_EDFLIBWRITER_H

// Writes EDF+ files with Debian's EDFlib, an independent implementation,
// for the tests that link it (tests/interop/).

#include <edflib.h>

#include <functional>
#include <string>
#include <vector>

namespace edftest {

struct EdflibChannel {
  const char *label;
  int rate;  // samples per data record of 1 s
  double pmin, pmax;
  int dmin, dmax;
  const char *dimension;
};

// Writes `seconds` data records of the n channels to `path`, sample(c, k)
// being sample k of channel c.  `header` may set more of the header on the
// open EDFlib handle before the samples, `annotations` add annotations
// after them; both return "" or what failed.  Returns "" or the EDFlib call
// that failed.
inline std::string writewithedflib(const std::string &path, const EdflibChannel *channels, int n, int seconds,
                                   const std::function<short(int, int)> &sample,
                                   const std::function<std::string(int)> &header = nullptr,
                                   const std::function<std::string(int)> &annotations = nullptr)
{
  const int h = edfopen_file_writeonly(path.c_str(), EDFLIB_FILETYPE_EDFPLUS, n);
  if (h < 0) return "edfopen_file_writeonly: " + std::to_string(h);
  for (int c = 0; c < n; ++c) {
    edf_set_samplefrequency(h, c, channels[c].rate);
    edf_set_physical_minimum(h, c, channels[c].pmin);
    edf_set_physical_maximum(h, c, channels[c].pmax);
    edf_set_digital_minimum(h, c, channels[c].dmin);
    edf_set_digital_maximum(h, c, channels[c].dmax);
    edf_set_label(h, c, channels[c].label);
    edf_set_physical_dimension(h, c, channels[c].dimension);
  }
  std::string failed = header ? header(h) : "";
  for (int s = 0; s < seconds && failed.empty(); ++s)
    for (int c = 0; c < n && failed.empty(); ++c) {
      std::vector<short> buf(channels[c].rate);
      for (int k = 0; k < channels[c].rate; ++k) buf[k] = sample(c, s * channels[c].rate + k);
      if (edfwrite_digital_short_samples(h, buf.data()) != 0) failed = "edfwrite_digital_short_samples";
    }
  if (failed.empty() && annotations) failed = annotations(h);
  if (edfclose_file(h) != 0 && failed.empty()) failed = "edfclose_file";
  return failed;
}

}  // namespace edftest

#endif
