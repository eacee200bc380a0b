/*
 * Supplies the interoperability tests with known recordings and moves them through EDFlib in both
 * directions. A Recording describes channels and annotations, sample() derives the digital values
 * from it, and writewithedflib() stores them in a file. EdflibFile opens such a file for reading
 * and owns the handle, and edflibphysical() returns its samples in physical units. split() cuts
 * exported text apart for comparison.
 */
#include "tests/interop/edflibsupport.h"

namespace interop {

const Recording &edfplusrecording()
{
  // Onsets and durations are in EDFlib's units of 100 microseconds: 25000 is 2.5 seconds, and
  // 480001 is 48.0001. The third text carries a two-byte and a three-byte UTF-8 character.
  static const Recording r{
      "EdfPlus",
      EDFLIB_FILETYPE_EDFPLUS,
      {{"EEG Fpz-Cz", 256, -200, 200, -32768, 32767, "uV"},
       {"ECG", 100, -5.5, 5.5, -2048, 2047, "mV"},
       {"Resp", 7, 0, 1000, 0, 1000, "mL"}},
      {{0, -1, "Start"},
       {25000, 30000, "Eyes closed"},
       {123456, -1, "Schlaf \xc3\xbc \xe2\x82\xac"},
       {480001, 5000, "Arousal"}},
      60};
  return r;
}

const Recording &bdfplusrecording()
{
  static const Recording r{
      "BdfPlus",
      EDFLIB_FILETYPE_BDFPLUS,
      {{"EEG Cz", 512, -262144, 262143, -8388608, 8388607, "uV"},
       {"Galvanic", 64, -3000.5, 12000.25, -500000, 2000000, "nS"},
       {"Temp", 3, -40, -10, -8388608, -100000, "degC"}},
      {{0, -1, "Start"},
       {15000, 20000, "Eyes closed"},
       {123456, -1, "Schlaf \xc3\xbc \xe2\x82\xac"},
       {290001, 5000, "Arousal"}},
      30};
  return r;
}

int sample(const Recording &r, int c, long long k)
{
  const Channel &ch = r.channels[static_cast<std::size_t>(c)];
  // The remainder below lies in 0 to span - 1, so the result stays within dmin to dmax as long as
  // k is not negative. For ECG in the EDF+ recording, c = 1 and k = 2 give 120567 % 4096 = 1783,
  // so -265.
  const long long span = static_cast<long long>(ch.dmax) - ch.dmin + 1;
  // The range's ends first, then values spread over it.
  if (k == 0) return ch.dmin;
  if (k == 1) return ch.dmax;
  return static_cast<int>(ch.dmin + (k * 7919LL + c * 104729LL) % span);
}

// Returns an empty string on success, or a text naming the EDFlib call that failed.
std::string writewithedflib(const Recording &r, const std::string &path)
{
  const int n = static_cast<int>(r.channels.size());
  const int h = edfopen_file_writeonly(path.c_str(), r.filetype, n);
  if (h < 0) return "edfopen_file_writeonly: " + std::to_string(h);
  // EDFlib takes signal settings only before the first samples are written.
  for (int c = 0; c < n; ++c) {
    const Channel &ch = r.channels[static_cast<std::size_t>(c)];
    edf_set_samplefrequency(h, c, ch.rate);
    edf_set_physical_minimum(h, c, ch.pmin);
    edf_set_physical_maximum(h, c, ch.pmax);
    edf_set_digital_minimum(h, c, ch.dmin);
    edf_set_digital_maximum(h, c, ch.dmax);
    edf_set_label(h, c, ch.label);
    edf_set_physical_dimension(h, c, ch.dimension);
    edf_set_transducer(h, c, "AgAgCl");
    edf_set_prefilter(h, c, "HP:0.1Hz");
  }
  edf_set_patientname(h, "Jane Doe");
  edf_set_startdatetime(h, 2021, 3, 4, 5, 6, 7);
  for (int s = 0; s < r.seconds; ++s)
    for (int c = 0; c < n; ++c) {
      // One write call takes one second of one signal, and EDFlib expects the signals in order
      // within each second.
      const int rate = r.channels[static_cast<std::size_t>(c)].rate;
      std::vector<int> buf(static_cast<std::size_t>(rate));
      for (int k = 0; k < rate; ++k) buf[static_cast<std::size_t>(k)] = sample(r, c, static_cast<long long>(s) * rate + k);
      if (edfwrite_digital_samples(h, buf.data()) != 0) return "edfwrite_digital_samples";
    }
  for (const Annotation &a : r.annotations)
    if (edfwrite_annotation_utf8(h, a.onset, a.duration, a.text) != 0) return "edfwrite_annotation_utf8";
  return edfclose_file(h) == 0 ? "" : "edfclose_file";
}

EdflibFile::EdflibFile(const std::string &path)
{
  result = edfopen_file_readonly(path.c_str(), &hdr, EDFLIB_READ_ALL_ANNOTATIONS);
}

EdflibFile::~EdflibFile()
{
  // The handle is valid only after a successful open.
  if (result == 0) edfclose_file(hdr.handle);
}

std::vector<std::vector<double>> edflibphysical(EdflibFile &f)
{
  std::vector<std::vector<double>> values;
  for (int c = 0; c < f.hdr.edfsignals; ++c) {
    std::vector<double> v(static_cast<std::size_t>(f.hdr.signalparam[c].smp_in_file));
    edfseek(f.hdr.handle, c, 0, EDFSEEK_SET);
    edfread_physical_samples(f.hdr.handle, c, static_cast<int>(v.size()), v.data());
    values.push_back(v);
  }
  return values;
}

std::vector<std::string> split(const std::string &text, char sep)
{
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(sep, start)) != std::string::npos; start = at + 1)
    out.push_back(text.substr(start, at - start));
  // A newline ends a line, so "a\n" gives one line; a semicolon separates fields, so "a;" gives
  // "a" and an empty field, which keeps the field count right when the last signals have run out.
  if (sep != '\n' || start < text.size()) out.push_back(text.substr(start));
  return out;
}

}  // namespace interop
