#ifndef SORVANE_TESTS_VIEWER_WINDOWFIXTURE_H
#define SORVANE_TESTS_VIEWER_WINDOWFIXTURE_H

// Small recordings for the window tests, written to a temporary folder.

#include <cstdint>
#include <string>

#include "tests/support/edfbuilder.h"
#include "tests/support/tempdir.h"
#include "tests/support/uistandins.h"

namespace viewertest {

using edftest::BoxRecorder;

// Two signals of 10 samples a second over `seconds` one-second records,
// sample k of each being k; the header's start is 01.02.03 04.05.06.
inline std::string recording(const edftest::TempDir &dir, const std::string &name, int seconds)
{
  edftest::EdfFile f;
  edftest::SignalHeader s;
  s.spr = "10";
  f.signalheaders = {s, s};
  f.records(seconds, [](int, std::int64_t k) { return static_cast<std::int16_t>(k); });
  const std::string path = dir.file(name);
  f.write(path);
  return path;
}

}  // namespace viewertest

#endif
