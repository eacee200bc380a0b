// The CSV export of files written by Debian's EDFlib, an independent
// implementation, against EDFlib's own physical values, value for value:
// an EDF+ file and a BDF+ file with 24-bit ranges.
#include <gtest/gtest.h>

#include <QString>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "tests/interop/edflibsupport.h"
#include "tests/support/edfbuilder.h"
#include "tests/support/tempdir.h"
#include "viewer/sorvanewindow.h"

using namespace edftest;
using namespace interop;

namespace {

// Four signals of very different rates and ranges, the fastest first.
const Recording &csvrecording()
{
  // Static, so the pointer handed to googletest stays valid for the whole run. EDFlib counts
  // onsets in units of 100 microseconds, which puts the annotation at 1.5 seconds; -1 means that
  // it has no duration. At 256 samples a second, 20 seconds give the export 5120 lines.
  static const Recording r{"EdfPlusFourRates",
                           EDFLIB_FILETYPE_EDFPLUS,
                           {{"EEG Fpz-Cz", 256, -200, 200, -32768, 32767, "u"},
                            {"ECG", 100, -5.5, 5.5, -2048, 2047, "u"},
                            {"Temp", 1, 30.25, 42.75, 0, 1000, "u"},
                            {"SpO2", 3, 0, 100, -100, 100, "u"}},
                           {{15000, -1, "Lights off"}},
                           20};
  return r;
}

class CSVExportEdflib : public ::testing::TestWithParam<const Recording *> {};

}  // namespace

TEST_P(CSVExportEdflib, ValuesAgreeWithEdflibsPhysicalSamples)
{
  const Recording &rec = *GetParam();
  const int nchannels = static_cast<int>(rec.channels.size());
  TempDir dir;
  const std::string path = dir.file("edflib.edf");
  ASSERT_EQ(writewithedflib(rec, path), "");
  std::vector<std::vector<double>> want;
  {
    // The block closes EDFlib's handle before the viewer opens the file.
    EdflibFile f(path);
    ASSERT_EQ(f.result, 0);
    want = edflibphysical(f);
  }
  ASSERT_EQ(want.size(), static_cast<std::size_t>(nchannels));

  SorvaneWindow w;
  ASSERT_TRUE(w.fileOpen(path.c_str()));
  w.exportToCSV(QString::fromStdString(dir.file("edflib.csv")));
  const std::vector<std::string> lines = split(readfile(dir.file("edflib.csv")), '\n');
  ASSERT_EQ(lines.size(), want[0].size());  // the fastest signal sets the line count

  int failures = 0;
  // Stops after the line on which the tenth mismatch falls, so one scaling error doesn't print
  // thousands of failures.
  for (std::size_t i = 0; i < lines.size() && failures < 10; ++i) {
    const std::vector<std::string> fields = split(lines[i], ';');
    ASSERT_EQ(fields.size(), static_cast<std::size_t>(nchannels)) << "line " << i;
    for (int c = 0; c < nchannels; ++c) {
      const Channel &ch = rec.channels[static_cast<std::size_t>(c)];
      if (i >= want[c].size()) {
        EXPECT_EQ(fields[c], "") << "line " << i << " signal " << c;
        continue;
      }
      double got = 0;
      const char *end = fields[c].data() + fields[c].size();
      const auto parsed = std::from_chars(fields[c].data(), end, got);
      // from_chars ignores the locale, so a decimal comma or trailing characters leave ptr short
      // of end and fail here.
      ASSERT_TRUE(parsed.ec == std::errc() && parsed.ptr == end) << fields[c];
      const double expect = want[c][i];
      const double resolution = (ch.pmax - ch.pmin) / (ch.dmax - ch.dmin);
      const double diff = std::fabs(got - expect);
      // A value passes when it meets either bound. Near zero the relative bound shrinks to nothing
      // and one digital step takes over, such as 100 / 200 = 0.5 for SpO2.
      if (diff >= 1e-5 * std::fabs(expect) && diff >= resolution) {
        ADD_FAILURE() << "line " << i << " signal " << c << ": \"" << fields[c]
                      << "\", EDFlib " << expect;
        ++failures;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Interop, CSVExportEdflib,
                         ::testing::Values(&csvrecording(), &bdfplusrecording()),
                         [](const ::testing::TestParamInfo<const Recording *> &info) {
                           return std::string(info.param->name);
                         });
