// libFuzzer target for the writing side: the input is read as a new file's
// header and a sequence of writer and annotation-editing calls; the file
// is then finished, opened again and read back through every reader.
//
// Calls stay inside the writer's calling contract (every signal added
// before the first sample, valid signal indices, non-negative sample
// indices): what is fuzzed is what a program using the class may do, and
// the file that comes out of it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "edf/edffilehandler.h"
#include "fuzz/readall.h"

namespace {

const std::string &scratchpath()
{
  static const std::string path = [] {
    const char *dir = std::getenv("TMPDIR");
    std::string p = std::string(dir && *dir ? dir : "/tmp") + "/sorvane-fuzz-writer-"
                    + std::to_string(getpid()) + ".edf";
    std::atexit([] { std::remove(scratchpath().c_str()); });
    return p;
  }();
  return path;
}

// A text argument: sometimes null, sometimes longer than any field.
const char *text(FuzzedDataProvider &p, std::string &holder)
{
  if (p.ConsumeIntegralInRange(0, 15) == 0) return nullptr;
  holder = p.ConsumeRandomLengthString(300);
  return holder.c_str();
}

float duration(FuzzedDataProvider &p)
{
  static const float usual[] = {1.0f, 0.5f, 2.0f, 10.0f, 30.0f, 0.1f, 0.004f, 0.0f, 99999999.0f};
  if (p.ConsumeBool()) return usual[p.ConsumeIntegralInRange<std::size_t>(0, 8)];
  return p.ConsumeFloatingPointInRange(-10.0f, 100000.0f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
  FuzzedDataProvider p(data, size);
  const std::string &path = scratchpath();
  EDFfilehandler h(p.ConsumeBool() ? 10000 : p.ConsumeIntegralInRange(1, 64));
  h.usetotaltime = p.ConsumeIntegralInRange(0, 7) != 0;

  std::string patient, recording, date, time;
  const char *pt = text(p, patient);
  const char *rt = text(p, recording);
  const char *dt = p.ConsumeBool() ? text(p, date) : nullptr;
  const char *tt = p.ConsumeBool() ? text(p, time) : nullptr;
  const float recordduration = duration(p);
  // Past 39 signals the blank signal header no longer fits one field write.
  const int ns = p.ConsumeIntegralInRange(1, 48);
  if (!h.opennewfile(path.c_str(), pt, rt, dt, tt, recordduration, ns)) return 0;

  const bool annotations = p.ConsumeBool();
  const int graphs = annotations ? ns - 1 : ns;
  for (int i = 0; i < graphs; ++i) {
    std::string label, transducer, dimension, prefilter;
    const char *l = text(p, label);
    const char *t = text(p, transducer);
    const char *d = text(p, dimension);
    const float physmin = p.ConsumeFloatingPointInRange(-1e6f, 1e6f);
    const float physmax = p.ConsumeFloatingPointInRange(-1e6f, 1e6f);
    const int digmin = p.ConsumeIntegralInRange(-32768, 32767);
    const int digmax = p.ConsumeIntegralInRange(-32768, 32767);
    const char *f = text(p, prefilter);
    h.addsignaldata(l, t, d, physmin, physmax, digmin, digmax, f,
                    p.ConsumeIntegralInRange(0, 300));
  }
  if (annotations) h.addannotsignaldata(p.ConsumeIntegralInRange(0, 200));
  // A second call must be refused and change nothing.
  if (p.ConsumeIntegralInRange(0, 15) == 0) h.addannotsignaldata(p.ConsumeIntegralInRange(0, 50));

  // Files stay small: at most this many records, whatever the calls ask.
  const std::int64_t maxrecords = 48;
  auto signal = [&] { return p.ConsumeIntegralInRange(0, ns - 1); };
  auto record = [&] {
    return p.ConsumeIntegralInRange<std::int64_t>(-1, h.numofrecords + 1);
  };
  const int calls = p.ConsumeIntegralInRange(0, 120);
  for (int c = 0; c < calls && p.remaining_bytes() > 0; ++c) {
    switch (p.ConsumeIntegralInRange(0, 10)) {
    case 0: {
      const int s = signal();
      // A signal without samples per record has no place for a sample.
      if (h.samplesperrecord[s] <= 0) break;
      const std::int64_t spr = h.samplesperrecord[s];
      h.putdata(s, p.ConsumeIntegralInRange<std::int64_t>(0, maxrecords * spr - 1),
                p.ConsumeIntegral<std::int16_t>());
      break;
    }
    case 1: {
      const int s = signal();
      // A signal without samples per record has no place for a sample.
      if (h.samplesperrecord[s] <= 0) break;
      const std::int64_t spr = h.samplesperrecord[s];
      const int n = p.ConsumeIntegralInRange(1, 64);
      for (int k = 0; k < n && h.numofsamples[s] < maxrecords * spr; ++k)
        h.appenddata(s, p.ConsumeIntegral<std::int16_t>());
      break;
    }
    case 2:
      if (h.numofrecords < maxrecords) h.addemptyrecord();
      break;
    case 3: {
      std::string t;
      const char *tx = text(p, t);
      const float onset = p.ConsumeBool() ? p.ConsumeFloatingPointInRange(-5.0f, 200.0f)
                                          : static_cast<float>(p.ConsumeIntegralInRange(0, 50));
      h.addannotation(onset, tx ? tx : "", p.ConsumeIntegralInRange(-1, ns - 1));
      break;
    }
    case 4:
      h.delannotation(record(), p.ConsumeIntegralInRange(-1, 6));
      break;
    case 5: {
      std::string t = p.ConsumeRandomLengthString(40);
      h.delannotation(record(), t.c_str());
      break;
    }
    case 6: {
      const std::int64_t r = record();
      h.readannotbuffer(r);
      if (!h.annotbuf.empty() && p.ConsumeBool())
        h.annotbuf[p.ConsumeIntegralInRange<std::size_t>(0, h.annotbuf.size() - 1)] =
            p.ConsumeIntegral<unsigned char>();
      h.writeannotbuffer(r);
      break;
    }
    case 7: {
      const int s = signal();
      volatile int v = h.getdata(s, p.ConsumeIntegralInRange<std::int64_t>(-1, 4096));
      (void)v;
      break;
    }
    case 8: {
      std::string t, o;
      h.getannotation(record(), p.ConsumeIntegralInRange(0, 4), t, &o,
                      p.ConsumeIntegralInRange(-1, ns - 1));
      break;
    }
    case 9:
      (void)h.samplesinfile(signal());
      break;
    default:
      (void)h.totaltime(signal());
      if (p.ConsumeBool()) h.flushwrites();
      break;
    }
  }
  // The writer's own reading and a fresh reader of the file it has handed
  // over agree on every sample: nothing held back or cached differs.
  h.flushwrites();
  {
    EDFfilehandler file(10000);
    file.readonly = true;
    file.usetotaltime = false;
    if (file.openfile(path.c_str()) != 1) __builtin_trap();
    for (int s = 0; s < ns; ++s)
      for (std::int64_t k = 0; k < h.numofsamples[s] && k < 4096; ++k)
        if (h.getdata(s, k) != file.getdata(s, k)) __builtin_trap();
    file.closefile();
  }
  sorvanefuzz::readeverything(h);
  h.readonly = false;
  h.closefile();

  // What came out is a file like any other: read it back.
  EDFfilehandler back(p.ConsumeBool() ? 10000 : 7);
  back.readonly = true;
  if (back.openfile(path.c_str())) sorvanefuzz::readeverything(back);
  back.closefile();
  return 0;
}
