#ifndef SORVANE_TESTS_SUPPORT_EDFBUILDER_H
#define SORVANE_TESTS_SUPPORT_EDFBUILDER_H

// Builds EDF and BDF files byte by byte for tests, independent of the
// product's own writer: "a valid file, plus one change".  Every header
// field is held as the text that goes into the file, so a test can put
// anything there.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace edftest {

struct SignalHeader {
  std::string label = "EEG Fp1";
  std::string transducer = "AgAgCl electrode";
  std::string dimension = "uV";
  std::string physmin = "-500";
  std::string physmax = "500";
  std::string digmin = "-32768";
  std::string digmax = "32767";
  std::string prefilter = "HP:0.1Hz LP:75Hz";
  std::string spr = "256";
  std::string reserved = "";
};

// The annotation signal's header with `spr` samples per record.
SignalHeader annotationsignal(int spr);
// The same for BDF+: "BDF Annotations", the 24-bit digital range.
SignalHeader bdfannotationsignal(int spr);

struct EdfFile {
  std::string version = "0";
  std::string patient = "X";
  std::string recording = "Y";
  std::string startdate = "01.02.03";
  std::string starttime = "04.05.06";
  std::string headersize;  // empty: 256 * (ns + 1)
  std::string reserved;
  std::string numrecords;  // empty: the number of records in `data` (see records())
  std::string duration = "1";
  std::string ns;          // empty: signalheaders.size()
  std::vector<SignalHeader> signalheaders;  // not "signals": a Qt keyword
  std::string data;        // the bytes after the header, as they stand in the file
  int samplewidth = 2;     // bytes per sample that records() writes: 2 EDF, 3 BDF

  // Makes this a BDF file: the version 0xFF "BIOSEMI", "24BIT" in the
  // reserved field (`reserved`, for BDF+ "BDF+C"), 3-byte samples.
  void makebdf(const std::string &reserved = "24BIT");

  // The whole header record, 256 * (ns + 1) bytes for the listed signals.
  std::string header() const;
  std::string bytes() const { return header() + data; }
  // Writes bytes() to `path`.
  void write(const std::string &path) const;

  // Appends `count` data records.  sample(signal, k) gives sample k of the
  // signal counted over the whole file; annotation(record) the annotation
  // area's bytes (cut or zero-filled to samplewidth * spr) for an "EDF
  // Annotations" or "BDF Annotations" last signal.
  void records(int count, const std::function<std::int32_t(int, std::int64_t)> &sample,
               const std::function<std::string(int)> &annotation = nullptr);
  int spr(int signal) const;
  int recordsadded = 0;
};

// Field text: s cut or blank-filled to width.
std::string field(const std::string &s, std::size_t width);
// A TAL: onset text ("+12.5"), optional duration, texts; ends with its zero.
std::string tal(const std::string &onset, const std::vector<std::string> &texts,
                const std::string &duration = "");
// The time-keeping TAL of a record starting at `onset` ("+0" ...).
std::string timekeeping(const std::string &onset);
// Little-endian bytes of a sample.
std::string sample16(std::int16_t v);
// Little-endian two's-complement bytes of a 24-bit sample (v's low 24 bits).
std::string sample24(std::int32_t v);
// Reads a whole file.
std::string readfile(const std::string &path);

}  // namespace edftest

#endif
