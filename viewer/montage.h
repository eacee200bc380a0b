#ifndef SORVANE_VIEWER_MONTAGE_H
#define SORVANE_VIEWER_MONTAGE_H

// Montages: the traces a reader derives from the recording's signals.  A
// derivation is one signal alone, a signal minus another (bipolar), or a
// signal minus the average of a chosen set of signals (average reference),
// times a gain.  Only signals of the same samples per data record and the
// same physical dimension combine.
//
// The montage file is plain ASCII text, one derivation a line:
//
//     Sorvane montage 1
//     # Blank lines and lines starting with '#' are ignored.
//     "Fp1-F3" = "EEG Fp1" - "EEG F3"
//     "Cz-Avg" = "EEG Cz" - average("EEG Fp1" "EEG Fp2" "EEG Cz")
//     "ECG" = "ECG" * -0.5
//
// - The first line is exactly "Sorvane montage 1".
// - Each derivation line holds its label, "=", the signal's label, then
//   optionally "-" and either the reference signal's label or
//   "average(" with one or more labels and ")", then optionally "*" and
//   the gain.  Blanks and tabs may stand between the parts.
// - Labels stand in double quotes.  Inside them \" is a quote, \\ a
//   backslash and \xHH (two hexadecimal digits) the byte HH; every byte
//   outside the printable ASCII range is written that way, so a label may
//   hold any byte and the file stays plain text.  Signals are named by
//   their labels as the recording gives them, trailing blanks removed.
// - The gain is a decimal number with '.' ("2", "-0.5", "1e-3"); without
//   one the gain is 1.  An empty trace label gets the default label.
// - Lines end with LF or CR LF.
//
// Reading refuses, with the line and the reason, a file that is not such a
// montage, a label the recording does not have or has more than once, and
// any derivation the recording cannot make.  A file is read whole only up
// to montagefilelimit bytes, with at most montagederivationlimit lines of
// derivations.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class EDFfilehandler;
class QString;

namespace montage {

constexpr std::size_t montagefilelimit = 4 << 20;
constexpr std::size_t montagederivationlimit = 4096;

// What derivations need to know of a graph signal.
struct SignalInfo {
  std::string label;      // as the file handler gives it, trailing blanks removed
  std::string dimension;  // physical dimension, trailing blanks removed
  int samplesperrecord = 0;
  float physmin = 0, physmax = 0;
  int digmin = 0, digmax = 0;
};

// The graph signals of the recording open in `handler`.
std::vector<SignalInfo> readsignals(EDFfilehandler &handler);

// A signal's digital samples as physical values, in double:
// pmin + (d - dmin) * (pmax - pmin) / (dmax - dmin), with the quotient of
// the ranges taken once.  A signal whose digital minimum equals its maximum
// has no scale: every sample reads as its physical minimum.
class PhysicalScale {
public:
  explicit PhysicalScale(const SignalInfo &signal);
  // Integers convert to double exactly and so does their difference: the
  // same value as in integer arithmetic, and a loop of them vectorises.
  double value(int digital) const { return physmin + (static_cast<double>(digital) - digmin) * step; }

private:
  double physmin;
  double digmin;
  double step;
};

enum class Reference {
  none,     // the signal alone
  signal,   // minus one other signal
  average,  // minus the average of a set of signals
};

struct Derivation {
  std::string label;         // the trace's label
  int signal = -1;           // index of the signal the trace is made from
  Reference reference = Reference::none;
  int refsignal = -1;        // Reference::signal: the signal subtracted
  std::vector<int> average;  // Reference::average: the signals averaged
  double gain = 1;

  bool operator==(const Derivation &o) const;
  bool operator!=(const Derivation &o) const { return !(*this == o); }
};

// The derivations in the order they are drawn.
using Montage = std::vector<Derivation>;

// Why `d` cannot be made from `sigs`, in one English sentence; empty
// when it can.  Refused: an index that names no graph signal, an empty
// average set or one that lists a signal twice, signals of different
// samples per data record or physical dimensions, and a gain that is 0 or
// not finite.
std::string checkderivation(const Derivation &d, const std::vector<SignalInfo> &sigs);

// Derivations built from signal indices; empty with the reason in *message
// when checkderivation refuses them.  A label left empty becomes the
// default label: the signal's own label, "A-B" for a bipolar derivation
// ("EEG Fp1-F3" when both labels begin with the same word, here "EEG"),
// and "A-Avg" for an average reference.
std::optional<Derivation> single(const std::vector<SignalInfo> &sigs, int signal, double gain = 1,
                                 const std::string &label = "", std::string *message = nullptr);
std::optional<Derivation> bipolar(const std::vector<SignalInfo> &sigs, int signal, int reference,
                                  double gain = 1, const std::string &label = "",
                                  std::string *message = nullptr);
std::optional<Derivation> averagereference(const std::vector<SignalInfo> &sigs, int signal,
                                           const std::vector<int> &set, double gain = 1,
                                           const std::string &label = "",
                                           std::string *message = nullptr);
std::string defaultlabel(const Derivation &d, const std::vector<SignalInfo> &sigs);

// The montage that shows every signal alone, as the plot does without one.
Montage plainmontage(const std::vector<SignalInfo> &sigs);

// What a derived trace inherits from its first signal: its physical range,
// drawn unless a scale is set, its dimension and its samples per record.
// `d` must have passed checkderivation.
struct TraceRange {
  double physmin, physmax;
};
TraceRange drawrange(const Derivation &d, const std::vector<SignalInfo> &sigs);
const std::string &dimension(const Derivation &d, const std::vector<SignalInfo> &sigs);
int samplesperrecord(const Derivation &d, const std::vector<SignalInfo> &sigs);

// A label in the file's quoting, also used to name labels in messages.
std::string quotelabel(const std::string &label);

// The montage file's text for `m`; empty with the reason in *message when
// a derivation names a signal whose label the recording holds more than
// once, which a file could not tell apart.
std::optional<std::string> formatmontage(const Montage &m, const std::vector<SignalInfo> &sigs,
                                         std::string *message);
// The montage a file's text describes for `sigs`, or empty with the
// reason (and the line) in *message.
std::optional<Montage> parsemontage(const std::string &text, const std::vector<SignalInfo> &sigs,
                                    std::string *message);
// Writes and reads montage files; a failure gives the reason.  Saving
// replaces a file only once the whole new text is written.
bool savemontage(const QString &path, const Montage &m, const std::vector<SignalInfo> &sigs,
                 std::string *message);
std::optional<Montage> loadmontage(const QString &path, const std::vector<SignalInfo> &sigs,
                                   std::string *message);

// The physical values of some signals over one stretch of sample indices,
// read through the file handler in file order: for each data record, the
// samples of every signal in it, so that the sample cache is filled once a
// record.  Averages of signal sets are computed once a stretch.
class SampleBlock {
public:
  SampleBlock(EDFfilehandler &handler, const std::vector<SignalInfo> &sigs);

  // Reads samples first .. first + count - 1 of every signal in `wanted`
  // (indices of graph signals), replacing what the block held.  Samples
  // outside the file read as the physical value of digital 0, as getdata
  // gives them.  Stops before the first sample a signal could not be given
  // (a failed read, a file changed on disk): returns, as count() does, how
  // many samples the block holds.
  std::size_t read(const std::vector<int> &wanted, std::int64_t first, std::size_t count);
  std::int64_t first() const { return begin; }
  std::size_t count() const { return length; }
  // The values of a signal read last; it must have been wanted.
  const double *values(int signal) const;
  // The average of the signals in `set`, all read last, sample by sample.
  const double *average(const std::vector<int> &set);

  // The derivation's values over the block: gain * (signal - reference),
  // into out[0 .. count()).  Every signal it names must have been read.
  void derive(const Derivation &d, double *out);

private:
  EDFfilehandler &handler;
  std::vector<PhysicalScale> scales;
  std::vector<int> spr;
  std::vector<std::vector<double>> data;  // per graph signal, empty when not read
  std::vector<bool> present;
  std::map<std::vector<int>, std::vector<double>> averages;
  std::vector<int> digital;
  std::int64_t begin = 0;
  std::size_t length = 0;
};

// The signals a derivation reads.
std::vector<int> signalsof(const Derivation &d);

}  // namespace montage

#endif
