#ifndef SORVANE_TESTS_EDF_OPENED_H
#define SORVANE_TESTS_EDF_OPENED_H

// A fixture written to a temporary directory and opened by a handler of
// its own, for the reading tests.

#include <cstdint>
#include <cstdio>
#include <string>

#include "edf/edffilehandler.h"
#include "tests/support/edfbuilder.h"
#include "tests/support/tempdir.h"

namespace readertest {

struct Opened {
  edftest::TempDir dir;
  EDFfilehandler h;
  std::string path;
  int result = 0;
  explicit Opened(const edftest::EdfFile &f, const std::string &name = "rec.edf",
                  std::int64_t cache = 10000)
    : h(cache)
  {
    path = dir.file(name);
    f.write(path);
    result = h.openfile(path.c_str());
  }
  // The file's bytes as given, whatever they are.
  explicit Opened(const std::string &bytes, std::int64_t cache = 10000) : h(cache)
  {
    path = dir.file("rec.edf");
    FILE *out = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    result = h.openfile(path.c_str());
  }
};

}  // namespace readertest

#endif
