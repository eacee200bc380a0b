// Writes the reader fuzzer's seed corpus into the folder named on the
// command line: the malformed recordings of the tests, the small valid
// recording they are built from, and a few valid recordings of other
// shapes.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/edfbuilder.h"
#include "tests/support/malformedcorpus.h"

using namespace edftest;

int main(int argc, char **argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  std::filesystem::create_directories(dir);
  int written = 0;
  auto put = [&](const std::string &name, const std::string &bytes) {
    MalformedRecording r{name, true, bytes, false};
    writemalformed(r, dir);
    ++written;
  };
  for (const MalformedRecording &r : malformedrecordings())
    if (!r.directory) put(r.name, r.bytes);
  put("Valid", validrecording());
  {
    // Plain EDF: three signals of different rates, no annotations.
    EdfFile f;
    SignalHeader a, b, c;
    a.spr = "8";
    b.spr = "2";
    c.spr = "1";
    c.physmin = "0";
    f.signalheaders = {a, b, c};
    f.records(4, [](int s, std::int64_t k) { return static_cast<std::int16_t>(s * 1000 + k); });
    put("PlainThreeSignals", f.bytes());
  }
  {
    // EDF+ with a total time, durations, several texts and tied annotations.
    EdfFile f;
    SignalHeader s;
    s.label = "EEG Fpz-Cz";
    s.spr = "4";
    f.signalheaders = {s, annotationsignal(60)};
    f.duration = "0,5";
    f.records(3, [](int, std::int64_t k) { return static_cast<std::int16_t>(-k); },
              [](int r) {
                std::string area = timekeeping("+" + std::to_string(r) + ".5");
                if (r == 0) area += tal("+0", {"[Total time]+1.250"});
                area += tal("+12.5", {"A", "B"}, "3");
                area += tal("-0.1", {"{EEG Fpz-Cz}spike"});
                area += tal("+1", {"{EEG}x"});
                return area;
              });
    put("AnnotatedTotalTime", f.bytes());
  }
  std::printf("%d seeds in %s\n", written, dir.c_str());
  return 0;
}
