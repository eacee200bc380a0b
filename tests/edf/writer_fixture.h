#ifndef SORVANE_TESTS_EDF_WRITER_FIXTURE_H
#define SORVANE_TESTS_EDF_WRITER_FIXTURE_H

// Small helpers for the writer's tests: new files made through the writer,
// the bytes on disk while the handler still holds them, and a stream that
// is really read-only even when the tests run as root.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "edf/edffilehandler.h"
#include "tests/support/edfbuilder.h"
#include "tests/support/tempdir.h"

namespace writertest {

// Opens `path` as a new file of the given graph signals (samples per
// record) and, when annotspr > 0, an annotation signal.  Signal i is
// labelled "S<i>".
inline void newfile(EDFfilehandler &h, const std::string &path, const std::vector<int> &sprs,
                    int annotspr, float duration = 1.0f)
{
  const int ns = static_cast<int>(sprs.size()) + (annotspr > 0 ? 1 : 0);
  ASSERT_EQ(h.opennewfile(path.c_str(), "P", "R", "01.02.03", "04.05.06", duration, ns), 1);
  for (std::size_t i = 0; i < sprs.size(); ++i)
    ASSERT_EQ(h.addsignaldata(("S" + std::to_string(i)).c_str(), "", "uV", -100.0f, 100.0f,
                              -32768, 32767, "", sprs[i]),
              1);
  if (annotspr > 0) {
    ASSERT_EQ(h.addannotsignaldata(annotspr), 1);
  }
}

// The file as it stands on disk, the writes held back handed to it first.
inline std::string ondisk(EDFfilehandler &h)
{
  if (h.file) h.flushwrites();
  return edftest::readfile(h.filename);
}

// Bytes [at, at + n) of the file on disk.
inline std::string bytesat(EDFfilehandler &h, std::int64_t at, std::size_t n)
{
  const std::string all = ondisk(h);
  if (at < 0 || static_cast<std::size_t>(at) >= all.size()) return "";
  return all.substr(static_cast<std::size_t>(at), n);
}

// Byte offset of record r's annotation area in a file the writer made.
inline std::int64_t areaoffset(const EDFfilehandler &h, std::int64_t r)
{
  return h.headersize + 2 * (r * h.recordsize + h.signaloffset[h.annotsignal]);
}

// Opens `path` with openfile() so that only "rb" succeeds: the file is made
// read-only, and as root the open runs under an unprivileged user id, for
// which the permission bits hold.
inline void openreadonly(EDFfilehandler &h, const edftest::TempDir &dir, const std::string &path)
{
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(seteuid(65534), 0);
  }
  const int opened = h.openfile(path.c_str());
  if (root) {
    ASSERT_EQ(seteuid(0), 0);
  }
  ASSERT_EQ(opened, 1);
  ASSERT_FALSE(h.iswritable());
}

// `bytes` zero-filled (or cut) to `size`: an annotation area as stored.
inline std::string padded(const std::string &bytes, std::size_t size)
{
  std::string a = bytes;
  a.resize(size, '\0');
  return a;
}

}  // namespace writertest

#endif
