#ifndef SORVANE_TESTS_VIEWER_WINDOWFIXTURE_H
#define SORVANE_TESTS_VIEWER_WINDOWFIXTURE_H

// What the window tests share: a recorder for the information boxes and
// the open dialog, and small recordings written to a temporary folder.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/edfbuilder.h"
#include "tests/support/tempdir.h"
#include "viewer/uiseams.h"

namespace viewertest {

// Records every information box instead of showing it; the open dialog,
// should a test replace it, is given back at the end too.
struct BoxRecorder {
  struct Box {
    QString title, text;
  };
  std::vector<Box> boxes;
  uiseams::MessageBox saved = uiseams::information;
  uiseams::FileDialog savedopen = uiseams::getOpenFileName;
  BoxRecorder()
  {
    uiseams::information = [this](QWidget *, const QString &title, const QString &text) {
      boxes.push_back({title, text});
    };
  }
  ~BoxRecorder()
  {
    uiseams::information = saved;
    uiseams::getOpenFileName = savedopen;
  }
  BoxRecorder(const BoxRecorder &) = delete;
  BoxRecorder &operator=(const BoxRecorder &) = delete;
};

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
