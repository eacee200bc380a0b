/*
 * Turns header texts and sample values into the bytes of an EDF or BDF file. records() appends to
 * `data`, header() builds the header from the fields as they stand when it is called, and bytes()
 * joins the two for write(). Signal headers and samplewidth, which makebdf() sets, must be in
 * place before records(), since it reads them to lay out each record. A field changed later alters
 * the header alone and leaves the data bytes as they were.
 */
#include "tests/support/edfbuilder.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace edftest {

std::string field(const std::string &s, std::size_t width)
{
  std::string out = s.substr(0, width);
  out.resize(width, ' ');
  return out;
}

SignalHeader annotationsignal(int spr)
{
  SignalHeader h;
  h.label = "EDF Annotations";
  h.transducer = "";
  h.dimension = "";
  h.physmin = "-1";
  h.physmax = "1";
  h.digmin = "-32768";
  h.digmax = "32767";
  h.prefilter = "";
  h.spr = std::to_string(spr);
  return h;
}

SignalHeader bdfannotationsignal(int spr)
{
  SignalHeader h = annotationsignal(spr);
  h.label = "BDF Annotations";
  h.digmin = "-8388608";
  h.digmax = "8388607";
  return h;
}

void EdfFile::makebdf(const std::string &reservedtext)
{
  // The literal is split because a hex escape runs on over hex digits, and the B of the name is
  // one.
  version = std::string("\xff") + "BIOSEMI";
  reserved = reservedtext;
  samplewidth = 3;
}

std::string EdfFile::header() const
{
  const std::size_t n = signalheaders.size();
  std::string h;
  h += field(version, 8);
  h += field(patient, 80);
  h += field(recording, 80);
  h += field(startdate, 8);
  h += field(starttime, 8);
  h += field(headersize.empty() ? std::to_string(256 * (n + 1)) : headersize, 8);
  h += field(reserved, 44);
  h += field(numrecords.empty() ? std::to_string(recordsadded) : numrecords, 8);
  h += field(duration, 8);
  h += field(ns.empty() ? std::to_string(n) : ns, 4);
  // The header holds one field for all signals before the next field, so each pass writes one
  // column: every label, then every transducer. The widths add up to 256 bytes a signal.
  auto each = [&](auto get, std::size_t width) {
    for (const SignalHeader &s : signalheaders) h += field(get(s), width);
  };
  each([](const SignalHeader &s) { return s.label; }, 16);
  each([](const SignalHeader &s) { return s.transducer; }, 80);
  each([](const SignalHeader &s) { return s.dimension; }, 8);
  each([](const SignalHeader &s) { return s.physmin; }, 8);
  each([](const SignalHeader &s) { return s.physmax; }, 8);
  each([](const SignalHeader &s) { return s.digmin; }, 8);
  each([](const SignalHeader &s) { return s.digmax; }, 8);
  each([](const SignalHeader &s) { return s.prefilter; }, 80);
  each([](const SignalHeader &s) { return s.spr; }, 8);
  each([](const SignalHeader &s) { return s.reserved; }, 32);
  return h;
}

void EdfFile::write(const std::string &path) const
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string b = bytes();
  out.write(b.data(), static_cast<std::streamsize>(b.size()));
  if (!out) throw std::runtime_error("cannot write fixture " + path);
}

int EdfFile::spr(int signal) const
{
  return std::stoi(signalheaders.at(signal).spr);
}

void EdfFile::records(int count, const std::function<std::int32_t(int, std::int64_t)> &sample,
                      const std::function<std::string(int)> &annotation)
{
  const int n = static_cast<int>(signalheaders.size());
  // Numbering goes on from earlier calls. With spr 4, record 2 asks for samples 8 to 11.
  for (int r = recordsadded; r < recordsadded + count; ++r) {
    for (int i = 0; i < n; ++i) {
      const int s = spr(i);
      const std::string &label = signalheaders[i].label;
      if (i == n - 1 && annotation && (label == "EDF Annotations" || label == "BDF Annotations")) {
        std::string area = annotation(r);
        // 30 samples of 2 bytes make an area of 60. Text that fills it exactly gets no zero byte.
        area.resize(static_cast<std::size_t>(samplewidth) * static_cast<std::size_t>(s), '\0');
        data += area;
        continue;
      }
      for (int p = 0; p < s; ++p) {
        const std::int32_t v = sample ? sample(i, static_cast<std::int64_t>(r) * s + p) : 0;
        data += samplewidth == 3 ? sample24(v) : sample16(static_cast<std::int16_t>(v));
      }
    }
  }
  recordsadded += count;
}

std::string tal(const std::string &onset, const std::vector<std::string> &texts,
                const std::string &duration)
{
  std::string t = onset;
  if (!duration.empty()) t += '\x15' + duration;
  // An empty text still adds its 0x14, so timekeeping("+0") gives +0, 0x14, 0x14 and the zero.
  for (const std::string &x : texts) t += '\x14' + x;
  t += '\x14';
  t += '\0';
  return t;
}

std::string timekeeping(const std::string &onset)
{
  return tal(onset, {""});
}

std::string sample16(std::int16_t v)
{
  // Shifting the unsigned value keeps the sign out: -2 becomes 0xFFFE and is written FE FF.
  const auto u = static_cast<std::uint16_t>(v);
  std::string s;
  s += static_cast<char>(u & 0xFF);
  s += static_cast<char>(u >> 8);
  return s;
}

std::string sample24(std::int32_t v)
{
  const auto u = static_cast<std::uint32_t>(v);
  std::string s;
  s += static_cast<char>(u & 0xFF);
  s += static_cast<char>((u >> 8) & 0xFF);
  s += static_cast<char>((u >> 16) & 0xFF);
  return s;
}

std::string readfile(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  // A file that can't be opened gives an empty string, not an error.
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace edftest
