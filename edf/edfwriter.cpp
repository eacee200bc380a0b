#include "edf/edffilehandler.h"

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
// the file and seeks only when the stream is not already where the bytes
// belong: the C library flushes its buffer on every seek, so writing
// consecutive samples without that check would cost a system call each.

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

const unsigned char *bytesof(const std::string &s)
{
  return reinterpret_cast<const unsigned char *>(s.data());
}

// The annotation area of a freshly appended record `record`: its
// time-keeping TAL, cut to the area if need be, and zeros.
std::vector<unsigned char> timekeepingarea(std::int64_t record, float duration, std::int64_t spr)
{
  std::vector<unsigned char> area(static_cast<std::size_t>(2 * spr), 0);
  const float start = static_cast<float>(record) * duration;
  const std::string tal = fixedtext(static_cast<double>(start), 2, true) + "\x14\x14";
  std::memcpy(area.data(), tal.data(), std::min(tal.size(), area.size()));
  return area;
}

// One TAL as the reading side numbers and reads it: bytes [begin, end] of
// the area, `end` being its ending zero, and its texts joined.
struct Tal {
  std::size_t begin;
  std::size_t end;
  std::string text;
};

// The TALs of an area, walked by the same rules as getannotation(): a zero
// where a TAL would begin ends the list, and a TAL that runs to the end of
// the area without its zero is none.  `tail` receives where the list stops.
std::vector<Tal> talsof(const std::vector<unsigned char> &area, std::size_t &tail)
{
  std::vector<Tal> tals;
  std::size_t begin = 0;
  bool intext = false;
  std::string text;
  for (std::size_t i = 0; i < area.size(); ++i) {
    const unsigned char b = area[i];
    if (b == 0x14) {
      intext = true;
    } else if (b != 0) {
      if (intext) text.push_back(static_cast<char>(b));
    } else {
      if (i == begin) {
        tail = i;
        return tals;
      }
      tals.push_back(Tal{begin, i, text});
      text.clear();
      intext = false;
      begin = i + 1;
    }
  }
  tail = begin;
  return tals;
}

}  // namespace

bool EDFfilehandler::writeat(std::int64_t offset, const unsigned char *bytes, std::size_t count)
{
  if (!iswritable() || offset < 0) return false;
  if (count == 0) return true;
  if (streamposition != offset && !seekto(offset)) return false;
  const std::size_t written = std::fwrite(bytes, 1, count, file);
  streamposition = written == count ? offset + static_cast<std::int64_t>(count) : -1;

  // What the file now holds inside the cache window, the cache holds too.
  const std::int64_t end = offset + static_cast<std::int64_t>(written);
  const std::int64_t from = std::max(offset, cachestart);
  const std::int64_t to = std::min(end, cachestart + 2 * cachesize);
  if (from < to)
    std::memcpy(reinterpret_cast<unsigned char *>(cachebuf.data()) + (from - cachestart),
                bytes + (from - offset), static_cast<std::size_t>(to - from));
  return written == count;
}

void EDFfilehandler::writefilestr(const char *text, int width)
{
  if (!iswritable() || width <= 0) return;
  const std::string f = fieldtext(text, width);
  const std::int64_t at = streamposition >= 0 ? streamposition
                                              : static_cast<std::int64_t>(ftello(file));
  writeat(at, bytesof(f), f.size());
}

int EDFfilehandler::opennewfile(const char *path, const char *patient, const char *recording,
                                const char *date, const char *time, float duration, int ns)
{
  if (file != nullptr) {
    std::fclose(file);
    file = nullptr;
  }
  streamwritable = false;
  streamposition = -1;
  // The signal count has four characters in the header.
  if (path == nullptr || ns < 0 || ns > 9999) return 0;
  file = std::fopen(path, "wb+");
  if (file == nullptr) return 0;
  if (streambuffer.empty()) streambuffer.resize(1 << 16);
  std::setvbuf(file, streambuffer.data(), _IOFBF, streambuffer.size());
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
  std::string header;
  header.reserve(static_cast<std::size_t>(headersize));
  header += fieldtext("0", 8);
  header += fieldtext(patientid, 80);
  header += fieldtext(recordid, 80);
  header += fieldtext(startdate, 8);
  header += fieldtext(starttime, 8);
  header += fieldtext(std::to_string(headersize), 8);
  header += fieldtext("", 44);
  header += fieldtext("0", 8);
  header += fieldtext(fixedtext(static_cast<double>(duration), 6, false), 8);
  header += fieldtext(std::to_string(ns), 4);
  // Every signal-header entry blank until addsignaldata() fills it in.
  header.resize(static_cast<std::size_t>(headersize), ' ');
  writeat(0, bytesof(header), header.size());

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
    const std::int64_t width = signalfieldposition(f, 1, ns) - signalfieldposition(f, 0, ns);
    const std::string entry = fieldtext(texts[f], width);
    if (!writeat(at, bytesof(entry), entry.size())) return 0;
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
  if (addsignaldata("EDF Annotations", "", "", 0.0f, 1.0f, 0, 1, "", spr) != 1) return 0;
  annotsignal = numofaddedsignals - 1;
  annotbuf.assign(static_cast<std::size_t>(spr > 0 ? 2 * static_cast<std::int64_t>(spr) : 0), 0);
  return 1;
}

bool EDFfilehandler::appendrecord()
{
  const std::int64_t t = numofrecords;
  std::vector<unsigned char> record(static_cast<std::size_t>(2 * recordsize), 0);
  const std::int64_t annotspr = annotsignal >= 0 ? samplesperrecord[annotsignal] : 0;
  std::vector<unsigned char> area;
  if (annotspr > 0) {
    area = timekeepingarea(t, recordduration, annotspr);
    std::memcpy(record.data() + 2 * signaloffset[annotsignal], area.data(), area.size());
  }
  // The record and its time-keeping TAL go out in one write.
  if (!writeat(headersize + 2 * recordsize * t, record.data(), record.size())) return false;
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
  const std::int64_t record = index / samplesperrecord[signal];
  int result = 1;
  while (record >= numofrecords) {
    if (!appendrecord()) return 0;
    result = 2;
  }
  const std::uint16_t v = static_cast<std::uint16_t>(value);
  const unsigned char bytes[2] = {static_cast<unsigned char>(v & 0xFF),
                                  static_cast<unsigned char>(v >> 8)};
  if (!writeat(off, bytes, 2)) return 0;
  if (numofsamples[signal] <= index) numofsamples[signal] = index + 1;
  return result;
}

int EDFfilehandler::appenddata(int signal, std::int16_t value)
{
  if (signal < 0 || signal >= static_cast<int>(numofsamples.size())) return 0;
  return putdata(signal, numofsamples[signal], value);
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
    area.resize(static_cast<std::size_t>(2 * spr), 0);
  } else {
    area = timekeepingarea(record, recordduration, spr);
  }
  std::size_t p = 0;
  while (p + 1 < area.size() && !(area[p] == 0 && (p == 0 || area[p - 1] == 0))) ++p;
  if (p + 1 >= area.size()) return 0;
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
  area.resize(static_cast<std::size_t>(2 * spr), 0);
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
  area.resize(static_cast<std::size_t>(2 * spr), 0);

  // TAL n begins after the n-th zero byte counted from position 1, the one
  // ending TAL n - 1, and ends at the next zero.
  std::size_t start = 1;
  int seen = 0;
  for (; start < area.size(); ++start)
    if (area[start] == 0 && ++seen == number) break;
  annotbuf = area;
  if (start >= area.size()) return 1;
  std::size_t end = start + 1;
  while (end < area.size() && area[end] != 0) ++end;

  std::vector<unsigned char> moved(area.size(), 0);
  std::copy(area.begin(), area.begin() + static_cast<std::ptrdiff_t>(start), moved.begin());
  std::copy(area.begin() + static_cast<std::ptrdiff_t>(std::min(end, area.size())), area.end(),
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
  area.resize(static_cast<std::size_t>(2 * spr), 0);

  // One pass: deleting the matches one by one and looking again at the same
  // number, as deleting by number would, leaves exactly the other TALs
  // moved up over the gaps, and costs a read and a write per match.
  std::size_t tail = 0;
  const std::vector<Tal> tals = talsof(area, tail);
  std::vector<unsigned char> kept;
  kept.reserve(area.size());
  int left = 0;
  bool removed = false;
  for (std::size_t k = 0; k < tals.size(); ++k) {
    if (k > 0 && tals[k].text == unwanted) {
      removed = true;
      continue;
    }
    if (k > 0) ++left;
    kept.insert(kept.end(), area.begin() + static_cast<std::ptrdiff_t>(tals[k].begin),
                area.begin() + static_cast<std::ptrdiff_t>(tals[k].end + 1));
  }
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
    std::size_t tail = 0;
    const std::vector<Tal> tals = talsof(annotbuf, tail);
    bool present = false;
    for (std::size_t k = 1; k < tals.size() && !present; ++k)
      present = tals[k].text.compare(0, 12, "[Total time]") == 0;
    if (!present && numofsignals > 0 && samplesperrecord[0] > 0) {
      const float total = static_cast<float>(numofsamples[0]) * recordduration
                          / static_cast<float>(samplesperrecord[0]);
      const std::string note = "[Total time]" + fixedtext(static_cast<double>(total), 3, true);
      addannotation(0.0f, note.c_str(), -1);
    }
  }
  const std::string ids = fieldtext(patientid, 80) + fieldtext(recordid, 80)
                          + fieldtext(startdate, 8) + fieldtext(starttime, 8);
  writeat(8, bytesof(ids), ids.size());
  const std::string count = fieldtext(std::to_string(numofrecords), 8);
  writeat(236, bytesof(count), count.size());
}
