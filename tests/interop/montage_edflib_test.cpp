// Derived traces of a file written by Debian's EDFlib, computed from
// Sorvane's own reading of it, against the same derivations computed with
// numpy (and filtered with scipy.signal) from EDFlib's physical samples:
// two independent implementations.
#include <gtest/gtest.h>

#include <edflib.h>

#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "edf/edffilehandler.h"
#include "tests/interop/edflibsupport.h"
#include "tests/support/edfbuilder.h"
#include "tests/support/tempdir.h"
#include "viewer/traces.h"

namespace {

constexpr int rate = 256;
constexpr int seconds = 30;

// Five EEG channels with different scalings, then ECG.
const interop::Recording &montagerecording()
{
  static const interop::Recording r{"FiveEegScalingsAndEcg",
                                    EDFLIB_FILETYPE_EDFPLUS,
                                    {{"EEG Fp1", rate, -200, 200, -32768, 32767, "uV"},
                                     {"EEG F3", rate, -500, 500, -2048, 2047, "uV"},
                                     {"EEG C3", rate, -3200, 3200, -32768, 32767, "uV"},
                                     {"EEG P3", rate, -100.5, 99.5, -1000, 999, "uV"},
                                     {"EEG O1", rate, 0, 1000, 0, 4095, "uV"},
                                     {"ECG", rate, -5, 5, -32768, 32767, "mV"}},
                                    {},
                                    seconds};
  return r;
}

// Every channel's physical samples as EDFlib reads them, one after the other.
std::string edflibphysical(const std::string &path, const std::string &out)
{
  interop::EdflibFile f(path);
  if (f.result != 0) return "edfopen_file_readonly";
  std::ofstream file(out, std::ios::binary);
  for (const std::vector<double> &v : interop::edflibphysical(f))
    file.write(reinterpret_cast<const char *>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(double)));
  return "";
}

// The reference: numpy derivations of EDFlib's samples, the filtered one
// through scipy.signal from the steady state of its first sample.
const char *reference = R"(
import sys
import numpy as np
from scipy import signal
folder, channels = sys.argv[1], int(sys.argv[2])
x = np.fromfile(folder + '/physical', dtype=np.float64).reshape(channels, -1)
bipolar = x[0] - x[1]
traces = [
    bipolar,
    -2.5 * (x[2] - x[3]),
    x[4] - x[[0, 1, 2, 3, 4]].mean(axis=0),
    0.5 * (x[0] - x[[1, 2]].mean(axis=0)),
]
b, a = signal.iirnotch(50, 30, fs=256)
sos = np.vstack([signal.butter(2, 0.5, 'highpass', fs=256, output='sos'),
                 signal.butter(2, 70, 'lowpass', fs=256, output='sos'),
                 np.concatenate([b, a])[np.newaxis, :]])
filtered, _ = signal.sosfilt(sos, bipolar, zi=signal.sosfilt_zi(sos) * bipolar[0])
traces.append(filtered)
np.concatenate(traces).tofile(folder + '/derived')
)";

}  // namespace

TEST(MontageEdflib, DerivationsAgreeWithNumpyOnEdflibsPhysicalSamples)
{
  edftest::TempDir dir;
  const std::string path = dir.file("edflib.edf");
  const int nchannels = static_cast<int>(montagerecording().channels.size());
  ASSERT_EQ(interop::writewithedflib(montagerecording(), path), "");
  ASSERT_EQ(edflibphysical(path, dir.file("physical")), "");

  QProcess python;
  python.start("/usr/bin/python3", {"-c", reference, QString::fromStdString(dir.path()), QString::number(nchannels)});
  ASSERT_TRUE(python.waitForFinished(120000)) << "python did not finish";
  ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  const std::string bytes = edftest::readfile(dir.file("derived"));
  std::vector<double> want(bytes.size() / sizeof(double));
  std::memcpy(want.data(), bytes.data(), want.size() * sizeof(double));

  EDFfilehandler handler(10000);
  ASSERT_EQ(handler.openfile(path.c_str()), 1);
  const std::vector<montage::SignalInfo> sigs = montage::readsignals(handler);
  ASSERT_EQ(sigs.size(), static_cast<std::size_t>(nchannels));
  const filters::FilterChain chain = *filters::designchain({0.5, 70, 50, 2}, rate, nullptr);
  const std::vector<traces::Trace> traces = {
      {*montage::bipolar(sigs, 0, 1), nullptr},
      {*montage::bipolar(sigs, 2, 3, -2.5), nullptr},
      {*montage::averagereference(sigs, 4, {0, 1, 2, 3, 4}), nullptr},
      {*montage::averagereference(sigs, 0, {1, 2}, 0.5), nullptr},
      {*montage::bipolar(sigs, 0, 1), &chain},
  };
  const std::int64_t n = std::int64_t{seconds} * rate;
  ASSERT_EQ(want.size(), traces.size() * static_cast<std::size_t>(n));
  const auto got = traces::computepage(handler, sigs, traces, 0, n);
  for (std::size_t t = 0; t < traces.size(); ++t) {
    SCOPED_TRACE(traces[t].derivation.label);
    const double *w = &want[t * static_cast<std::size_t>(n)];
    double diff = 0, peak = 0;
    for (std::int64_t i = 0; i < n; ++i) {
      diff = std::max(diff, std::abs(got[t][i] - w[i]));
      peak = std::max(peak, std::abs(w[i]));
    }
    // Relative to the trace's largest value: EDFlib scales a sample in
    // another order of operations, which differs in the last bits.
    EXPECT_LT(diff, 1e-12 * peak) << "largest difference " << diff << " of " << peak;
  }
}
