/*
 * Turns signals of a recording into traces: a gain times one signal, or times its difference from
 * another signal or an average. Derivations hold indices into the list from readsignals, and come
 * from single, bipolar and averagereference or from a montage file, both ways through
 * checkderivation. Files name signals by label, so parsing ties them to the recording at hand. For
 * samples, SampleBlock::read() must come first; derive() then combines what it loaded, with
 * averages cached until the next read().
 */
#include "viewer/montage.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "edf/edffilehandler.h"
#include "viewer/vectorclones.h"

namespace montage {

namespace {

const char header[] = "Sorvane montage 1";

bool validindex(int i, const std::vector<SignalInfo> &sigs)
{
  return i >= 0 && static_cast<std::size_t>(i) < sigs.size();
}

// Floor division for sample indices, which may be negative.
std::int64_t floordiv(std::int64_t a, std::int64_t b)
{
  const std::int64_t q = a / b;
  // Division rounds towards zero, so with a remainder and operands of unlike sign the quotient is
  // one too high: -1 / 200 gives 0, the floor is -1.
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The loops over every sample a block holds.
SORVANE_VECTOR_CLONES void scaleall(const PhysicalScale scale, const int *__restrict in, double *__restrict out,
                                    std::int64_t n)
{
  for (std::int64_t k = 0; k < n; ++k) out[k] = scale.value(in[k]);
}

SORVANE_VECTOR_CLONES void scaled(double gain, const double *__restrict s, double *__restrict out, std::size_t n)
{
  for (std::size_t i = 0; i < n; ++i) out[i] = gain * s[i];
}

SORVANE_VECTOR_CLONES void scaleddifference(double gain, const double *__restrict s, const double *__restrict r,
                                            double *__restrict out, std::size_t n)
{
  for (std::size_t i = 0; i < n; ++i) out[i] = gain * (s[i] - r[i]);
}

std::string gaintext(double gain)
{
  // to_chars writes the shortest text that reads back as the same double, with '.' in every
  // locale. That is at most 24 characters, so it fits.
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, gain);
  return std::string(buf, r.ptr);
}

// Reads the parts of one derivation line.
class LineParser {
public:
  // Keeps a reference to the line, which must outlive the parser.
  explicit LineParser(const std::string &line) : s(line) {}

  void blanks()
  {
    while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) ++p;
  }
  bool atend()
  {
    blanks();
    return p == s.size();
  }
  // On a mismatch only blanks are consumed, so the caller can test for something else at the same
  // place, as parsemontage does with '#', '-' and '*'.
  bool symbol(char c)
  {
    blanks();
    if (p < s.size() && s[p] == c) {
      ++p;
      return true;
    }
    return false;
  }
  bool word(const std::string &w)
  {
    blanks();
    if (s.compare(p, w.size(), w) != 0) return false;
    p += w.size();
    return true;
  }
  // A quoted label; false with the reason in `error`.
  bool label(std::string &out, std::string &error)
  {
    blanks();
    if (p >= s.size() || s[p] != '"') {
      error = "a label in double quotes was expected";
      return false;
    }
    out.clear();
    for (++p; p < s.size(); ++p) {
      const char c = s[p];
      if (c == '"') {
        ++p;
        return true;
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      if (++p >= s.size()) break;
      if (s[p] == '"' || s[p] == '\\') {
        out += s[p];
      } else if (s[p] == 'x' && p + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[p + 1]))
                 && std::isxdigit(static_cast<unsigned char>(s[p + 2]))) {
        // Both digits were checked above, so stoi cannot throw and gives 0 to 255: \xB5 becomes
        // the single byte 0xB5.
        out += static_cast<char>(std::stoi(s.substr(p + 1, 2), nullptr, 16));
        p += 2;
      } else {
        error = "a backslash in a label must be followed by \", \\ or x and two hexadecimal digits";
        return false;
      }
    }
    error = "a label's closing quote is missing";
    return false;
  }
  bool number(double &out)
  {
    blanks();
    // from_chars takes a minus sign but no plus, so a plus is stepped over first.
    if (p < s.size() && s[p] == '+') ++p;
    const char *begin = s.data() + p, *end = s.data() + s.size();
    const auto r = std::from_chars(begin, end, out);
    if (r.ec != std::errc() || r.ptr == begin) return false;
    p += static_cast<std::size_t>(r.ptr - begin);
    return true;
  }

private:
  const std::string &s;
  std::size_t p = 0;
};

// Labels to signal indices; a label the recording holds twice maps to -2.
std::map<std::string, int> labelindex(const std::vector<SignalInfo> &sigs)
{
  std::map<std::string, int> index;
  for (std::size_t i = 0; i < sigs.size(); ++i) {
    const auto [it, added] = index.emplace(sigs[i].label, static_cast<int>(i));
    if (!added) it->second = -2;
  }
  return index;
}

}  // namespace

std::vector<SignalInfo> readsignals(EDFfilehandler &handler)
{
  std::vector<SignalInfo> sigs;
  const int n = handler.numofgraphsingals();
  for (int i = 0; i < n; ++i) {
    char label[17] = {}, dimension[9] = {};
    SignalInfo s;
    handler.getsignaldata(i, label, nullptr, dimension, &s.physmin, &s.physmax, &s.digmin, &s.digmax,
                          nullptr, &s.samplesperrecord);
    s.label = label;
    s.dimension = dimension;
    sigs.push_back(s);
  }
  return sigs;
}

// The step is the physical size of one digital unit: -100 to 100 over -2048 to 2047 gives 200 /
// 4095, about 0.0488. The digital span is taken in 64 bits because it can exceed an int, and equal
// digital limits give step 0 instead of a division by zero.
PhysicalScale::PhysicalScale(const SignalInfo &s)
  : physmin(s.physmin),
    digmin(s.digmin),
    step(s.digmax == s.digmin
             ? 0.0
             : (static_cast<double>(s.physmax) - static_cast<double>(s.physmin))
                   / static_cast<double>(static_cast<std::int64_t>(s.digmax) - s.digmin))
{
}

// Fields the kind of reference does not use are ignored, so a leftover refsignal does not make two
// derivations differ. Averages compare in order: {1, 2} and {2, 1} are unequal.
bool Derivation::operator==(const Derivation &o) const
{
  return label == o.label && signal == o.signal && reference == o.reference
         && (reference != Reference::signal || refsignal == o.refsignal)
         && (reference != Reference::average || average == o.average) && gain == o.gain;
}

std::vector<int> signalsof(const Derivation &d)
{
  std::vector<int> s = {d.signal};
  if (d.reference == Reference::signal) s.push_back(d.refsignal);
  if (d.reference == Reference::average) s.insert(s.end(), d.average.begin(), d.average.end());
  return s;
}

// The result is plain ASCII whatever the label's encoding: 0xB5 is written as \xB5, from its
// halves 11 and 5. Line breaks are escaped the same way, which keeps a derivation on one line of
// the file. LineParser::label undoes it.
std::string quotelabel(const std::string &label)
{
  static const char hex[] = "0123456789ABCDEF";
  std::string q = "\"";
  for (const char c : label) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      q += '\\';
      q += c;
    } else if (b < 0x20 || b > 0x7E) {
      q += "\\x";
      q += hex[b >> 4];
      q += hex[b & 15];
    } else {
      q += c;
    }
  }
  return q + '"';
}

// An empty string means the derivation passed. Signals must share their samples a record, because
// derive() pairs them by sample index, and their dimension, because the values are subtracted
// without converting units.
std::string checkderivation(const Derivation &d, const std::vector<SignalInfo> &sigs)
{
  if (!std::isfinite(d.gain) || d.gain == 0) return "The gain must be a finite number other than 0.";
  if (d.reference == Reference::average && d.average.empty())
    return "An average reference needs at least one signal to average.";
  const std::vector<int> named = signalsof(d);
  for (const int i : named)
    if (!validindex(i, sigs))
      return "There is no signal number " + std::to_string(static_cast<std::int64_t>(i) + 1)
             + " in this recording.";
  std::vector<bool> averaged(sigs.size(), false);
  for (const int i : d.average) {
    if (averaged[i]) return "The average lists " + quotelabel(sigs[i].label) + " twice.";
    averaged[i] = true;
  }
  const SignalInfo &first = sigs[d.signal];
  for (const int i : named) {
    const SignalInfo &other = sigs[i];
    const std::string pair = quotelabel(first.label) + " and " + quotelabel(other.label) + " cannot be combined: ";
    if (other.samplesperrecord != first.samplesperrecord)
      return pair + "their sample rates differ (" + std::to_string(first.samplesperrecord) + " and "
             + std::to_string(other.samplesperrecord) + " samples a data record).";
    if (other.dimension != first.dimension)
      return pair + "their physical dimensions differ (" + quotelabel(first.dimension) + " and "
             + quotelabel(other.dimension) + ").";
  }
  return "";
}

std::string defaultlabel(const Derivation &d, const std::vector<SignalInfo> &sigs)
{
  if (!validindex(d.signal, sigs)) return "";
  const std::string &a = sigs[d.signal].label;
  if (d.reference == Reference::average) return a + "-Avg";
  if (d.reference != Reference::signal || !validindex(d.refsignal, sigs)) return a;
  std::string b = sigs[d.refsignal].label;
  // Drops a first word both labels share, with its blank: for "EEG Fp1" and "EEG Cz" blank is 3,
  // so b loses four characters and the result is "EEG Fp1-Cz". b must be longer than that, or
  // nothing would be left of it.
  const std::size_t blank = a.find(' ');
  if (blank != std::string::npos && blank > 0 && b.size() > blank + 1 && b.compare(0, blank + 1, a, 0, blank + 1) == 0)
    b.erase(0, blank + 1);
  return a + "-" + b;
}

namespace {

// Shared by single, bipolar and averagereference: the check comes first, then an empty label gets
// its default. On refusal the reason goes to message, which may be null.
std::optional<Derivation> built(Derivation d, const std::vector<SignalInfo> &sigs, std::string *message)
{
  const std::string why = checkderivation(d, sigs);
  if (!why.empty()) {
    if (message) *message = why;
    return std::nullopt;
  }
  if (d.label.empty()) d.label = defaultlabel(d, sigs);
  return d;
}

}  // namespace

std::optional<Derivation> single(const std::vector<SignalInfo> &sigs, int signal, double gain,
                                 const std::string &label, std::string *message)
{
  return built(Derivation{label, signal, Reference::none, -1, {}, gain}, sigs, message);
}

std::optional<Derivation> bipolar(const std::vector<SignalInfo> &sigs, int signal, int reference,
                                  double gain, const std::string &label, std::string *message)
{
  return built(Derivation{label, signal, Reference::signal, reference, {}, gain}, sigs, message);
}

std::optional<Derivation> averagereference(const std::vector<SignalInfo> &sigs, int signal,
                                           const std::vector<int> &set, double gain,
                                           const std::string &label, std::string *message)
{
  return built(Derivation{label, signal, Reference::average, -1, set, gain}, sigs, message);
}

// Trace i shows signal i. The optional is dereferenced untested: the index is in range, and a lone
// signal is compared with itself only.
Montage plainmontage(const std::vector<SignalInfo> &sigs)
{
  Montage m;
  for (std::size_t i = 0; i < sigs.size(); ++i) m.push_back(*single(sigs, static_cast<int>(i)));
  return m;
}

// The range is that of the trace's own signal, whatever the reference and gain. Like the two
// functions after it, this indexes without a test, so d.signal must be valid for sigs.
TraceRange drawrange(const Derivation &d, const std::vector<SignalInfo> &sigs)
{
  return {sigs[d.signal].physmin, sigs[d.signal].physmax};
}

const std::string &dimension(const Derivation &d, const std::vector<SignalInfo> &sigs)
{
  return sigs[d.signal].dimension;
}

int samplesperrecord(const Derivation &d, const std::vector<SignalInfo> &sigs)
{
  return sigs[d.signal].samplesperrecord;
}

// Writes lines such as "Fp1-Avg" = "Fp1" - average("Fp1" "Fp2") * 2, leaving out a gain of 1. A
// signal whose label occurs twice in the recording is refused, since parsemontage could not find
// it again.
std::optional<std::string> formatmontage(const Montage &m, const std::vector<SignalInfo> &sigs,
                                         std::string *message)
{
  const std::map<std::string, int> index = labelindex(sigs);
  std::string text = std::string(header) + "\n";
  for (const Derivation &d : m) {
    for (const int i : signalsof(d)) {
      if (!validindex(i, sigs)) {
        if (message) *message = "There is no signal number " + std::to_string(static_cast<std::int64_t>(i) + 1) + " in this recording.";
        return std::nullopt;
      }
      if (index.at(sigs[i].label) == -2) {
        if (message)
          *message = "The recording has more than one signal labelled " + quotelabel(sigs[i].label)
                     + ", which a montage file cannot tell apart.";
        return std::nullopt;
      }
    }
    text += quotelabel(d.label) + " = " + quotelabel(sigs[d.signal].label);
    if (d.reference == Reference::signal) text += " - " + quotelabel(sigs[d.refsignal].label);
    if (d.reference == Reference::average) {
      text += " - average(";
      for (std::size_t k = 0; k < d.average.size(); ++k)
        text += (k ? " " : "") + quotelabel(sigs[d.average[k]].label);
      text += ")";
    }
    if (d.gain != 1) text += " * " + gaintext(d.gain);
    text += "\n";
  }
  return text;
}

std::optional<Montage> parsemontage(const std::string &text, const std::vector<SignalInfo> &sigs,
                                    std::string *message)
{
  auto refuse = [message](const std::string &why) -> std::optional<Montage> {
    if (message) *message = why;
    return std::nullopt;
  };
  if (text.size() > montagefilelimit) return refuse("The montage file is larger than 4 MiB.");
  const std::map<std::string, int> index = labelindex(sigs);
  Montage m;
  std::size_t start = 0;
  // The first line is read even from empty text, so that an empty file fails the header test.
  // Without a final newline, start ends at size + 1, which stops the loop too.
  for (std::size_t number = 1; start < text.size() || number == 1; ++number) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (number == 1) {
      if (line != header)
        return refuse(std::string("The file is not a Sorvane montage: its first line is not \"") + header + "\".");
      continue;
    }
    const std::string at = "Line " + std::to_string(number) + " of the montage file: ";
    LineParser p(line);
    if (p.atend() || p.symbol('#')) continue;
    // Tested after blank and comment lines are skipped, so those do not count.
    if (m.size() == montagederivationlimit)
      return refuse("The montage file holds more than " + std::to_string(montagederivationlimit) + " derivations.");

    std::string error;
    // Reads a label and turns it into an index, or sets error; the negative mark of a repeated
    // label gets no further than here.
    auto signal = [&](int &out) {
      std::string label;
      if (!p.label(label, error)) return false;
      const auto it = index.find(label);
      if (it == index.end()) {
        error = "the recording has no signal labelled " + quotelabel(label);
        return false;
      }
      if (it->second < 0) {
        error = "the recording has more than one signal labelled " + quotelabel(label);
        return false;
      }
      out = it->second;
      return true;
    };
    Derivation d;
    if (!p.label(d.label, error)) return refuse(at + error + ".");
    if (!p.symbol('=')) return refuse(at + "\"=\" was expected after the trace's label.");
    if (!signal(d.signal)) return refuse(at + error + ".");
    if (p.symbol('-')) {
      if (p.word("average")) {
        d.reference = Reference::average;
        if (!p.symbol('(')) return refuse(at + "\"(\" was expected after \"average\".");
        while (!p.symbol(')')) {
          // Without this test the end of the line would be reported as a missing label. An empty
          // average() passes the loop and is refused by checkderivation.
          if (p.atend()) return refuse(at + "the average's closing \")\" is missing.");
          int s = -1;
          if (!signal(s)) return refuse(at + error + ".");
          d.average.push_back(s);
        }
      } else {
        d.reference = Reference::signal;
        if (!signal(d.refsignal)) return refuse(at + error + ".");
      }
    }
    if (p.symbol('*') && !p.number(d.gain)) return refuse(at + "a number was expected after \"*\".");
    if (!p.atend()) return refuse(at + "the line goes on after the derivation.");
    const std::string why = checkderivation(d, sigs);
    if (!why.empty()) return refuse(at + why);
    if (d.label.empty()) d.label = defaultlabel(d, sigs);
    m.push_back(d);
  }
  if (m.empty()) return refuse("The montage file holds no derivations.");
  return m;
}

bool savemontage(const QString &path, const Montage &m, const std::vector<SignalInfo> &sigs,
                 std::string *message)
{
  const std::optional<std::string> text = formatmontage(m, sigs, message);
  if (!text) return false;
  // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed write
  // leaves an earlier montage at this path as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)
      || file.write(text->data(), static_cast<qint64>(text->size())) != static_cast<qint64>(text->size())
      || !file.commit()) {
    if (message) *message = file.errorString().toStdString();
    return false;
  }
  return true;
}

std::optional<Montage> loadmontage(const QString &path, const std::vector<SignalInfo> &sigs,
                                   std::string *message)
{
  // A named pipe would block the window until someone writes into it.
  if (!QFileInfo(path).isFile()) {
    if (message) *message = "The path does not name a regular file.";
    return std::nullopt;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (message) *message = file.errorString().toStdString();
    return std::nullopt;
  }
  // One byte over the limit is enough for parsemontage to refuse the file as too large, without
  // loading the rest. A failed read gives no bytes, which the header test refuses.
  const QByteArray bytes = file.read(static_cast<qint64>(montagefilelimit) + 1);
  return parsemontage(bytes.toStdString(), sigs, message);
}

SampleBlock::SampleBlock(EDFfilehandler &handler_, const std::vector<SignalInfo> &sigs)
  : handler(handler_), data(sigs.size()), present(sigs.size(), false)
{
  for (const SignalInfo &s : sigs) {
    scales.emplace_back(s);
    spr.push_back(s.samplesperrecord);
  }
}

// Returns how many samples from first on can be used, which is also the length average() and
// derive() work to. Repeated and out-of-range indices in wanted are skipped. Pointers from an
// earlier values() or average() must not be used after this call.
std::size_t SampleBlock::read(const std::vector<int> &wanted, std::int64_t first, std::size_t count)
{
  begin = first;
  length = count;
  averages.clear();
  std::fill(present.begin(), present.end(), false);
  std::vector<int> reading;
  std::int64_t run = 0;
  for (const int s : wanted) {
    if (s < 0 || static_cast<std::size_t>(s) >= data.size() || present[s]) continue;
    present[s] = true;
    data[s].resize(count);
    reading.push_back(s);
    if (spr[s] > 0 && (run == 0 || spr[s] < run)) run = spr[s];
  }
  // With nothing to read, or no samples in the records, 1 keeps floordiv from dividing by zero.
  if (run == 0) run = 1;
  // Stretches of the shortest record's samples, aligned to its records:
  // for signals of one sample rate, each stretch is one data record.
  digital.resize(static_cast<std::size_t>(run));
  const std::int64_t end = first + static_cast<std::int64_t>(count);
  for (std::int64_t i = first; i < end;) {
    // With run 200, first 350 and count 300 the stretches are 350 to 400, 400 to 600 and 600 to
    // 650. None is longer than run, so digital holds each of them.
    const std::int64_t next = std::min(end, (floordiv(i, run) + 1) * run);
    std::int64_t given = next - i;
    for (const int s : reading) {
      given = std::min(given, handler.getsamples(s, i, next - i, digital.data()));
      scaleall(scales[s], digital.data(), data[s].data() + (i - first), next - i);
    }
    // No value is made of a sample the file did not give: the block ends
    // before the first one that any signal lacks.
    if (given < next - i) {
      // If the stretch from 400 yields 100 samples in a block begun at 350, length becomes 400 +
      // 100 - 350 = 150; average() and derive() do not read past it.
      length = static_cast<std::size_t>(i + given - first);
      break;
    }
    i = next;
  }
  return length;
}

// Null means the signal was not among those last read. The values count only up to the length
// read() returned.
const double *SampleBlock::values(int signal) const
{
  if (signal < 0 || static_cast<std::size_t>(signal) >= data.size() || !present[signal]) return nullptr;
  return data[signal].data();
}

// Worked out once per block and shared by the traces that use the set. The key is the list as it
// stands, so the same signals in another order are summed again.
const double *SampleBlock::average(const std::vector<int> &set)
{
  auto it = averages.find(set);
  if (it != averages.end()) return it->second.data();
  std::vector<double> sum(length, 0.0);
  for (const int s : set) {
    const double *v = values(s);
    if (!v) continue;
    for (std::size_t i = 0; i < length; ++i) sum[i] += v[i];
  }
  const double n = static_cast<double>(set.size());
  for (double &v : sum) v /= n;
  // A map does not move its entries when others are added, so pointers given out earlier stay good
  // until read() clears the cache.
  return averages.emplace(set, std::move(sum)).first->second.data();
}

// Writes length values, which out must have room for; out must not overlap the block's own arrays,
// as the loops are told by __restrict. A trace whose signal or reference signal was not read comes
// out as zeros.
void SampleBlock::derive(const Derivation &d, double *out)
{
  const double *s = values(d.signal);
  const double *r = d.reference == Reference::signal    ? values(d.refsignal)
                    : d.reference == Reference::average ? average(d.average)
                                                        : nullptr;
  const double gain = d.gain;
  if (!s || (d.reference == Reference::signal && !r)) {
    std::fill(out, out + length, 0.0);
  } else if (!r) {
    scaled(gain, s, out, length);
  } else {
    scaleddifference(gain, s, r, out, length);
  }
}

}  // namespace montage
