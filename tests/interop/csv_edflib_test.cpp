// The CSV export of a file written by Debian's EDFlib, an independent
// implementation, against EDFlib's own physical values, value for value.
#include <gtest/gtest.h>

#include <edflib.h>

#include <QString>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/edfbuilder.h"
#include "tests/support/edflibwriter.h"
#include "tests/support/tempdir.h"
#include "viewer/sorvanewindow.h"

using namespace edftest;

namespace {

using Channel = EdflibChannel;

const Channel channels[] = {
    {"EEG Fpz-Cz", 256, -200, 200, -32768, 32767, "u"},
    {"ECG", 100, -5.5, 5.5, -2048, 2047, "u"},
    {"Temp", 1, 30.25, 42.75, 0, 1000, "u"},
    {"SpO2", 3, 0, 100, -100, 100, "u"},
};
constexpr int nchannels = sizeof channels / sizeof channels[0];
constexpr int seconds = 20;

short sample(int c, int k)
{
  const Channel &ch = channels[c];
  const long span = static_cast<long>(ch.dmax) - ch.dmin + 1;
  return static_cast<short>(ch.dmin + (k * 7919L + c * 104729L) % span);
}

std::string writefile(const std::string &path)
{
  return writewithedflib(path, channels, nchannels, seconds, sample, nullptr, [](int h) {
    return edfwrite_annotation_utf8(h, 15000, -1, "Lights off") == 0 ? "" : "edfwrite_annotation_utf8";
  });
}

// Every signal's physical values as EDFlib reads them.
std::vector<std::vector<double>> edflibvalues(const std::string &path)
{
  edf_hdr_struct hdr;
  std::vector<std::vector<double>> values;
  if (edfopen_file_readonly(path.c_str(), &hdr, EDFLIB_DO_NOT_READ_ANNOTATIONS) != 0) return values;
  for (int c = 0; c < hdr.edfsignals; ++c) {
    std::vector<double> v(static_cast<std::size_t>(hdr.signalparam[c].smp_in_file));
    edfread_physical_samples(hdr.handle, c, static_cast<int>(v.size()), v.data());
    values.push_back(v);
  }
  edfclose_file(hdr.handle);
  return values;
}

std::vector<std::string> split(const std::string &text, char sep)
{
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(sep, start)) != std::string::npos; start = at + 1)
    out.push_back(text.substr(start, at - start));
  if (sep != '\n' || start < text.size()) out.push_back(text.substr(start));
  return out;
}

}  // namespace

TEST(CSVExportEdflib, ValuesAgreeWithEdflibsPhysicalSamples)
{
  TempDir dir;
  const std::string path = dir.file("edflib.edf");
  ASSERT_EQ(writefile(path), "");
  const auto want = edflibvalues(path);
  ASSERT_EQ(want.size(), static_cast<std::size_t>(nchannels));

  SorvaneWindow w;
  ASSERT_TRUE(w.fileOpen(path.c_str()));
  w.exportToCSV(QString::fromStdString(dir.file("edflib.csv")));
  const std::vector<std::string> lines = split(readfile(dir.file("edflib.csv")), '\n');
  ASSERT_EQ(lines.size(), want[0].size());  // the fastest signal sets the line count

  int failures = 0;
  for (std::size_t i = 0; i < lines.size() && failures < 10; ++i) {
    const std::vector<std::string> fields = split(lines[i], ';');
    ASSERT_EQ(fields.size(), static_cast<std::size_t>(nchannels)) << "line " << i;
    for (int c = 0; c < nchannels; ++c) {
      const Channel &ch = channels[c];
      if (i >= want[c].size()) {
        EXPECT_EQ(fields[c], "") << "line " << i << " signal " << c;
        continue;
      }
      double got = 0;
      const char *end = fields[c].data() + fields[c].size();
      const auto parsed = std::from_chars(fields[c].data(), end, got);
      ASSERT_TRUE(parsed.ec == std::errc() && parsed.ptr == end) << fields[c];
      const double expect = want[c][i];
      const double resolution = (ch.pmax - ch.pmin) / (ch.dmax - ch.dmin);
      const double diff = std::fabs(got - expect);
      if (diff >= 1e-5 * std::fabs(expect) && diff >= resolution) {
        ADD_FAILURE() << "line " << i << " signal " << c << ": \"" << fields[c]
                      << "\", EDFlib " << expect;
        ++failures;
      }
    }
  }
}
