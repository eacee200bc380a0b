#include "edf/edffilehandler.h"

#include "edf/edflayout.h"
#include "edf/talwalker.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <new>
#include <system_error>

#include <sys/stat.h>

namespace {

// Integer header fields: base 10, leading white space, a sign, up to the
// first non-digit.  strtol saturates where atoi would overflow.
long fieldtolong(const char *text)
{
  return std::strtol(text, nullptr, 10);
}

int fieldtoint(const char *text)
{
  long v = fieldtolong(text);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// A header field of `width` bytes as every field is read: its bytes up to
// a line feed, which stays, or a zero byte, with trailing blanks removed.
std::string headerfield(const char *bytes, int width)
{
  std::size_t len = 0;
  while (len < static_cast<std::size_t>(width) && bytes[len] != '\0')
    if (bytes[len++] == '\n') break;
  while (len > 0 && bytes[len - 1] == ' ') --len;
  return std::string(bytes, len);
}

// The errno of a failed call, never 0: a read that failed without saying
// why is still a failed read.
int lasterror()
{
  return errno != 0 ? errno : EIO;
}

void copyout(const std::string &src, char *dst, std::size_t capacity)
{
  if (dst == nullptr || capacity == 0) return;
  std::size_t n = src.size() < capacity - 1 ? src.size() : capacity - 1;
  std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

}  // namespace

void setdecimalseparator(char *text)
{
  if (std::strtod("0,1", nullptr) == 0.1) {
    for (char *c = text; *c; ++c)
      if (*c == '.') *c = ',';
  } else if (std::strtod("0.1", nullptr) == 0.1) {
    for (char *c = text; *c; ++c)
      if (*c == ',') *c = '.';
  }
}

void setdecimalseparator(std::string &text)
{
  setdecimalseparator(text.data());
}

float decimaltofloat(const char *text)
{
  std::string copy(text);
  setdecimalseparator(copy);
  return std::strtof(copy.c_str(), nullptr);
}

EDFfilehandler::EDFfilehandler(std::int64_t cachecapacity)
  : cachesize(cachecapacity > 0 ? cachecapacity : 1)
{
  // Room for the widest samples, so that opening a BDF file after an EDF
  // file on the same handler allocates nothing.
  cachebuf.assign(static_cast<std::size_t>(3 * cachesize), 0);
}

EDFfilehandler::~EDFfilehandler()
{
  closefile();
}

std::int64_t EDFfilehandler::signalfieldposition(int field, int signal, int ns)
{
  std::int64_t before = 0;
  for (int f = 0; f < field; ++f) before += edflayout::signalfieldwidths[f];
  return 256 + static_cast<std::int64_t>(ns) * before
         + static_cast<std::int64_t>(signal) * edflayout::signalfieldwidths[field];
}

bool EDFfilehandler::seekto(std::int64_t offset)
{
  // What is read must include what was written.
  flushpending();
  streamposition = -1;
  if (file == nullptr || offset < 0) return false;
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

std::int64_t EDFfilehandler::streamlength()
{
  flushpending();
  streamposition = -1;
  if (file == nullptr || fseeko(file, 0, SEEK_END) != 0) return -1;
  return static_cast<std::int64_t>(ftello(file));
}

void EDFfilehandler::readfilestr(char *dst, int width)
{
  dst[0] = '\0';
  flushpending();
  streamposition = -1;
  if (file == nullptr || width <= 0) return;
  // At most width characters, and no further than a line feed, which stays.
  errno = 0;
  std::size_t len = std::fread(dst, 1, static_cast<std::size_t>(width), file);
  if (len < static_cast<std::size_t>(width) && std::ferror(file)) {
    notereadfailure(lasterror(), EDF_READ_HEADER, -1, -1, -1);
    std::clearerr(file);
    len = 0;
  }
  dst[len] = '\0';
  if (const void *lf = std::memchr(dst, '\n', len))
    len = static_cast<std::size_t>(static_cast<const char *>(lf) - dst) + 1;
  dst[len] = '\0';
  len = std::strlen(dst);
  while (len > 0 && dst[len - 1] == ' ') dst[--len] = '\0';
}

const char *EDFfilehandler::openerrordescription() const
{
  switch (lastopenerror) {
  case EDF_OPEN_OK: return "";
  case EDF_OPEN_CANNOT_OPEN: return "The file cannot be opened for reading.";
  case EDF_OPEN_NOT_A_FILE: return "The path does not name a regular file.";
  case EDF_OPEN_TOO_SHORT: return "The file is too short to hold an EDF header.";
  case EDF_OPEN_NEGATIVE_SIGNALS: return "The header gives a negative number of signals.";
  case EDF_OPEN_READ_ERROR: return openerrortext.c_str();
  case EDF_OPEN_NO_MEMORY: return "There is not enough memory to open the file.";
  }
  return "";
}

int EDFfilehandler::openfile(const char *path)
{
  closestream();
  filename = path ? path : "";
  lastopenerror = EDF_OPEN_OK;
  openerrortext.clear();
  firstreadfailure = EDFreadfailure();
  unreads = 0;
  changed = false;
  openlength = -1;
  try {
    return openheader();
  } catch (const std::bad_alloc &) {
    // Only a header announcing thousands of signals needs much; the handler
    // throws nothing, so it refuses the file.
    closestream();
    lastopenerror = EDF_OPEN_NO_MEMORY;
    return 0;
  }
}

int EDFfilehandler::openheader()
{
  // A folder, a pipe or a device is no recording, and reading a pipe could
  // block for ever.
  std::error_code ec;
  auto status = std::filesystem::status(filename, ec);
  if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    lastopenerror = EDF_OPEN_NOT_A_FILE;
    return 0;
  }

  // A viewer opens read-only, so that no close-after-write tells sync and
  // archive tools that the file changed.  Others get an update stream when
  // they may write, since archives and write-protected media hold files we
  // may read but not write.
  streamwritable = false;
  if (!readonly) {
    file = std::fopen(filename.c_str(), "rb+");
    streamwritable = file != nullptr;
  }
  if (file == nullptr) file = std::fopen(filename.c_str(), "rb");
  if (file == nullptr) {
    lastopenerror = EDF_OPEN_CANNOT_OPEN;
    return 0;
  }
  // Every read here seeks first, and a buffered stream turns each seek into
  // a read of a whole buffer from the block boundary: unbuffered, a cache
  // fill is one read() straight into the cache and a field one small read().
  std::setvbuf(file, nullptr, _IONBF, 0);

  auto refuse = [this](EDFopenerror why) {
    closestream();
    lastopenerror = why;
    return 0;
  };
  // A read that failed is no short file: the system says why.
  auto refuseread = [&](int error) {
    notereadfailure(error, EDF_READ_HEADER, -1, -1, 0);
    openerrortext = std::strerror(error);
    return refuse(EDF_OPEN_READ_ERROR);
  };

  const std::int64_t length = streamlength();
  if (length < 256) return refuse(EDF_OPEN_TOO_SHORT);
  struct stat seen;
  if (fstat(fileno(file), &seen) != 0) return refuseread(lasterror());

  // The whole header, read once: every later question about a signal's
  // parameters is answered from memory.  Every fixed field is taken from
  // its own offset, so a stray line feed inside a text field cannot shift
  // the fields after it.
  char fixed[256];
  int error = 0;
  if (readat(0, fixed, sizeof fixed, error) != sizeof fixed)
    return error ? refuseread(error) : refuse(EDF_OPEN_TOO_SHORT);
  auto fieldat = [&fixed](edflayout::Headerfield f) {
    return headerfield(fixed + edflayout::headerfieldposition(f), edflayout::headerfieldwidths[f]);
  };
  const bool bdf = std::memcmp(fixed, edflayout::bdfversion, 8) == 0;
  const std::string newpatient = fieldat(edflayout::PATIENT);
  const std::string newrecord = fieldat(edflayout::RECORDING);
  const std::string newdate = fieldat(edflayout::STARTDATE);
  const std::string newtime = fieldat(edflayout::STARTTIME);
  const int newheadersize = fieldtoint(fieldat(edflayout::HEADERSIZE).c_str());
  const long headercount = fieldtolong(fieldat(edflayout::NUMRECORDS).c_str());
  const std::string duration = fieldat(edflayout::DURATION);
  const int ns = fieldtoint(fieldat(edflayout::NUMSIGNALS).c_str());

  if (ns < 0) return refuse(EDF_OPEN_NEGATIVE_SIGNALS);
  if (length < 256 + 256 * static_cast<std::int64_t>(ns)) return refuse(EDF_OPEN_TOO_SHORT);
  // Four characters hold at most 9999 signals, so this stays small.
  std::vector<char> area(static_cast<std::size_t>(256) * static_cast<std::size_t>(ns));
  if (ns > 0 && readat(256, area.data(), area.size(), error) != area.size())
    return error ? refuseread(error) : refuse(EDF_OPEN_TOO_SHORT);
  std::strcpy(patientid, newpatient.c_str());
  std::strcpy(recordid, newrecord.c_str());
  std::strcpy(startdate, newdate.c_str());
  std::strcpy(starttime, newtime.c_str());
  headersize = newheadersize;
  samplewidth = bdf ? 3 : 2;
  numofsignals = ns;
  recordduration = decimaltofloat(duration.c_str());
  signalheaders.resize(static_cast<std::size_t>(ns));
  for (int i = 0; i < ns; ++i) signalheaders[i] = parsesignalheader(area.data(), i, ns);

  signaloffset.assign(ns, 0);
  samplesperrecord.assign(ns, 0);
  numofsamples.assign(ns, 0);
  recordsize = 0;
  annotsignal = -1;
  numofaddedsignals = ns;
  for (int i = 0; i < ns; ++i) {
    samplesperrecord[i] = signalheaders[i].spr;
    signaloffset[i] = recordsize;
    // A count of zero or fewer occupies no bytes of a record.
    if (samplesperrecord[i] > 0) recordsize += samplesperrecord[i];
  }
  resetcursors();

  // The header's record count is kept when the file can hold it.  Writers
  // leave -1 while recording and interrupted ones leave 0; a count beyond
  // the file's length would make every walk over the records run on
  // through nothing.  Then the records present count, a partial last one
  // included.
  numofrecords = headercount;
  if (recordsize > 0) {
    const std::int64_t recordbytes = bytesof(recordsize);
    const std::int64_t databytes = length - static_cast<std::int64_t>(headersize);
    const std::int64_t present = databytes > 0 ? (databytes + recordbytes - 1) / recordbytes : 0;
    if (headercount < 0 || (headercount == 0 && present > 0) || headercount > present)
      numofrecords = present;
  } else if (headercount < 0) {
    numofrecords = 0;
  }
  for (int i = 0; i < ns; ++i)
    numofsamples[i] = samplesperrecord[i] > 0 ? samplesperrecord[i] * numofrecords : 0;

  // What the recording is from now on: any later difference is a change.
  openlength = length;
  openidentity = {static_cast<unsigned long long>(seen.st_dev),
                  static_cast<unsigned long long>(seen.st_ino), static_cast<long long>(seen.st_size),
                  static_cast<long long>(seen.st_mtim.tv_sec),
                  static_cast<long long>(seen.st_mtim.tv_nsec)};
  // A failed read of the first records is kept, not a refusal: the rest of
  // the recording may still be read.
  fillcache(headersize);

  const char *annotationlabel = bdf ? edflayout::bdfannotationlabel : edflayout::edfannotationlabel;
  if (ns > 0 && std::strcmp(signalheaders[ns - 1].label, annotationlabel) == 0) {
    annotsignal = ns - 1;
    annotbuf.clear();
  }

  if (usetotaltime) applytotaltime();
  return 1;
}

void EDFfilehandler::applytotaltime()
{
  if (annotsignal < 0 || readannotbuffer(0) == 0) return;
  float total = 0;
  bool found = false;
  int number = 0;
  // One walk over record 0; the last "[Total time]" annotation wins.
  walktals(annotbuf.data(), annotbuf.size(), [&](const EDFtal &tal) {
    if (number++ > 0 && tal.text.compare(0, edflayout::totaltimelength, edflayout::totaltimetext) == 0) {
      total = decimaltofloat(tal.text.c_str() + edflayout::totaltimelength);
      found = true;
    }
    return false;
  });
  if (!found || numofsignals < 2 || recordduration == 0) return;
  // The inverse of totaltime(): the count that gives `total` seconds.
  const float factor = total / recordduration;
  for (int i = 0; i <= numofsignals - 2; ++i) {
    const float count = static_cast<float>(samplesperrecord[i]) * factor;
    // A count that no 64-bit integer holds, or a negative one, means the
    // annotation is wrong; the header's count then stands.
    if (std::isfinite(count) && count >= 0 && count < 9.2e18f)
      numofsamples[i] = static_cast<std::int64_t>(count);
  }
}

EDFfilehandler::SignalHeader EDFfilehandler::parsesignalheader(const char *area, int signal,
                                                               int ns)
{
  auto text = [&](int field) {
    const std::int64_t at = signalfieldposition(field, signal, ns) - 256;
    return headerfield(area + at, edflayout::signalfieldwidths[field]);
  };
  auto copy = [](char *dst, std::size_t capacity, const std::string &src) {
    const std::size_t n = std::min(src.size(), capacity - 1);
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
  };
  SignalHeader h;
  copy(h.label, sizeof h.label, text(EDF_FIELD_LABEL));
  copy(h.transducer, sizeof h.transducer, text(EDF_FIELD_TRANSDUCER));
  copy(h.dimension, sizeof h.dimension, text(EDF_FIELD_DIMENSION));
  h.physmin = decimaltofloat(text(EDF_FIELD_PHYSMIN).c_str());
  h.physmax = decimaltofloat(text(EDF_FIELD_PHYSMAX).c_str());
  h.digmin = fieldtoint(text(EDF_FIELD_DIGMIN).c_str());
  h.digmax = fieldtoint(text(EDF_FIELD_DIGMAX).c_str());
  copy(h.prefilter, sizeof h.prefilter, text(EDF_FIELD_PREFILTER));
  h.spr = fieldtoint(text(EDF_FIELD_SPR).c_str());
  return h;
}

int EDFfilehandler::getsignaldata(int signal, char *label, char *transducer, char *dimension,
                                  float *physmin, float *physmax, int *digmin, int *digmax,
                                  char *prefilter, int *spr)
{
  if (signal < 0 || signal >= numofsignals || file == nullptr) return 0;
  if (signal >= static_cast<int>(signalheaders.size())) return 0;
  const SignalHeader &h = signalheaders[signal];
  if (label) std::strcpy(label, h.label);
  if (transducer) std::strcpy(transducer, h.transducer);
  if (dimension) std::strcpy(dimension, h.dimension);
  if (physmin) *physmin = h.physmin;
  if (physmax) *physmax = h.physmax;
  if (digmin) *digmin = h.digmin;
  if (digmax) *digmax = h.digmax;
  if (prefilter) std::strcpy(prefilter, h.prefilter);
  if (spr) *spr = h.spr;
  return 1;
}

void EDFfilehandler::resetcursors()
{
  forgetappendwindows();
  cursors.clear();
  widecursors.clear();
  (samplewidth == 3 ? widecursors : cursors).assign(samplesperrecord.size(), SampleCursor());
}

std::int64_t EDFfilehandler::sampleoffset(int signal, std::int64_t index)
{
  if (signal < 0 || signal >= static_cast<int>(samplesperrecord.size()) || index < 0) return -1;
  if ((samplewidth == 3 ? widecursors : cursors).size() != samplesperrecord.size()) resetcursors();
  SampleCursor &c = cursor(signal);
  const std::int64_t spr = samplesperrecord[signal];
  if (c.first < 0 || index < c.first || index - c.first >= spr) {
    if (spr <= 0) return -1;
    const std::int64_t record = index / spr;
    // Past this the byte offset would not fit 64 bits; no file is that long.
    if (record > (INT64_MAX / (2 * samplewidth) - INT_MAX) / recordsize) return -1;
    c.first = record * spr;
    c.spr = spr;
    c.base = static_cast<std::int64_t>(headersize) + bytesof(record * recordsize + signaloffset[signal]);
  }
  return c.base + bytesof(index - c.first);
}

std::size_t EDFfilehandler::readat(std::int64_t offset, void *out, std::size_t count, int &error)
{
  error = 0;
  if (count == 0) return 0;
  errno = 0;
  if (!seekto(offset)) {
    error = lasterror();
    return 0;
  }
  errno = 0;
  const std::size_t got = std::fread(out, 1, count, file);
  if (got < count && std::ferror(file)) error = lasterror();
  // Neither an error nor the end of the file may stick to the stream.
  if (got < count) std::clearerr(file);
  return got;
}

void EDFfilehandler::notereadfailure(int error, EDFreadpart part, int signal, std::int64_t record,
                                     std::int64_t offset)
{
  ++unreads;
  if (firstreadfailure.error != 0) return;
  firstreadfailure = EDFreadfailure{error, part, signal, record, offset};
}

std::string EDFfilehandler::readfailurereason() const
{
  return firstreadfailure.error != 0 ? std::strerror(firstreadfailure.error) : "";
}

std::string EDFfilehandler::readfailureplace() const
{
  const EDFreadfailure &f = firstreadfailure;
  const std::string at = f.offset >= 0 ? " at byte " + std::to_string(f.offset) : "";
  switch (f.part) {
  case EDF_READ_NOWHERE: return "";
  case EDF_READ_HEADER: return "the header";
  case EDF_READ_SAMPLES:
    return f.signal >= 0 ? "samples of signal " + std::to_string(f.signal + 1) + at : "samples" + at;
  case EDF_READ_ANNOTATIONS:
    return "the annotations of data record " + std::to_string(f.record) + at;
  }
  return "";
}

bool EDFfilehandler::filechanged()
{
  return lookforchange(true);
}

bool EDFfilehandler::lookforchange(bool bypath)
{
  if (changed) return true;
  if (file == nullptr || openlength < 0) return false;
  struct stat byfile;
  bool same = fstat(fileno(file), &byfile) == 0
              && static_cast<unsigned long long>(byfile.st_dev) == openidentity.device
              && static_cast<unsigned long long>(byfile.st_ino) == openidentity.inode
              && static_cast<long long>(byfile.st_size) == openidentity.size
              && static_cast<long long>(byfile.st_mtim.tv_sec) == openidentity.seconds
              && static_cast<long long>(byfile.st_mtim.tv_nsec) == openidentity.nanoseconds;
  // The stream still reads the file that was opened; the path may by now
  // name another one (a recorder that writes anew and renames).
  if (same && bypath) {
    struct stat named;
    same = stat(filename.c_str(), &named) == 0 && named.st_dev == byfile.st_dev
           && named.st_ino == byfile.st_ino;
    lastpathcheck = std::chrono::steady_clock::now();
  }
  changed = !same;
  return changed;
}

bool EDFfilehandler::mayread()
{
  // What the descriptor reads is compared before every read, since reading
  // a file changed in place would mix its new bytes with the old layout.
  // A path that names another file by now changes nothing that is read,
  // and looking it up costs more than a cache fill: it is looked at now
  // and then.
  const auto now = std::chrono::steady_clock::now();
  return !lookforchange(now - lastpathcheck >= pathcheckinterval);
}

std::int64_t EDFfilehandler::filelength()
{
  return openlength >= 0 ? openlength : streamlength();
}

void EDFfilehandler::fillcache(std::int64_t offset, int signal)
{
  forgetappendwindows();
  const std::int64_t capacity = bytesof(cachesize);
  // A changed file is never read again: the window keeps what the file
  // held, and nothing of another layout gets into it.
  if (!mayread()) {
    ++unreads;
    return;
  }
  cachestart = offset;
  unsigned char *bytes = cachebuf.data();
  // A window that begins before the file (a negative header size) holds
  // zeros up to byte 0 and the file's bytes from there on, as any other.
  const std::int64_t skip = offset < 0 ? std::min(-offset, capacity) : 0;
  std::size_t got = 0;
  int error = 0;
  // Past the end of the file there is nothing to read, nor always a place
  // to seek to (a header can put samples petabytes out).
  const std::int64_t length = file != nullptr ? filelength() : -1;
  if (skip < capacity && offset + skip < length)
    got = readat(offset + skip, bytes + skip, static_cast<std::size_t>(capacity - skip), error);
  // Whatever lies past the end of the file reads as 0 without a separate
  // check; so does a last sample cut short by it.
  const std::size_t read = static_cast<std::size_t>(skip) + got;
  const std::size_t whole = read - read % static_cast<std::size_t>(samplewidth);
  std::memset(bytes, 0, static_cast<std::size_t>(skip));
  std::memset(bytes + whole, 0, static_cast<std::size_t>(capacity) - whole);
  // Bytes whose read failed are no zeros of the file: they are not valid.
  cachevalid = error != 0 ? static_cast<std::int64_t>(whole) : capacity;
  if (error != 0)
    notereadfailure(error, EDF_READ_SAMPLES, signal, -1, offset + static_cast<std::int64_t>(read));
}

int EDFfilehandler::getdatamiss(int signal, std::int64_t index)
{
  const std::int64_t off = sampleoffset(signal, index);
  if (off < 0) return 0;
  if (!inwindow(off)) fillcache(off, signal);
  return cachedread(off) ? cachedsample(off - cachestart) : 0;
}

std::int64_t EDFfilehandler::getsamples(int signal, std::int64_t first, std::int64_t count,
                                        int *out)
{
  if (count <= 0 || out == nullptr) return 0;
  std::int64_t k = 0;
  // Before the start of the file, and where no sample can lie, getdata()
  // gives 0.
  auto zeros = [&](std::int64_t upto) {
    for (; k < upto; ++k) out[k] = 0;
  };
  const bool valid = signal >= 0 && signal < static_cast<int>(samplesperrecord.size())
                     && samplesperrecord[signal] > 0;
  if (!valid) {
    zeros(count);
    return count;
  }
  if (first < 0) zeros(std::min(count, -first));
  while (k < count) {
    const std::int64_t index = first + k;
    const std::int64_t off = sampleoffset(signal, index);
    // Before byte 0 (a negative header size) or beyond what 64 bits hold.
    if (off < 0) {
      out[k++] = 0;
      continue;
    }
    if (!inwindow(off)) fillcache(off, signal);
    // A sample the file did not give is not delivered, nor any after it.
    if (!cachedread(off)) break;
    // The signal's samples lie together up to the end of its part of the
    // record, and the cache holds them up to the end of what it read.
    const SampleCursor &c = cursor(signal);
    const std::int64_t inrecord = c.first + c.spr - index;
    const std::int64_t incache = (cachestart + cachevalid - off) / samplewidth;
    const std::int64_t run = std::min({inrecord, incache, count - k});
    const unsigned char *__restrict b = cachebuf.data() + (off - cachestart);
    int *__restrict o = out + k;
    // One loop per width, in blocks of a fixed length that the compiler
    // turns into vector code without a check of its own.
    std::int64_t j = 0;
    if (samplewidth == 3) {
      for (; j + 16 <= run; j += 16)
        for (int i = 0; i < 16; ++i) o[j + i] = decodesample<3>(b + 3 * (j + i));
      for (; j < run; ++j) o[j] = decodesample<3>(b + 3 * j);
    } else {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      // The file's byte order is the host's: copied as 16-bit integers,
      // then widened.
      for (; j + 16 <= run; j += 16) {
        std::int16_t v[16];
        std::memcpy(v, b + 2 * j, sizeof v);
        for (int i = 0; i < 16; ++i) o[j + i] = v[i];
      }
#endif
      for (; j < run; ++j) o[j] = decodesample<2>(b + 2 * j);
    }
    k += run;
  }
  return k;
}

std::int64_t EDFfilehandler::samplesinfile(int signal)
{
  if (signal < 0 || signal >= static_cast<int>(samplesperrecord.size())) return 0;
  const std::int64_t spr = samplesperrecord[signal];
  if (spr <= 0 || recordsize <= 0) return 0;
  const std::int64_t length = filelength();
  if (length < 0) return INT64_MAX;  // unknown: nothing may be skipped
  // A sample counts when all its bytes lie before the end of the file.
  const std::int64_t data = length - static_cast<std::int64_t>(headersize);
  if (data < samplewidth) return 0;
  const std::int64_t recordbytes = bytesof(recordsize);
  const std::int64_t records = data / recordbytes;
  const std::int64_t within = (data - records * recordbytes) / samplewidth - signaloffset[signal];
  return records * spr + std::clamp<std::int64_t>(within, 0, spr);
}

float EDFfilehandler::totaltime(int signal)
{
  if (signal < 0 || signal >= static_cast<int>(samplesperrecord.size())) return 0;
  if (samplesperrecord[signal] <= 0) return 0;
  return static_cast<float>(numofsamples[signal]) * recordduration
         / static_cast<float>(samplesperrecord[signal]);
}

int EDFfilehandler::numofgraphsingals() const
{
  return annotsignal != -1 ? numofsignals - 1 : numofsignals;
}

bool EDFfilehandler::annotareaextent(std::int64_t record, std::int64_t &start,
                                     std::int64_t &present, std::int64_t &bytes)
{
  const std::int64_t spr = samplesperrecord[annotsignal];
  if (spr <= 0 || record < 0 || record > INT64_MAX / spr) return false;
  start = sampleoffset(annotsignal, record * spr);
  if (start < 0) return false;
  // Only the bytes the file holds are read: past its end the area reads as
  // zero, and two zero bytes end any list, so a huge announced area in a
  // short file costs nothing.
  const std::int64_t length = filelength();
  const std::int64_t whole = bytesof(spr);
  present = length > start ? std::min(length - start, whole) : 0;
  bytes = present < whole ? std::min(present + 2, whole) : whole;
  return true;
}

int EDFfilehandler::readannotbuffer(std::int64_t record)
{
  return loadannotbuffer(record, true);
}

int EDFfilehandler::loadannotbuffer(std::int64_t record, bool checkchange)
{
  if (annotsignal < 0) return 0;
  annotbuf.clear();
  std::int64_t start = 0, present = 0, bytes = 0;
  if (!annotareaextent(record, start, present, bytes)) return 1;
  annotbuf.assign(static_cast<std::size_t>(bytes), 0);
  // The area holds what the file gave up to `given`; nothing after a byte
  // that could not be read may become part of a TAL.
  std::int64_t given = bytes;
  if (present > 0) {
    const bool cached = start >= cachestart && start + present <= cachestart + cachevalid;
    if (cached) {
      // Served below from the cache alone: nothing to read.
    } else if (checkchange && !mayread()) {
      given = 0;
      ++unreads;
    } else {
      int error = 0;
      const std::size_t got = readat(start, annotbuf.data(), static_cast<std::size_t>(present), error);
      if (error != 0) {
        given = static_cast<std::int64_t>(got);
        notereadfailure(error, EDF_READ_ANNOTATIONS, annotsignal, record,
                        start + static_cast<std::int64_t>(got));
      }
    }
  }
  // Samples are read through the cache everywhere else; where the area
  // overlaps what the cache holds, the cached bytes are the ones getdata()
  // gives.
  const std::int64_t from = std::max(start, cachestart);
  const std::int64_t to = std::min(start + bytes, cachestart + cachevalid);
  if (from < to) {
    std::memcpy(annotbuf.data() + (from - start), cachebuf.data() + (from - cachestart),
                static_cast<std::size_t>(to - from));
    if (from - start <= given) given = std::max(given, to - start);
  }
  annotbuf.resize(static_cast<std::size_t>(std::min(given, bytes)));
  return 1;
}

std::int64_t EDFfilehandler::walkannotbuffers(
    std::int64_t first, std::int64_t last,
    const std::function<bool(std::int64_t, const unsigned char *, std::size_t)> &visit)
{
  if (annotsignal < 0 || samplesperrecord[annotsignal] <= 0) return 0;
  first = std::max<std::int64_t>(first, 0);
  const std::int64_t recordbytes = bytesof(recordsize);
  const std::int64_t areabytes = bytesof(samplesperrecord[annotsignal]);
  // Reading a small record whole costs no more than reading its area, and
  // when the area is most of the record there is little else to skip.
  constexpr std::int64_t span = std::int64_t{1} << 20;
  const bool together = recordbytes > 0 && recordbytes <= span
                        && (recordbytes <= 4096 || recordbytes <= 4 * areabytes);
  const std::int64_t group =
      together ? std::max<std::int64_t>(1, span / recordbytes) : std::int64_t{256};
  std::vector<unsigned char> block;
  std::int64_t given = 0;
  for (std::int64_t r = first; r < last;) {
    const std::int64_t n = std::min(group, last - r);
    std::int64_t from = 0, present = 0, bytes = 0, lastfrom = 0, lastpresent = 0, lastbytes = 0;
    bool read = false;
    if (together && n > 1 && annotareaextent(r, from, present, bytes)
        && annotareaextent(r + n - 1, lastfrom, lastpresent, lastbytes) && lastpresent > 0
        && mayread()) {
      const std::int64_t to = lastfrom + lastpresent;
      block.resize(static_cast<std::size_t>(to - from));
      int error = 0;
      read = readat(from, block.data(), block.size(), error) == block.size() && error == 0;
    }
    if (!read) {
      // One at a time, as readannotbuffer() reads them: it also tells a
      // failed read, a changed file and areas past the end of the file.
      // Whether the file changed is looked at once for the group, since a
      // look can cost as much as the read of a small area.
      const bool unchanged = mayread();
      for (std::int64_t k = 0; k < n; ++k, ++r, ++given) {
        if (unchanged)
          loadannotbuffer(r, false);
        else
          readannotbuffer(r);
        if (!visit(r, annotbuf.data(), annotbuf.size())) return given + 1;
      }
      continue;
    }
    std::vector<unsigned char> area;
    for (std::int64_t k = 0; k < n; ++k, ++r, ++given) {
      std::int64_t start = 0;
      annotareaextent(r, start, present, bytes);
      // Every area of the group lies wholly in the file: only the last
      // record can reach past its end, and that one was read as it lies.
      area.assign(block.begin() + (start - from), block.begin() + (start - from + present));
      area.resize(static_cast<std::size_t>(bytes), 0);
      if (!visit(r, area.data(), area.size())) return given + 1;
    }
  }
  return given;
}

int EDFfilehandler::getannotation(std::int64_t record, int number, std::string &text,
                                  std::string *onset, int sig)
{
  char label[17] = {};
  bool labelok = true;
  if (sig != -1)
    labelok = getsignaldata(sig, label, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr) == 1;
  if (annotsignal == -1) return 0;
  text.clear();
  if (onset) onset->clear();
  if (!labelok) return 0;
  readannotbuffer(record);

  const std::size_t labellen = std::strlen(label);
  int counter = 0;
  bool found = false;
  walktals(annotbuf.data(), annotbuf.size(), [&](const EDFtal &tal) {
    if (sig == -1) {
      if (counter++ != number) return false;
      text = tal.text;
    } else {
      const std::string &t = tal.text;
      const std::size_t open = t.find('{');
      const std::size_t close = t.find('}');
      if (open == std::string::npos || close == std::string::npos || close < open) return false;
      const std::size_t n = close - open - 1;
      if (n > labellen || t.compare(open + 1, n, label, n) != 0) return false;
      if (counter++ != number) return false;
      text = t.substr(close + 1);
    }
    if (onset) *onset = tal.onsetandduration();
    found = true;
    return true;
  });
  return found ? 1 : 0;
}

int EDFfilehandler::getannotation(std::int64_t record, int number, char *text,
                                  std::size_t textsize, char *onset, std::size_t onsetsize,
                                  int sig)
{
  std::string t, o;
  const bool untouched = annotsignal == -1;
  int result = getannotation(record, number, t, onset ? &o : nullptr, sig);
  if (untouched) return result;
  copyout(t, text, textsize);
  if (onset) copyout(o, onset, onsetsize);
  return result;
}

void EDFfilehandler::getdescriptionstr(char *out, std::size_t outsize)
{
  std::string s;
  char line[512];
  s += "Filename :" + filename;
  s += std::string("\nPatient:") + patientid;
  s += std::string("\nRecord id:") + recordid;
  s += std::string("\nDate:") + startdate;
  s += std::string("\nTime:") + starttime;
  std::snprintf(line, sizeof line,
                "\nNum of data recs:%lld\nRecording duration: %f\nNum of Signals:%d\n",
                static_cast<long long>(numofrecords), static_cast<double>(recordduration),
                numofsignals);
  s += line;
  for (int i = 0; i < numofsignals; ++i) {
    char label[17] = {}, transducer[81] = {}, dimension[9] = {};
    int spr = 0;
    getsignaldata(i, label, transducer, dimension, nullptr, nullptr, nullptr, nullptr, nullptr,
                  &spr);
    std::snprintf(line, sizeof line,
                  "\nSignal %d.\nSig name:%s\nTrd t:%s\nDim:%s\nSamples[disk]:%d\n", i + 1,
                  label, transducer, dimension, spr);
    s += line;
    const bool known = i < static_cast<int>(signaloffset.size());
    std::snprintf(line, sizeof line, "offset :%lld\nsamples[mem]:%d\n",
                  static_cast<long long>(known ? signaloffset[i] : 0),
                  known ? samplesperrecord[i] : 0);
    s += line;
  }
  copyout(s, out, outsize);
}

void EDFfilehandler::closestream()
{
  if (file == nullptr) return;
  flushpending();
  std::fclose(file);
  file = nullptr;
  streamwritable = false;
  pending.clear();
  forgetappendwindows();
}

int EDFfilehandler::closefile()
{
  if (file == nullptr) return 0;
  if (!readonly && streamwritable) finishfile();
  closestream();
  return 0;
}
