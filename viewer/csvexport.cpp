// The CSV export of the main window: every sample of every graph signal as
// its physical value, one line per sample index, streamed to disk.
#include "viewer/sorvanewindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSaveFile>

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "viewer/csvformat.h"
#include "viewer/traces.h"
#include "viewer/uiseams.h"

namespace {

// The samples the file holds of signal s: a header can announce a hundred
// million samples a record in a file of a few hundred bytes, and its
// "missing" zeros are no data to export.
std::int64_t samplesheld(EDFfilehandler &h, int s)
{
  if (h.samplesperrecord[s] <= 0) return 0;
  return std::max<std::int64_t>(0, std::min(h.numofsamples[s], h.samplesinfile(s)));
}

// One exported signal, read once per export.
struct ExportSignal {
  csvformat::SampleScale scale;
  std::int64_t count;   // samples of the signal; its field is empty after these
  std::int64_t spr;     // its samples per data record
  int memo;             // its entry in the value texts, -1 for none
};

// The text of each digital value of one signal scaling, made on first use:
// an EDF recording's 16-bit samples take at most 65536 values per signal,
// and signals of one montage usually share their scaling.  BDF's 24-bit
// samples are formatted value by value.
struct ValueTexts {
  struct Text {
    char chars[15];
    unsigned char length;  // 0 while not made yet
  };
  explicit ValueTexts(const csvformat::SampleScale &scale)
    : scale(scale), texts(new Text[65536]())
  {
  }
  const Text &operator[](int digital)
  {
    Text &t = texts[digital + 32768];
    if (t.length == 0)
      t.length = static_cast<unsigned char>(csvformat::formatvalue(scale.value(digital), t.chars));
    return t;
  }
  csvformat::SampleScale scale;
  std::unique_ptr<Text[]> texts;
};

static_assert(sizeof(ValueTexts::Text) == 16 && csvformat::maxlength <= 15,
              "a value text is copied as one 16-byte block");

// Shows a progress dialog with a Cancel button once an export has run for
// uiseams::progressdelay milliseconds, and lets the toolkit handle events a
// few times a second from then on.
class ExportProgress {
public:
  ExportProgress(QWidget *parent, std::int64_t total) : parent(parent), total(total)
  {
    clock.start();
  }

  // False once the user asked to stop.
  bool update(std::int64_t done)
  {
    const qint64 now = clock.elapsed();
    if (!dialog) {
      if (now < uiseams::progressdelay) return true;
      dialog = std::make_unique<QProgressDialog>("Exporting to CSV...", "Cancel", 0, 1000,
                                                 parent);
      dialog->setObjectName("csvprogress");
      dialog->setWindowTitle("Export To csv");
      dialog->setWindowModality(Qt::ApplicationModal);
      dialog->setMinimumDuration(0);
      dialog->setAutoClose(false);
      dialog->setAutoReset(false);
      dialog->show();
    } else if (now - lastupdate < 50) {
      return !dialog->wasCanceled();
    }
    lastupdate = now;
    dialog->setValue(total > 0 ? static_cast<int>(1000.0 * static_cast<double>(done)
                                                  / static_cast<double>(total))
                               : 0);
    QCoreApplication::processEvents();
    return !dialog->wasCanceled();
  }

private:
  QWidget *parent;
  std::int64_t total;
  QElapsedTimer clock;
  qint64 lastupdate = 0;
  std::unique_ptr<QProgressDialog> dialog;
};

// At most this many scalings get their value texts remembered (1 MiB each);
// signals beyond that are formatted value by value.
constexpr std::size_t maxmemos = 16;
// Sample indices handled per block: the block's digital values, all signals
// together, take about 1 MiB, so no signal's part of a data record that a
// block reads is larger than the read window.
constexpr std::int64_t blockbytes = 1 << 20;
constexpr std::size_t outputsize = 1 << 20;

using Outcome = SorvaneWindow::CSVOutcome;

// Writes all `size` bytes.  A write the disk takes only in part is followed
// by another for the rest, which fails and tells why: Qt gives no reason
// for a short write, and would report "Unknown error" for a full disk.
bool writeall(QSaveFile &out, const char *p, std::size_t size)
{
  qint64 left = static_cast<qint64>(size);
  while (left > 0) {
    const qint64 written = out.write(p, left);
    if (written <= 0) return false;
    p += written;
    left -= written;
  }
  return true;
}

class CSVWriter {
public:
  // Reads every graph signal's parameters, once.
  CSVWriter(EDFfilehandler &h, QSaveFile &out)
    : h(h), out(out), buffer(outputsize)
  {
    const int ng = std::min(h.numofgraphsingals(), static_cast<int>(h.numofsamples.size()));
    for (int j = 0; j < ng; ++j) {
      float pmin = 0, pmax = 0;
      int dmin = 0, dmax = 0;
      h.getsignaldata(j, nullptr, nullptr, nullptr, &pmin, &pmax, &dmin, &dmax, nullptr, nullptr);
      ExportSignal s{csvformat::SampleScale(pmin, pmax, dmin, dmax), samplesheld(h, j), h.samplesperrecord[j], -1};
      const bool sixteenbits = h.samplewidth == 2;
      for (std::size_t m = 0; sixteenbits && m < memos.size() && s.memo < 0; ++m)
        if (memos[m]->scale == s.scale) s.memo = static_cast<int>(m);
      if (sixteenbits && s.memo < 0 && memos.size() < maxmemos) {
        memos.push_back(std::make_unique<ValueTexts>(s.scale));
        s.memo = static_cast<int>(memos.size()) - 1;
      }
      signals_.push_back(s);
      lines = std::max(lines, s.count);
    }
  }

  // Lines of the export: the largest sample count among the graph signals.
  std::int64_t linecount() const { return lines; }

  Outcome write(ExportProgress &progress)
  {
    const int ng = static_cast<int>(signals_.size());
    block = std::max<std::int64_t>(1, blockbytes / (static_cast<std::int64_t>(sizeof(int)) * std::max(ng, 1)));
    digital.assign(static_cast<std::size_t>(block * std::max(ng, 1)), 0);
    next.assign(static_cast<std::size_t>(ng), 0);
    for (std::int64_t first = 0; first < lines; first += block) {
      const std::int64_t n = std::min(block, lines - first);
      if (!readblock(first, n)) return Outcome::unread;
      if (!formatblock(first, n)) return Outcome::failed;
      if (!progress.update(first + n)) return Outcome::cancelled;
    }
    if (!flush()) return Outcome::failed;
    return Outcome::written;
  }

private:
  // Fills column j of `digital` with samples [first, first + n) of signal
  // j, as far as it has them, record by record across the signals: the
  // order in which the handler's cache serves a recording fastest.  False
  // when the file did not give one of them: nothing is exported that the
  // file does not hold.
  bool readblock(std::int64_t first, std::int64_t n)
  {
    const int ng = static_cast<int>(signals_.size());
    std::int64_t fromrecord = INT64_MAX, torecord = -1;
    for (int j = 0; j < ng; ++j) {
      const ExportSignal &s = signals_[j];
      const std::int64_t end = std::min(first + n, s.count);
      next[j] = first;
      if (first >= end) continue;
      fromrecord = std::min(fromrecord, first / s.spr);
      torecord = std::max(torecord, (end - 1) / s.spr);
    }
    for (std::int64_t r = fromrecord; r <= torecord; ++r) {
      for (int j = 0; j < ng; ++j) {
        const ExportSignal &s = signals_[j];
        const std::int64_t to = std::min({first + n, s.count, (r + 1) * s.spr});
        if (next[j] >= to) continue;
        int *column = digital.data() + j * block;
        const std::int64_t k = to - next[j];
        if (h.getsamples(j, next[j], k, column + (next[j] - first)) != k) return false;
        next[j] = to;
      }
    }
    return true;
  }

  bool formatblock(std::int64_t first, std::int64_t n)
  {
    const int ng = static_cast<int>(signals_.size());
    const int *row = digital.data();
    const std::int64_t stride = block;
    // The write position lives in a local: stores through a char pointer
    // could alias a member, which would put it back in memory every value.
    char *p = buffer.data() + used;
    char *const limit = buffer.data() + buffer.size() - 32;
    for (std::int64_t i = first; i < first + n; ++i, ++row) {
      for (int j = 0; j < ng; ++j) {
        if (p > limit) {
          used = static_cast<std::size_t>(p - buffer.data());
          if (!flush()) return false;
          p = buffer.data();
        }
        const ExportSignal &s = signals_[j];
        if (i < s.count) {
          const int value = row[j * stride];
          if (s.memo >= 0) {
            const ValueTexts::Text &t = (*memos[s.memo])[value];
            std::memcpy(p, t.chars, 16);
            p += t.length;
          } else {
            p += csvformat::formatvalue(s.scale.value(value), p);
          }
        }
        *p++ = j + 1 < ng ? ';' : '\n';
      }
    }
    used = static_cast<std::size_t>(p - buffer.data());
    return true;
  }

  bool flush()
  {
    if (!writeall(out, buffer.data(), used)) return false;
    used = 0;
    return true;
  }

  EDFfilehandler &h;
  QSaveFile &out;
  std::vector<ExportSignal> signals_;
  std::vector<std::unique_ptr<ValueTexts>> memos;
  std::int64_t lines = 0;
  // Sample indices a block holds; column j of `digital` (block values from
  // j x block on) holds signal j's digital values of the block.
  std::int64_t block = 1;
  std::vector<int> digital;
  std::vector<std::int64_t> next;  // per signal: the next index the block needs
  std::vector<char> buffer;
  std::size_t used = 0;
};

// True when `path` names the file the handler has open, under any name.
bool isopenrecording(FILE *file, const QString &path)
{
  struct stat target, recording;
  if (file == nullptr || fstat(fileno(file), &recording) != 0) return false;
  if (stat(QFile::encodeName(path).constData(), &target) != 0) return false;
  return target.st_dev == recording.st_dev && target.st_ino == recording.st_ino;
}

}  // namespace

QString SorvaneWindow::proposedCSVName() const
{
  QString name = QFile::decodeName(filehandler.filename.c_str());
  if (name.endsWith(".edf", Qt::CaseInsensitive)) name.chop(4);
  return name + ".csv";
}

QString SorvaneWindow::askcsvpath()
{
  if (!isopen) return QString();
  return uiseams::getSaveFileName(nullptr, "Create New File", proposedCSVName(), "CSV (*.csv)");
}

void SorvaneWindow::exportToCSV()
{
  const QString path = askcsvpath();
  if (!path.isEmpty()) exportToCSV(path);
}

namespace {

// A header field: the text with the separators a reader would split at
// made blanks.
std::string csvfield(std::string text)
{
  for (char &c : text)
    if (c == ';' || c == '\n' || c == '\r') c = ' ';
  return text;
}

}  // namespace

SorvaneWindow::CSVOutcome SorvaneWindow::savecsv(
    const QString &path, const std::function<CSVOutcome(QSaveFile &)> &write)
{
  auto fail = [this, &path](const QString &why) {
    uiseams::information(this, "Cannot write file...", path + "\n" + why);
    return Outcome::failed;
  };
  const QString nothing = "\nNothing was exported to " + path + ".";
  // A recording that changed since it was opened would be exported in the
  // old layout with new bytes.
  auto changedbox = [&] {
    changetold = true;
    uiseams::information(this, "Recording changed...",
                         changetext() + nothing + "\nFile > Reload (F5) shows it as it is now.");
    return Outcome::unread;
  };
  if (filehandler.filechanged()) return changedbox();
  // Replacing the recording by its own export would lose it.
  if (isopenrecording(filehandler.file, path)) return fail("This is the open recording.");
  // Written beside the target and renamed onto it only when complete: a
  // failed or cancelled export leaves no partial file, and an existing file
  // of that name untouched.  Unbuffered: the writers gather their own
  // megabyte, and every write reaches the disk where a failure can say why.
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return fail(out.errorString());
  const std::int64_t unread = filehandler.unreadcount();
  Outcome outcome;
  try {
    outcome = write(out);
  } catch (const std::bad_alloc &) {
    out.cancelWriting();
    reportnomemory("export to CSV");
    return Outcome::failed;
  }
  // Whatever was read during the export must still be what the open read,
  // and every read must have given its bytes.
  if (outcome == Outcome::written
      && (filehandler.filechanged() || filehandler.unreadcount() != unread))
    outcome = Outcome::unread;
  switch (outcome) {
  case Outcome::written:
    if (!out.commit()) return fail(out.errorString());
    return Outcome::written;
  case Outcome::cancelled:
    out.cancelWriting();
    return Outcome::cancelled;
  case Outcome::unread:
    out.cancelWriting();
    if (filehandler.changeseen()) return changedbox();
    readfailuretold = true;
    uiseams::information(this, "Cannot read file...", readfailuretext() + nothing);
    return Outcome::unread;
  case Outcome::failed:
    break;
  }
  const QString why = out.errorString();
  out.cancelWriting();
  return fail(why);
}

void SorvaneWindow::exportToCSV(const QString &path)
{
  if (!isopen || filehandler.file == nullptr) return;
  savecsv(path, [this](QSaveFile &out) {
    CSVWriter writer(filehandler, out);
    ExportProgress progress(this, writer.linecount());
    return writer.write(progress);
  });
}

std::vector<int> SorvaneWindow::shownTraces() const
{
  std::vector<int> shown;
  const int n = setup.tracecount();
  for (int t = 0; t < n; ++t)
    if (!setup.plainmontage() || getShowSignal(t)) shown.push_back(t);
  return shown;
}

void SorvaneWindow::exportShownTraces()
{
  const QString path = askcsvpath();
  if (!path.isEmpty()) exportShownTraces(path);
}

bool SorvaneWindow::exportShownTraces(const QString &path)
{
  if (!isopen || filehandler.file == nullptr) return false;
  std::vector<traces::Trace> list;
  std::vector<std::int64_t> lengths;
  std::string header;
  std::int64_t lines = 0;
  for (const int t : shownTraces()) {
    const traces::Trace &trace = setup.tracelist()[static_cast<std::size_t>(t)];
    const int s = trace.derivation.signal;
    // The samples the file holds of the trace's first signal; its fields
    // are empty after them.
    list.push_back(trace);
    lengths.push_back(samplesheld(filehandler, s));
    lines = std::max(lines, lengths.back());
    if (!header.empty()) header += ';';
    header += csvfield(setup.label(t));
    if (!setup.dimension(t).empty()) header += " (" + csvfield(setup.dimension(t)) + ")";
  }
  header += '\n';
  const Outcome done = savecsv(path, [&](QSaveFile &out) {
    std::string text = header;
    bool written = true;
    auto flush = [&out, &text, &written] {
      written = written && writeall(out, text.data(), text.size());
      text.clear();
      return written;
    };
    ExportProgress progress(this, lines);
    bool cancelled = false;
    std::int64_t reached = 0;
    char value[csvformat::maxlength];
    traces::computetraces(filehandler, setup.signalinfo(), list, 0, lines,
                          [&](std::int64_t begin, std::size_t count, const double *const *values) {
                            reached = begin + static_cast<std::int64_t>(count);
                            for (std::size_t j = 0; j < count; ++j) {
                              const std::int64_t i = begin + static_cast<std::int64_t>(j);
                              for (std::size_t t = 0; t < list.size(); ++t) {
                                if (t > 0) text += ';';
                                if (i < lengths[t])
                                  text.append(value, static_cast<std::size_t>(csvformat::formatvalue(
                                                         static_cast<float>(values[t][j]), value)));
                              }
                              text += '\n';
                            }
                            if (text.size() >= outputsize && !flush()) return false;
                            cancelled = !progress.update(begin + static_cast<std::int64_t>(count));
                            return !cancelled;
                          });
    if (cancelled) return Outcome::cancelled;
    if (!flush()) return Outcome::failed;
    // The computation stops at the first sample the file did not give.
    return reached < lines ? Outcome::unread : Outcome::written;
  });
  return done == Outcome::written;
}
