#ifndef SORVANE_EDF_EDFFILEHANDLER_H
#define SORVANE_EDF_EDFFILEHANDLER_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Brings a decimal text to the decimal separator that the C library's
// current numeric locale expects, so that both "0.5" and "0,5" convert to
// one half whatever the locale.  The recording's decimal fields and the
// window's zoom field go through this one function.
void setdecimalseparator(char *text);
void setdecimalseparator(std::string &text);

// Reads a decimal text as a float whatever the locale, '.' or ',' as separator.
float decimaltofloat(const char *text);

// Why the last openfile() refused a file.
enum EDFopenerror {
  EDF_OPEN_OK = 0,
  EDF_OPEN_CANNOT_OPEN,
  EDF_OPEN_NOT_A_FILE,
  EDF_OPEN_TOO_SHORT,
  EDF_OPEN_NEGATIVE_SIGNALS,
  EDF_OPEN_READ_ERROR,  // the header could not be read; openerrordescription() gives the system's reason
  EDF_OPEN_NO_MEMORY,
};

// Which part of the file a failed read was for.
enum EDFreadpart {
  EDF_READ_NOWHERE = 0,   // no read has failed
  EDF_READ_HEADER,        // the fixed or a signal header
  EDF_READ_SAMPLES,       // samples, through the cache
  EDF_READ_ANNOTATIONS,   // a data record's annotation area
};

// The first read of the open file that failed: kept until the next open.
struct EDFreadfailure {
  int error = 0;                      // the errno the read gave; 0 when no read has failed
  EDFreadpart part = EDF_READ_NOWHERE;
  int signal = -1;                    // the signal whose samples were asked for, or -1
  std::int64_t record = -1;           // the data record of an annotation area, or -1
  std::int64_t offset = -1;           // byte offset of the first byte that could not be read
};

// The one class through which the program touches a recording: reading
// EDF, EDF+, BDF and BDF+ headers, signal parameters, samples (through a
// sample cache) and annotations, and writing new EDF and EDF+ files.  Plain
// C++ on the C library's streams.
//
// EDF stores each sample in 2 bytes, BDF (version field 0xFF "BIOSEMI") in
// 3: little-endian two's complement both.  Everything that turns samples
// into bytes goes through the open file's `samplewidth`.
class EDFfilehandler {
public:
  // A sample cache of `cachecapacity` samples (at least 1): 2 x that many
  // bytes of an EDF file, 3 x of a BDF file, covering as many samples of
  // either.
  explicit EDFfilehandler(std::int64_t cachecapacity);
  ~EDFfilehandler();
  EDFfilehandler(const EDFfilehandler &) = delete;
  EDFfilehandler &operator=(const EDFfilehandler &) = delete;

  // Reading side.
  //
  // Opens `path` and reads its whole header, which from then on is served
  // from memory.  With `readonly` set before, the file is opened "rb" and
  // never for writing; otherwise "rb+", falling back to "rb".  Returns 1,
  // or 0 with openerror() telling why.  What the open saw of the file (its
  // size, modification time and inode) is what filechanged() compares with.
  int openfile(const char *path);
  int closefile();
  // Reads a field of `width` bytes (dst holds width + 1) from the stream's
  // position; a failed read gives the empty text and is kept as a header
  // read failure.
  void readfilestr(char *dst, int width);
  // Signal `signal`'s header entries as read at the open, into every output
  // that is not null: label (17 bytes), transducer type (81), physical
  // dimension (9), prefiltering (81), each with its terminator.  Returns 1,
  // or 0 with the outputs untouched when there is no such signal or no open
  // file.  Reads nothing from the file.
  int getsignaldata(int signal, char *label, char *transducer, char *dimension,
                    float *physmin, float *physmax, int *digmin, int *digmax,
                    char *prefilter, int *spr);
  // Sample `index` of `signal`, sign-extended from the file's 16 or 24
  // bits; 0 before the start of the file, past its end, for a bad signal
  // and where no sample can lie.  Reads the file only when the sample lies
  // outside the cache window, and then refills the window from it.  Also 0
  // for a sample whose bytes could not be read, or that would need a read
  // once the file has changed (see getsamples(), which tells these apart).
  int getdata(int signal, std::int64_t index)
  {
    // Reading on through the current record from the cache: no division,
    // no layout lookups, no call into the C library.  The vector the
    // signal's cursor is in tells the sample width.
    const std::size_t s = static_cast<std::size_t>(signal);
    int value;
    if (s < cursors.size()) {
      if (cached<2>(cursors[s], index, value)) return value;
    } else if (s < widecursors.size()) {
      if (cached<3>(widecursors[s], index, value)) return value;
    }
    return getdatamiss(signal, index);
  }
  // Copies samples first .. first + count - 1 of `signal` into out[0 .. count),
  // each exactly as getdata(signal, first + k) gives it (0 before the start of
  // the file and past its end), through the same cache, a record's run of
  // samples at a time.  Returns the number of leading samples delivered, and
  // stops before the first sample whose bytes could not be read or would need
  // a read after the file changed on disk: count when all were delivered, 0
  // when count is not positive.  out[k] from the result on is left as it was.
  std::int64_t getsamples(int signal, std::int64_t first, std::int64_t count, int *out);
  // Seconds of signal `signal` in the file: numofsamples x recordduration
  // / samplesperrecord, in single precision; 0 for a bad signal or one
  // without samples per record.  Reads nothing.
  float totaltime(int signal);
  // Samples of `signal` from index 0 up to this one may lie in the file as
  // the open found it; every one from here on lies past its end and reads
  // as 0.  Reads nothing unless this handler has written to the file.
  std::int64_t samplesinfile(int signal);
  int numofgraphsingals() const;
  // TAL number `number` of data record `record`; see the .cpp for the
  // numbering.  Outputs are cut to their capacities (terminator included);
  // the std::string form hands out whole texts.  A TAL whose bytes could
  // not all be read (see readannotbuffer()) is not there: 0.
  int getannotation(std::int64_t record, int number, char *text, std::size_t textsize,
                    char *onset, std::size_t onsetsize, int sig);
  int getannotation(std::int64_t record, int number, std::string &text, std::string *onset,
                    int sig);
  // Loads record `record`'s annotation area into annotbuf, through the cache
  // where it overlaps it.  annotbuf ends before the first byte that could
  // not be read (or would need a read after the file changed), so that no
  // TAL is ever made of bytes the file did not give; past the end of the
  // file the area reads as zeros.  Returns 1, or 0 without an annotation
  // signal.
  int readannotbuffer(std::int64_t record);
  // Gives the annotation area of every record from `first` up to `last` - 1,
  // in order, to visit(record, bytes, size), each exactly as
  // readannotbuffer() would leave annotbuf; visit returns false to stop.
  // Where records are small beside their areas, many records are read at
  // once, so that a recording of a million tiny records is walked in a few
  // reads instead of millions.  Leaves annotbuf undefined.  Returns the
  // number of records given; 0 without an annotation signal or when it has
  // no samples per record.
  std::int64_t walkannotbuffers(
      std::int64_t first, std::int64_t last,
      const std::function<bool(std::int64_t record, const unsigned char *bytes, std::size_t size)>
          &visit);
  void getdescriptionstr(char *out, std::size_t outsize);
  // The reason the last openfile() returned 0, in words for the user; for a
  // read error the system's reason ("Input/output error").
  EDFopenerror openerror() const { return lastopenerror; }
  const char *openerrordescription() const;

  // The first read of the open file that failed, if any.  A failed read is
  // never turned into data: the cache remembers which of its bytes were
  // really read (or lie past the end of the file) and getsamples() and
  // readannotbuffer() stop before the others.
  const EDFreadfailure &readfailure() const { return firstreadfailure; }
  // The system's reason for it ("Input/output error"), or "".
  std::string readfailurereason() const;
  // Where it happened, in words: "the header", "samples of signal 3 at
  // byte 123456", "the annotations of data record 7 at byte 123456".
  std::string readfailureplace() const;
  // Reads that failed, or were not made because the file had changed,
  // since the open; a caller compares it before and after to learn whether
  // what it asked for was read whole.
  std::int64_t unreadcount() const { return unreads; }

  // Whether the file opened for reading is no longer the one the open
  // read: its size, modification time (to the nanosecond) or, through its
  // path, its inode differ.  Looks now (fstat and stat) and remembers a
  // change: from then on no byte is read from the file, and what the cache
  // holds is all it gives.  Before every read of samples or annotations
  // the descriptor is compared; the path at most every tenth of a second.
  // Always false for a file this handler writes.
  bool filechanged();
  // The same without looking: whether a change has been seen.
  bool changeseen() const { return changed; }
  // True when the open stream accepts writes.
  bool iswritable() const { return file != nullptr && streamwritable; }
  // Hands every byte written so far to the file, which the writer
  // otherwise keeps back until it must seek away, reads, or closes.
  // Returns 1, or 0 when the file did not take them all (they are then lost).
  int flushwrites();

  // Writing side: new EDF files, samples and records.  A file is marked
  // EDF+C once its annotation signal is added; one without stays plain EDF.
  // On a BDF file opened for writing, samples are written in its 3 bytes.
  void writefilestr(const char *text, int width);
  int opennewfile(const char *path, const char *patient, const char *recording,
                  const char *date, const char *time, float duration, int ns);
  int addsignaldata(const char *label, const char *transducer, const char *dimension,
                    float physmin, float physmax, int digmin, int digmax,
                    const char *prefilter, int spr);
  int addannotsignaldata(int spr);
  // Writes `value` as sample `index` of `signal` (in 3 bytes, sign-extended,
  // on a BDF file opened for writing), appending records up to it first:
  // 2 when it appended, 1 when not, 0 when refused or not written.
  int putdata(int signal, std::int64_t index, std::int16_t value);
  void addemptyrecord();
  // Writes `value` as the next sample of `signal` (index numofsamples[signal]);
  // results as putdata().
  int appenddata(int signal, std::int16_t value)
  {
    // Writing on through a record held back in memory: a few stores, no call.
    if (static_cast<std::size_t>(signal) < appendwindows.size()) {
      const AppendWindow &w = appendwindows[signal];
      const std::int64_t index = numofsamples[signal];
      const int width = samplewidth;
      if (index >= w.first && index < w.end) {
        const std::int64_t at = w.at + bytesof(index - w.first);
        // Every field is read before the bytes are stored: a byte store
        // may alias any of them, and would make the compiler read them again.
        unsigned char *p = pending.data() + at;
        numofsamples[signal] = index + 1;
        streamposition = pendingstart + at + width;
        const auto v = static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
        p[0] = static_cast<unsigned char>(v);
        p[1] = static_cast<unsigned char>(v >> 8);
        if (width == 3) p[2] = static_cast<unsigned char>(v >> 16);
        return 1;
      }
    }
    return appenddatamiss(signal, value);
  }

  // Annotation editing.
  int addannotation(float onset, const char *text, int signal);
  int writeannotbuffer(std::int64_t record);
  int delannotation(std::int64_t record, int number);
  // The annotations the record holds afterwards; -1 when the stream
  // cannot be written, which 0 ("none left") could not tell.
  int delannotation(std::int64_t record, const char *text);

  FILE *file = nullptr;                  // the open stream; null when no file is open
  std::string filename;                  // the path last given to openfile or opennewfile
  char patientid[81] = {};               // local patient identification, trailing blanks removed
  char recordid[81] = {};                // local recording identification, trailing blanks removed
  char startdate[9] = {};                // start date text as stored (dd.mm.yy), not parsed
  char starttime[9] = {};                // start time text as stored (hh.mm.ss), not parsed
  int headersize = 0;                    // byte offset of the first data record, from the header
  std::int64_t numofrecords = 0;         // number of data records the file holds
  float recordduration = 0;              // duration of one data record, seconds
  int numofsignals = 0;                  // signals in the file, the annotation signal included
  std::int64_t recordsize = 0;           // samples in one data record, all signals together
  std::vector<std::int64_t> signaloffset;   // index of signal i's first sample inside a record
  std::vector<int> samplesperrecord;     // samples of signal i in one data record, as stored
  std::vector<std::int64_t> numofsamples;   // samples of signal i in the whole file
  int samplewidth = 2;                   // bytes per stored sample: 2 for EDF, 3 for BDF
  int annotsignal = -1;                  // index of the EDF+ or BDF+ annotation signal, -1 when none
  std::vector<unsigned char> annotbuf;   // one data record's annotation area (samplewidth x spr bytes), as stored
  bool usetotaltime = true;              // apply and write the "[Total time]" annotation
  bool readonly = false;                 // closing only closes the stream, writes nothing
  int numofaddedsignals = 0;             // signal headers the writer has filled so far
  std::vector<unsigned char> cachebuf;   // sample cache: a copy of samplewidth x cachesize file bytes
  std::int64_t cachesize = 0;            // capacity of the cache, samples (2 or 3 bytes each)
  std::int64_t cachestart = 0;           // file offset of the first byte held in cachebuf

private:
  // One signal's header entries as the open read them, or as the writer
  // wrote them: served by getsignaldata() without touching the file.
  struct SignalHeader {
    char label[17] = {};
    char transducer[81] = {};
    char dimension[9] = {};
    float physmin = 0;
    float physmax = 0;
    int digmin = 0;
    int digmax = 0;
    char prefilter[81] = {};
    int spr = 0;
  };
  std::vector<SignalHeader> signalheaders;
  // The entries of signal `signal` in a signal header of `ns` signals held
  // in `area` (256 * ns bytes), read by the rules every header field follows.
  static SignalHeader parsesignalheader(const char *area, int signal, int ns);

  // Byte offset in the file of sample `index` of `signal`, or -1 when the
  // sample cannot lie in the file (bad signal, no samples per record,
  // negative index, or an offset beyond what 64 bits hold).
  std::int64_t sampleoffset(int signal, std::int64_t index);
  int getdatamiss(int signal, std::int64_t index);
  // Bytes that `samples` stored samples take in the open file: the one
  // place where the sample width enters an offset or a size.
  std::int64_t bytesof(std::int64_t samples) const { return samples * samplewidth; }
  // The sample at byte `at` of the cache, stored little-endian whatever the
  // host's byte order.
  int cachedsample(std::int64_t at) const
  {
    return samplewidth == 3 ? decodesample<3>(cachebuf.data() + at)
                            : decodesample<2>(cachebuf.data() + at);
  }
  template <int width>
  static int decodesample(const unsigned char *b)
  {
    if (width == 3) {
      const std::int32_t v = b[0] | (b[1] << 8) | (b[2] << 16);
      return (v ^ 0x800000) - 0x800000;
    }
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[0] | (b[1] << 8)));
  }
  // Fills the cache from byte offset `offset` on, for a sample of `signal`:
  // every read of samples from the file goes through here or through
  // readannotbuffer().  Once the file has changed it reads nothing and the
  // window stays where it is.
  void fillcache(std::int64_t offset, int signal = -1);
  // Whether the sample at byte `off` is in the cache as read from the file.
  bool cachedread(std::int64_t off) const
  {
    return off >= cachestart && off + samplewidth <= cachestart + cachevalid;
  }
  // Whether it lies in the cache window at all, read or not.
  bool inwindow(std::int64_t off) const
  {
    return off >= cachestart && off + samplewidth <= cachestart + bytesof(cachesize);
  }
  // Whether the file may still be read: it has not changed since the open.
  bool mayread();
  // filechanged(), looking at the path too when `bypath`.
  bool lookforchange(bool bypath);
  static constexpr std::chrono::milliseconds pathcheckinterval{100};
  std::chrono::steady_clock::time_point lastpathcheck;
  // Keeps the first failed read; `error` is the errno it gave.
  void notereadfailure(int error, EDFreadpart part, int signal, std::int64_t record,
                       std::int64_t offset);
  // Reads `count` bytes at `offset` into `out`; the number read, which is
  // short at the end of the file.  `error` gets the errno of a read that
  // failed, 0 when none did.
  std::size_t readat(std::int64_t offset, void *out, std::size_t count, int &error);
  // Length of the file as the open found it, or of the stream while this
  // handler writes it.
  std::int64_t filelength();
  // Where record `record`'s annotation area starts in the file, how many of
  // its bytes the file holds, and how many bytes annotbuf gets for it (the
  // held ones and two zeros, which end any list); false where no area can lie.
  // readannotbuffer(), looking whether the file changed first only when
  // `checkchange` is set: a caller that has just looked need not again.
  int loadannotbuffer(std::int64_t record, bool checkchange);
  bool annotareaextent(std::int64_t record, std::int64_t &start, std::int64_t &present,
                       std::int64_t &bytes);
  // Position of entry `field` (0 label ... 9 reserved) of signal `signal`
  // in a signal header of `ns` signals.
  static std::int64_t signalfieldposition(int field, int signal, int ns);
  // Current length of the stream in bytes, or -1.
  std::int64_t streamlength();
  bool seekto(std::int64_t offset);
  // Hands the held-back writes to the file and closes the stream.
  void closestream();
  // openfile() past its bookkeeping: reads and checks the header.
  int openheader();
  void applytotaltime();
  // Adds the "[Total time]" annotation and rewrites the identification and
  // record-count fields of a writable file before it is closed.
  void finishfile();

  bool streamwritable = false;
  EDFopenerror lastopenerror = EDF_OPEN_OK;
  std::string openerrortext;             // openerrordescription() of a read error
  EDFreadfailure firstreadfailure;
  std::int64_t unreads = 0;
  // Bytes from cachestart on that hold what the file gave (or zeros past
  // its end); bytes after them could not be read.
  std::int64_t cachevalid = 0;
  // What the open saw of the file; -1 in openlength while the handler
  // writes the file (its own writes change it) or holds none.
  std::int64_t openlength = -1;
  struct FileIdentity {
    unsigned long long device = 0, inode = 0;
    long long size = -1, seconds = 0, nanoseconds = 0;
  };
  FileIdentity openidentity;
  bool changed = false;
  // Per signal: where the data record read last lies, so that reading on
  // through it needs neither a 64-bit division nor the offset arithmetic.
  struct SampleCursor {
    std::int64_t first = -1;  // sample index of the record's first sample of the signal
    std::int64_t spr = 0;     // samples per record of the signal
    std::int64_t base = 0;    // byte offset of sample `first`
  };
  // The cursors of a file of 2-byte samples, or (widecursors) of one of
  // 3-byte samples; the other vector is empty.
  std::vector<SampleCursor> cursors;
  std::vector<SampleCursor> widecursors;
  SampleCursor &cursor(int signal) { return (samplewidth == 3 ? widecursors : cursors)[signal]; }
  // Sample `index` from the cache into `value` when it lies in the record
  // of cursor `c` and in the cache window; `width` is the open file's
  // samplewidth, a constant to the compiler.
  template <int width>
  bool cached(const SampleCursor &c, std::int64_t index, int &value) const
  {
    const std::uint64_t d = static_cast<std::uint64_t>(index) - static_cast<std::uint64_t>(c.first);
    if (d >= static_cast<std::uint64_t>(c.spr)) return false;
    const std::int64_t at = c.base + width * static_cast<std::int64_t>(d) - cachestart;
    // Only bytes the file gave: past them lie bytes whose read failed.
    // Samples lie a whole number of widths from the window's start, so a
    // sample that begins inside the valid bytes lies wholly inside them.
    if (static_cast<std::uint64_t>(at) >= static_cast<std::uint64_t>(cachevalid)) return false;
    value = decodesample<width>(cachebuf.data() + at);
    return true;
  }
  // Forgets every cursor; called whenever the record layout or the sample
  // width changes.
  void resetcursors();

  // Writing side.  Writes `count` bytes at `offset` and keeps the cache a
  // copy of the file; false when the stream did not take them.  Writes
  // that follow on from one another, or land inside the bytes held back,
  // are gathered in memory and reach the file in one write: the C
  // library's own buffer would be re-read from the file on every seek.
  bool writeat(std::int64_t offset, const unsigned char *bytes, std::size_t count);
  bool flushpending();
  int appenddatamiss(int signal, std::int16_t value);
  // Appends one data record with its time-keeping TAL; false when not written.
  bool appendrecord();
  // Where the next writefilestr() goes: the end of the last write, -1 when unknown.
  std::int64_t streamposition = -1;
  std::vector<unsigned char> pending;    // bytes written but held back, for the file from pendingstart on
  std::int64_t pendingstart = 0;
  std::vector<unsigned char> recordbuffer;  // the record appendrecord() composes
  // Per signal: the samples appenddata() may store straight into `pending`,
  // indices [first, end) at byte at + samplewidth x (index - first) of it.
  // Set by appenddatamiss(), forgotten whenever `pending` is handed to the
  // file, the cache window moves or the record layout changes.
  struct AppendWindow {
    std::int64_t first = 0;
    std::int64_t end = 0;
    std::int64_t at = 0;
  };
  std::vector<AppendWindow> appendwindows;
  void forgetappendwindows() { appendwindows.clear(); }
};

// Field indices for signalfieldposition(), in signal-header order.
enum EDFsignalfield {
  EDF_FIELD_LABEL = 0,
  EDF_FIELD_TRANSDUCER,
  EDF_FIELD_DIMENSION,
  EDF_FIELD_PHYSMIN,
  EDF_FIELD_PHYSMAX,
  EDF_FIELD_DIGMIN,
  EDF_FIELD_DIGMAX,
  EDF_FIELD_PREFILTER,
  EDF_FIELD_SPR,
  EDF_FIELD_RESERVED,
};

#endif
