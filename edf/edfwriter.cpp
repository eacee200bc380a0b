#include "edf/edffilehandler.h"

#include "edf/edflayout.h"
#include "edf/talwalker.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <system_error>
#include <vector>

// The writing side: new files, samples, records, annotations and the
// finishing of a writable file.
//
// Every byte goes through writeat(), which keeps the sample cache a copy of
// the file and gathers writes that follow on from one another, or land in
// bytes not yet handed to the file, in memory: a record appended and then
// filled sample by sample reaches the file as one write, with no seek and
// no read.  The stream itself is unbuffered, as on the reading side.

namespace {

// s cut or blank-filled to width bytes; a null text counts as empty.
std::string fieldtext(const char *s, std::int64_t width)
{
  std::string out;
  if (width <= 0) return out;
  if (s != nullptr) out.assign(s, strnlen(s, static_cast<std::size_t>(width)));
  out.resize(static_cast<std::size_t>(width), ' ');
  return out;
}

std::string fieldtext(const std::string &s, std::int64_t width)
{
  return fieldtext(s.c_str(), width);
}

// Fixed-point text of v with `precision` decimals, always with '.' as the
// separator: a file written under a comma locale must still be EDF that
// every reader accepts.  With `plus`, non-negative values get a '+' as
// "%+f" would give them.
std::string fixedtext(double v, int precision, bool plus)
{
  char buf[400];
  const std::to_chars_result r =
      std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
  std::string s(buf, r.ec == std::errc() ? r.ptr : buf);
  if (plus && (s.empty() || s[0] != '-')) s.insert(s.begin(), '+');
  return s;
}

const unsigned char *textbytes(const std::string &s)
{
  return reinterpret_cast<const unsigned char *>(s.data());
}

// The annotation area of `bytes` bytes of a freshly appended record
// `record`: its time-keeping TAL, cut to the area if need be, and zeros.
std::vector<unsigned char> timekeepingarea(std::int64_t record, float duration, std::int64_t bytes)
{
  std::vector<unsigned char> area(static_cast<std::size_t>(bytes), 0);
  const float start = static_cast<float>(record) * duration;
  const std::string tal = fixedtext(static_cast<double>(start), 2, true) + "\x14\x14";
  std::memcpy(area.data(), tal.data(), std::min(tal.size(), area.size()));
  return area;
}

// Writes held back beyond this are handed to the file first; a few
// records of a usual recording.
constexpr std::size_t pendinglimit = std::size_t(1) << 18;

}  // namespace

bool EDFfilehandler::writeat(std::int64_t offset, const unsigned char *bytes, std::size_t count)
{
  if (!iswritable() || offset < 0) return false;
  if (count == 0) return true;
  // The handler's own writes change the file: what the open saw of it no
  // longer tells a change by someone else.
  openlength = -1;
  const std::int64_t end = offset + static_cast<std::int64_t>(count);
  const std::int64_t pendingend = pendingstart + static_cast<std::int64_t>(pending.size());
  const bool joins = !pending.empty() && offset >= pendingstart && offset <= pendingend
                     && std::max(end, pendingend) - pendingstart <= static_cast<std::int64_t>(pendinglimit);
  if (!joins) {
    if (!flushpending()) return false;
    pendingstart = offset;
  }
  bool taken = true;
  if (pending.empty() && count > pendinglimit) {
    // Too large to hold back: straight to the file.
    taken = fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0
            && std::fwrite(bytes, 1, count, file) == count;
  } else {
    const std::size_t at = static_cast<std::size_t>(offset - pendingstart);
    if (at == pending.size()) {
      pending.insert(pending.end(), bytes, bytes + count);
    } else {
      if (pending.size() < at + count) pending.resize(at + count);
      std::memcpy(pending.data() + at, bytes, count);
    }
  }
  streamposition = taken ? end : -1;
  if (!taken) {
    // The cache must not show bytes the file did not take.
    fillcache(cachestart);
    return false;
  }

  // What the file now holds inside the cache window, the cache holds too.
  const std::int64_t from = std::max(offset, cachestart);
  const std::int64_t to = std::min(end, cachestart + bytesof(cachesize));
  if (from < to)
    std::memcpy(cachebuf.data() + (from - cachestart), bytes + (from - offset),
                static_cast<std::size_t>(to - from));
  return true;
}

bool EDFfilehandler::flushpending()
{
  if (pending.empty()) return true;
  forgetappendwindows();
  const std::int64_t start = pendingstart;
  const std::int64_t end = start + static_cast<std::int64_t>(pending.size());
  const bool taken = file != nullptr && fseeko(file, static_cast<off_t>(start), SEEK_SET) == 0
                     && std::fwrite(pending.data(), 1, pending.size(), file) == pending.size();
  pending.clear();
  // Bytes the file did not take are lost; the cache must not show them.
  if (!taken && start < cachestart + bytesof(cachesize) && end > cachestart) fillcache(cachestart);
  return taken;
}

int EDFfilehandler::flushwrites()
{
  return flushpending() ? 1 : 0;
}

void EDFfilehandler::writefilestr(const char *text, int width)
{
  if (!iswritable() || width <= 0) return;
  const std::string f = fieldtext(text, width);
  std::int64_t at = streamposition;
  if (at < 0 && flushpending()) at = static_cast<std::int64_t>(ftello(file));
  writeat(at, textbytes(f), f.size());
}

int EDFfilehandler::opennewfile(const char *path, const char *patient, const char *recording,
                                const char *date, const char *time, float duration, int ns)
{
  closestream();
  streamposition = -1;
  // The signal count has four characters in the header.
  if (path == nullptr || ns < 0 || ns > 9999) return 0;
  file = std::fopen(path, "wb+");
  if (file == nullptr) return 0;
  std::setvbuf(file, nullptr, _IONBF, 0);
  streamwritable = true;
  filename = path;

  auto keep = [](char *dst, std::size_t capacity, const char *src) {
    const std::size_t n = src ? strnlen(src, capacity - 1) : 0;
    if (n > 0) std::memcpy(dst, src, n);
    dst[n] = '\0';
  };
  // Date and time each read the clock for themselves.
  auto now = [](const char *format, bool isdate, char *dst) {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    if (isdate)
      std::snprintf(text, sizeof text, format, tm.tm_mday, tm.tm_mon + 1,
                    (tm.tm_year + 1900) % 100);
    else
      std::snprintf(text, sizeof text, format, tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::memcpy(dst, text, 8);
    dst[8] = '\0';
  };
  keep(patientid, sizeof patientid, patient);
  keep(recordid, sizeof recordid, recording);
  if (date == nullptr || date[0] == '\0')
    now("%02d.%02d.%02d", true, startdate);
  else
    keep(startdate, sizeof startdate, date);
  if (time == nullptr || time[0] == '\0')
    now("%02d.%02d.%02d", false, starttime);
  else
    keep(starttime, sizeof starttime, time);

  headersize = 256 * (ns + 1);
  samplewidth = 2;
  // The reserved field stays blank until an annotation signal makes the
  // file EDF+ (addannotsignaldata).
  std::string texts[edflayout::HEADERFIELDS];
  texts[edflayout::VERSION] = "0";
  texts[edflayout::PATIENT] = patientid;
  texts[edflayout::RECORDING] = recordid;
  texts[edflayout::STARTDATE] = startdate;
  texts[edflayout::STARTTIME] = starttime;
  texts[edflayout::HEADERSIZE] = std::to_string(headersize);
  texts[edflayout::NUMRECORDS] = "0";
  texts[edflayout::DURATION] = fixedtext(static_cast<double>(duration), 6, false);
  texts[edflayout::NUMSIGNALS] = std::to_string(ns);
  std::string header;
  header.reserve(static_cast<std::size_t>(headersize));
  for (int f = 0; f < edflayout::HEADERFIELDS; ++f)
    header += fieldtext(texts[f], edflayout::headerfieldwidths[f]);
  // Every signal-header entry blank until addsignaldata() fills it in.
  header.resize(static_cast<std::size_t>(headersize), ' ');
  writeat(0, textbytes(header), header.size());

  recordduration = duration;
  numofsignals = ns;
  numofrecords = 0;
  signaloffset.assign(ns, 0);
  samplesperrecord.assign(ns, 0);
  numofsamples.assign(ns, 0);
  signalheaders.assign(static_cast<std::size_t>(ns), SignalHeader());
  resetcursors();
  recordsize = 0;
  numofaddedsignals = 0;
  annotsignal = -1;
  annotbuf.clear();
  std::fill(cachebuf.begin(), cachebuf.end(), 0);
  cachestart = headersize;
  cachevalid = bytesof(cachesize);
  firstreadfailure = EDFreadfailure();
  unreads = 0;
  changed = false;
  openlength = -1;
  return 1;
}

int EDFfilehandler::addsignaldata(const char *label, const char *transducer, const char *dimension,
                                  float physmin, float physmax, int digmin, int digmax,
                                  const char *prefilter, int spr)
{
  // The arrays and the header area have room for numofsignals entries only.
  if (!iswritable() || numofaddedsignals < 0 || numofaddedsignals >= numofsignals) return 0;
  const int n = numofaddedsignals;
  const int ns = numofsignals;
  const std::string texts[] = {
      label ? label : "",
      transducer ? transducer : "",
      dimension ? dimension : "",
      fixedtext(static_cast<double>(physmin), 6, false),
      fixedtext(static_cast<double>(physmax), 6, false),
      std::to_string(digmin),
      std::to_string(digmax),
      prefilter ? prefilter : "",
      std::to_string(spr),
  };
  // The entries one after the other are the header of a file of one
  // signal, which is how they are read back into memory below.
  std::string entries;
  for (int f = EDF_FIELD_LABEL; f <= EDF_FIELD_SPR; ++f) {
    const std::int64_t at = signalfieldposition(f, n, ns);
    const std::string entry = fieldtext(texts[f], edflayout::signalfieldwidths[f]);
    if (!writeat(at, textbytes(entry), entry.size())) return 0;
    entries += entry;
  }
  entries.resize(256, ' ');
  signalheaders[n] = parsesignalheader(entries.data(), 0, 1);
  signaloffset[n] = recordsize;
  samplesperrecord[n] = spr;
  numofsamples[n] = 0;
  // As on reading: a count of zero or fewer occupies no bytes of a record.
  if (spr > 0) recordsize += spr;
  numofaddedsignals = n + 1;
  // Every sample's place in a record moves with the new signal.
  resetcursors();
  return 1;
}

int EDFfilehandler::addannotsignaldata(int spr)
{
  if (!iswritable() || numofaddedsignals != numofsignals - 1) return 0;
  // The ranges every EDF+ reader expects of the annotation signal.
  if (addsignaldata(edflayout::edfannotationlabel, "", "", -1.0f, 1.0f, -32768, 32767, "", spr) != 1)
    return 0;
  const std::string reserved =
      fieldtext(edflayout::edfpluscontinuous, edflayout::headerfieldwidths[edflayout::RESERVED]);
  if (!writeat(edflayout::headerfieldposition(edflayout::RESERVED), textbytes(reserved),
               reserved.size()))
    return 0;
  annotsignal = numofaddedsignals - 1;
  annotbuf.assign(static_cast<std::size_t>(spr > 0 ? bytesof(static_cast<std::int64_t>(spr)) : 0), 0);
  return 1;
}

bool EDFfilehandler::appendrecord()
{
  const std::int64_t t = numofrecords;
  // One buffer for every record, so that appending allocates nothing.
  std::vector<unsigned char> &record = recordbuffer;
  record.assign(static_cast<std::size_t>(bytesof(recordsize)), 0);
  const std::int64_t annotspr = annotsignal >= 0 ? samplesperrecord[annotsignal] : 0;
  std::vector<unsigned char> area;
  if (annotspr > 0) {
    area = timekeepingarea(t, recordduration, bytesof(annotspr));
    std::memcpy(record.data() + bytesof(signaloffset[annotsignal]), area.data(), area.size());
  }
  // The record and its time-keeping TAL go out in one write.
  if (!writeat(headersize + bytesof(recordsize) * t, record.data(), record.size())) return false;
  numofrecords = t + 1;
  if (annotspr > 0) {
    annotbuf = std::move(area);
    numofsamples[annotsignal] = std::max(numofsamples[annotsignal], (t + 1) * annotspr);
  }
  return true;
}

void EDFfilehandler::addemptyrecord()
{
  if (iswritable() && numofaddedsignals >= numofsignals) appendrecord();
}

int EDFfilehandler::putdata(int signal, std::int64_t index, std::int16_t value)
{
  // Until every signal is added, recordsize and the offsets are not final.
  if (!iswritable() || numofaddedsignals < numofsignals) return 0;
  const std::int64_t off = sampleoffset(signal, index);
  if (off < 0) return 0;
  const std::int64_t record = cursor(signal).first / samplesperrecord[signal];
  int result = 1;
  while (record >= numofrecords) {
    if (!appendrecord()) return 0;
    result = 2;
  }
  // Little-endian, sign-extended to the file's width.
  const auto v = static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
  const unsigned char bytes[3] = {static_cast<unsigned char>(v & 0xFF),
                                  static_cast<unsigned char>((v >> 8) & 0xFF),
                                  static_cast<unsigned char>((v >> 16) & 0xFF)};
  if (!writeat(off, bytes, static_cast<std::size_t>(samplewidth))) return 0;
  if (numofsamples[signal] <= index) numofsamples[signal] = index + 1;
  return result;
}

int EDFfilehandler::appenddatamiss(int signal, std::int16_t value)
{
  if (signal < 0 || signal >= static_cast<int>(numofsamples.size())) return 0;
  const std::int64_t index = numofsamples[signal];
  const int result = putdata(signal, index, value);
  if (result == 0) return 0;
  // The rest of the signal's part of this record may go straight into
  // `pending` when all of it lies there and outside the cache window,
  // which would otherwise have to be kept a copy.
  const SampleCursor &c = cursor(signal);
  const std::int64_t first = index + 1;
  const std::int64_t end = c.first + c.spr;
  const std::int64_t from = c.base + bytesof(first - c.first);
  const std::int64_t to = c.base + bytesof(c.spr);
  const bool held = from >= pendingstart && to <= pendingstart + static_cast<std::int64_t>(pending.size());
  const bool uncached = to <= cachestart || from >= cachestart + bytesof(cachesize);
  if (first < end && held && uncached) {
    if (appendwindows.size() != numofsamples.size()) appendwindows.assign(numofsamples.size(), AppendWindow());
    appendwindows[signal] = AppendWindow{first, end, from - pendingstart};
  }
  return result;
}

int EDFfilehandler::addannotation(float onset, const char *text, int signal)
{
  if (annotsignal < 0) return 0;
  if (!iswritable() || numofaddedsignals < numofsignals) return 0;
  if (!(onset >= 0) || !std::isfinite(onset)) return 0;
  if (!(recordduration > 0) || !std::isfinite(recordduration)) return 0;
  const std::int64_t spr = samplesperrecord[annotsignal];
  if (spr <= 0) return 0;

  std::string composed = text ? text : "";
  if (signal != -1) {
    char label[17] = {};
    if (getsignaldata(signal, label, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr) != 1)
      return 0;
    composed = "{" + std::string(label) + "}" + composed;
  }

  const float quotient = onset / recordduration;
  if (!(quotient < 9.0e18f)) return 0;
  const std::int64_t record = static_cast<std::int64_t>(quotient);
  if (record > INT64_MAX / spr || sampleoffset(annotsignal, record * spr) < 0) return 0;

  // The area as the record holds it, or as appending the record will make
  // it, so that a TAL that does not fit is refused before anything is written.
  std::vector<unsigned char> area;
  if (record < numofrecords) {
    readannotbuffer(record);
    area = annotbuf;
    area.resize(static_cast<std::size_t>(bytesof(spr)), 0);
  } else {
    area = timekeepingarea(record, recordduration, bytesof(spr));
  }
  // The first free position is where the list ends, when that is a zero
  // byte before the last byte of the area.
  const std::size_t p = walktals(area.data(), area.size(), [](const EDFtal &) { return false; });
  if (p + 1 >= area.size() || area[p] != 0) return 0;
  const std::string tal = fixedtext(static_cast<double>(onset), 3, true) + '\x14' + composed + '\x14';
  // The TAL and its ending zero must lie inside the area.
  if (tal.size() + 1 > area.size() - p) return 0;

  while (record >= numofrecords)
    if (!appendrecord()) return 0;
  std::memcpy(area.data() + p, tal.data(), tal.size());
  area[p + tal.size()] = 0;
  annotbuf = std::move(area);
  return writeannotbuffer(record);
}

int EDFfilehandler::writeannotbuffer(std::int64_t record)
{
  if (annotsignal < 0) return 0;
  if (!iswritable() || numofaddedsignals < numofsignals || record < 0) return 0;
  const std::int64_t spr = samplesperrecord[annotsignal];
  if (spr <= 0 || record > INT64_MAX / spr) return 0;
  const std::int64_t off = sampleoffset(annotsignal, record * spr);
  if (off < 0) return 0;
  // The area is written whole; appending records below reuses annotbuf.
  std::vector<unsigned char> area = annotbuf;
  area.resize(static_cast<std::size_t>(bytesof(spr)), 0);
  while (record >= numofrecords)
    if (!appendrecord()) return 0;
  annotbuf = area;
  if (!writeat(off, area.data(), area.size())) return 0;
  numofsamples[annotsignal] = std::max(numofsamples[annotsignal], (record + 1) * spr);
  return 1;
}

int EDFfilehandler::delannotation(std::int64_t record, int number)
{
  if (annotsignal < 0) return 0;
  // The time-keeping TAL (number 0) stays, and records that do not exist
  // hold nothing to delete.
  if (!iswritable() || record < 0 || record >= numofrecords || number < 1) return 0;
  const std::int64_t spr = samplesperrecord[annotsignal];
  if (spr <= 0) return 0;
  readannotbuffer(record);
  std::vector<unsigned char> area = annotbuf;
  area.resize(static_cast<std::size_t>(bytesof(spr)), 0);

  // TAL `number` as getannotation() numbers it, with its ending zero, goes;
  // the bytes after it move up and the freed end of the area is zero.  A
  // number past the last TAL leaves the area as it is.
  int n = 0;
  std::size_t start = 0, end = 0;
  bool found = false;
  walktals(area.data(), area.size(), [&](const EDFtal &tal) {
    if (n++ != number) return false;
    start = tal.begin;
    end = tal.end + 1;
    found = true;
    return true;
  });
  annotbuf = area;
  if (!found) return 1;
  std::vector<unsigned char> moved(area.size(), 0);
  std::copy(area.begin(), area.begin() + static_cast<std::ptrdiff_t>(start), moved.begin());
  std::copy(area.begin() + static_cast<std::ptrdiff_t>(end), area.end(),
            moved.begin() + static_cast<std::ptrdiff_t>(start));
  if (moved == area) return 1;
  annotbuf = std::move(moved);
  return writeannotbuffer(record);
}

int EDFfilehandler::delannotation(std::int64_t record, const char *text)
{
  if (annotsignal < 0) return 0;
  if (!iswritable()) return -1;
  if (record < 0 || record >= numofrecords) return 0;
  const std::int64_t spr = samplesperrecord[annotsignal];
  if (spr <= 0) return 0;
  const std::string unwanted = text ? text : "";
  readannotbuffer(record);
  std::vector<unsigned char> area = annotbuf;
  area.resize(static_cast<std::size_t>(bytesof(spr)), 0);

  // One pass: deleting the matches one by one and looking again at the same
  // number, as deleting by number would, leaves exactly the other TALs
  // moved up over the gaps, and costs a read and a write per match.
  std::vector<unsigned char> kept;
  kept.reserve(area.size());
  int number = 0;
  int left = 0;
  bool removed = false;
  const std::size_t tail = walktals(area.data(), area.size(), [&](const EDFtal &tal) {
    const bool annotation = number++ > 0;
    if (annotation && tal.text == unwanted) {
      removed = true;
      return false;
    }
    if (annotation) ++left;
    kept.insert(kept.end(), area.begin() + static_cast<std::ptrdiff_t>(tal.begin),
                area.begin() + static_cast<std::ptrdiff_t>(tal.end + 1));
    return false;
  });
  kept.insert(kept.end(), area.begin() + static_cast<std::ptrdiff_t>(tail), area.end());
  kept.resize(area.size(), 0);
  annotbuf = std::move(kept);
  if (removed && writeannotbuffer(record) != 1) return -1;
  return left;
}

void EDFfilehandler::finishfile()
{
  if (!iswritable()) return;
  if (usetotaltime && numofrecords > 0 && annotsignal >= 0 && readannotbuffer(0) == 1) {
    int number = 0;
    bool present = false;
    walktals(annotbuf.data(), annotbuf.size(), [&](const EDFtal &tal) {
      present = number++ > 0
                && tal.text.compare(0, edflayout::totaltimelength, edflayout::totaltimetext) == 0;
      return present;
    });
    if (!present && numofsignals > 0 && samplesperrecord[0] > 0) {
      const std::string note =
          edflayout::totaltimetext + fixedtext(static_cast<double>(totaltime(0)), 3, true);
      addannotation(0.0f, note.c_str(), -1);
    }
  }
  using namespace edflayout;
  const std::string ids = fieldtext(patientid, headerfieldwidths[PATIENT])
                          + fieldtext(recordid, headerfieldwidths[RECORDING])
                          + fieldtext(startdate, headerfieldwidths[STARTDATE])
                          + fieldtext(starttime, headerfieldwidths[STARTTIME]);
  writeat(headerfieldposition(PATIENT), textbytes(ids), ids.size());
  const std::string count = fieldtext(std::to_string(numofrecords), headerfieldwidths[NUMRECORDS]);
  writeat(headerfieldposition(NUMRECORDS), textbytes(count), count.size());
}
