// libFuzzer target for the reading side: the input is a whole file on
// disk, opened and read through every reader.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "edf/edffilehandler.h"
#include "fuzz/readall.h"

namespace {

// One file per process: -fork and -jobs run several processes at once.
const std::string &scratchpath()
{
  static const std::string path = [] {
    const char *dir = std::getenv("TMPDIR");
    std::string p = std::string(dir && *dir ? dir : "/tmp") + "/sorvane-fuzz-reader-"
                    + std::to_string(getpid()) + ".edf";
    std::atexit([] { std::remove(scratchpath().c_str()); });
    return p;
  }();
  return path;
}

bool writefile(const std::string &path, const std::uint8_t *data, std::size_t size)
{
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
  const std::string &path = scratchpath();
  if (!writefile(path, data, size)) return 0;
  // The viewer's cache, and a tiny one whose every fill misses; the choice
  // must not come from the file's own bytes, so it comes from its length.
  EDFfilehandler h((size & 1) ? 10000 : 3);
  h.usetotaltime = (size & 2) == 0;
  h.readonly = true;
  if (h.openfile(path.c_str())) {
    sorvanefuzz::readeverything(h);
    // Opening again on the same handler replaces every array.
    if (size % 3 == 0 && h.openfile(path.c_str())) sorvanefuzz::readeverything(h);
    // Nothing read here fails or changes; what says so must say nothing.
    if (h.readfailure().error != 0 || !h.readfailurereason().empty() || h.filechanged()) __builtin_trap();
  } else {
    (void)h.openerrordescription();
  }
  h.closefile();
  return 0;
}
