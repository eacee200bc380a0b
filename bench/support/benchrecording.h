#ifndef SORVANE_BENCH_SUPPORT_BENCHRECORDING_H
#define SORVANE_BENCH_SUPPORT_BENCHRECORDING_H

#include <cstdint>
#include <string>

namespace benchsupport {

// The benchmarks' standard recording: `seconds` one-second data records of
// `channels` signals at `rate` Hz (default: one hour, 32 signals, 256 Hz,
// about 59 MB), EEG-like samples, written byte by byte without the
// product's writer.  Made once per path; an existing file of the right
// size is reused.
std::string makerecording(const std::string &path, int seconds = 3600, int channels = 32,
                          int rate = 256);

// The same recording as EDF+C with an annotation signal after the
// channels: every record's time-keeping TAL, and `annotations` annotations
// ("Event k") spread evenly over the recording, every tenth with a
// duration.
std::string makeannotatedrecording(const std::string &path, int annotations, int seconds = 3600,
                                   int channels = 32, int rate = 256);

// The digital sample that makerecording() stores as sample k of `signal`.
std::int16_t samplevalue(int signal, std::int64_t k);

// The same recording as BDF (3-byte samples, 24-bit ranges), its samples
// bdfsamplevalue(): about 88 MB for the default hour.
std::string makebdfrecording(const std::string &path, int seconds = 3600, int channels = 32,
                             int rate = 256);
std::int32_t bdfsamplevalue(int signal, std::int64_t k);

// A scratch folder for benchmark files (SORVANE_BENCH_DIR, else /tmp).
std::string benchdir();

}  // namespace benchsupport

#endif
