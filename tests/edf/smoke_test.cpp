/*
 * Writes a two-signal, three-record EDF file, opens it with EDFfilehandler and checks both counts
 * and one sample.
 */
#include <gtest/gtest.h>

#include "edf/edffilehandler.h"
#include "tests/support/edfbuilder.h"
#include "tests/support/tempdir.h"

using namespace edftest;

TEST(Reading, OpensBuiltFileAndReadsSamples)
{
  TempDir dir;
  EdfFile f;
  f.signals = {SignalHeader{}, SignalHeader{}};
  f.records(3, [](int s, std::int64_t k) { return static_cast<std::int16_t>(s * 1000 + k); });
  f.write(dir.file("a.edf"));
  EDFfilehandler h(10000);
  ASSERT_EQ(h.openfile(dir.file("a.edf").c_str()), 1);
  EXPECT_EQ(h.numofsignals, 2);
  EXPECT_EQ(h.numofrecords, 3);
  // Sample 700 of signal 1 was generated as 1 * 1000 + 700.
  EXPECT_EQ(h.getdata(1, 700), 1700);
}
