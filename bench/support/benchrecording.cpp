/*
 * Builds synthetic EDF and BDF recordings on disk from a formula, so that repeated runs read the
 * same samples. The make functions choose sample width, value function and annotation count and
 * leave the rest to writerecording. It composes the header first, derives the expected file size
 * from it, and writes the records only when no file of that size exists. Contents are not
 * compared, so files made earlier must be deleted after a change to the formula.
 */
#include "bench/support/benchrecording.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "tests/support/edfbuilder.h"

namespace benchsupport {

std::int16_t samplevalue(int signal, std::int64_t k)
{
  // A 10 Hz rhythm with a slow drift and a little deterministic noise.
  const double t = static_cast<double>(k) / 256.0;
  // The terms add up to at most 8000 + 3000 + 1000 = 12000 either way, so the rounded value fits
  // 16 bits.
  const double v = 8000 * std::sin(2 * M_PI * 10 * t + signal)
                   + 3000 * std::sin(2 * M_PI * 0.3 * t)
                   + static_cast<double>((k * 2654435761u + signal * 40503u) % 2001) - 1000;
  return static_cast<std::int16_t>(std::lround(v));
}

std::string benchdir()
{
  const char *d = std::getenv("SORVANE_BENCH_DIR");
  return d && *d ? d : "/tmp";
}

namespace {

// Writes the recording with `width`-byte samples given by `value`, unless a
// file of the right size is there already.
std::string writerecording(const std::string &path, int seconds, int channels, int rate,
                           int width, std::int32_t (*value)(int, std::int64_t), int annotations = -1)
{
  // With annotations, an EDF+ annotation signal after the channels: each
  // record's time-keeping TAL and the annotations that begin in it, "Event
  // k" at k x seconds / annotations, every tenth lasting 2 s.
  const int perrecord = annotations > 0 ? (annotations + seconds - 1) / seconds + 1 : 0;
  // At two bytes a sample, 32 bytes for the time-keeping TAL and 40 for each annotation. 100000
  // annotations in 3600 s give 28 + 1 spare = 29 a record, hence 596 samples.
  const int annotspr = annotations >= 0 ? 16 + 20 * perrecord : 0;
  auto area = [&](int r) {
    std::string a = edftest::timekeeping("+" + std::to_string(r));
    // Rounded up to the first k that begins in record r: with 100000 in 3600 s, record 1 starts at
    // k = 28 and ends with 55, as 56 x 3600 exceeds 200000.
    const std::int64_t first = (static_cast<std::int64_t>(r) * annotations + seconds - 1) / seconds;
    for (std::int64_t k = first; annotations > 0 && k * seconds < static_cast<std::int64_t>(r + 1) * annotations; ++k) {
      char onset[32];
      std::snprintf(onset, sizeof onset, "%+.6f", static_cast<double>(k) * seconds / annotations);
      a += edftest::tal(onset, {"Event " + std::to_string(k)}, k % 10 == 0 ? "2" : "");
    }
    // Zero padding gives each record the same length, on which the size computed below relies.
    a.resize(2 * static_cast<std::size_t>(annotspr), '\0');
    return a;
  };
  edftest::EdfFile f;
  f.patient = "Bench patient";
  f.recording = "Bench recording";
  f.numrecords = std::to_string(seconds);
  if (width == 3) f.makebdf();
  for (int i = 0; i < channels; ++i) {
    edftest::SignalHeader s;
    s.label = "EEG " + std::to_string(i + 1);
    s.spr = std::to_string(rate);
    if (width == 3) {
      s.digmin = "-8388608";
      s.digmax = "8388607";
    }
    f.signalheaders.push_back(s);
  }
  if (annotations >= 0) {
    f.reserved = "EDF+C";
    f.signalheaders.push_back(edftest::annotationsignal(annotspr));
  }
  const std::string header = f.header();
  // Annotation samples count two bytes whatever the width, so annotations go only with 2-byte
  // recordings.
  const std::uintmax_t size =
      header.size() + static_cast<std::uintmax_t>(width) * seconds * channels * rate
      + static_cast<std::uintmax_t>(2) * annotspr * seconds;
  std::error_code ec;
  if (std::filesystem::file_size(path, ec) == size && !ec) return path;

  FILE *out = std::fopen(path.c_str(), "wb");
  if (!out) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fwrite(header.data(), 1, header.size(), out);
  std::vector<unsigned char> record(static_cast<std::size_t>(width) * channels * rate);
  for (int r = 0; r < seconds; ++r) {
    std::size_t b = 0;
    for (int s = 0; s < channels; ++s)
      for (int p = 0; p < rate; ++p) {
        // Unsigned, so that the shifts yield the two's-complement bytes, lowest first: -2 at width
        // 2 becomes FE FF.
        const auto v = static_cast<std::uint32_t>(value(s, static_cast<std::int64_t>(r) * rate + p));
        for (int i = 0; i < width; ++i) record[b++] = static_cast<unsigned char>(v >> (8 * i));
      }
    std::fwrite(record.data(), 1, record.size(), out);
    if (annotations >= 0) {
      const std::string a = area(r);
      std::fwrite(a.data(), 1, a.size(), out);
    }
  }
  std::fclose(out);
  return path;
}

// Widens the result to 32 bits, because a pointer to samplevalue itself would not match the value
// parameter.
std::int32_t edfvalue(int signal, std::int64_t k)
{
  return samplevalue(signal, k);
}

}  // namespace

// The upper two bytes equal the EDF sample: 100 with low byte 7 gives 25607.
std::int32_t bdfsamplevalue(int signal, std::int64_t k)
{
  // The EDF recording's samples at 24-bit scale, with low bits of their own.
  return samplevalue(signal, k) * 256 + static_cast<std::int32_t>((k * 40503u + signal) % 256);
}

std::string makerecording(const std::string &path, int seconds, int channels, int rate)
{
  return writerecording(path, seconds, channels, rate, 2, edfvalue);
}

std::string makeannotatedrecording(const std::string &path, int annotations, int seconds, int channels,
                                   int rate)
{
  return writerecording(path, seconds, channels, rate, 2, edfvalue, annotations);
}

std::string makebdfrecording(const std::string &path, int seconds, int channels, int rate)
{
  return writerecording(path, seconds, channels, rate, 3, bdfsamplevalue);
}

}  // namespace benchsupport
