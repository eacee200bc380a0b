// Files written by Debian's EDFlib, an independent implementation, read
// back by the file handler: header, signal parameters, every sample and
// every annotation must agree with what EDFlib itself reads.
#include <gtest/gtest.h>

#include <edflib.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "edf/edffilehandler.h"
#include "tests/support/edfbuilder.h"
#include "tests/support/edflibwriter.h"
#include "tests/support/tempdir.h"

using namespace edftest;

namespace {

using Channel = EdflibChannel;

const Channel channels[] = {
    {"EEG Fpz-Cz", 256, -200, 200, -32768, 32767, "uV"},
    {"ECG", 100, -5.5, 5.5, -2048, 2047, "mV"},
    {"Resp", 7, 0, 1000, 0, 1000, "mL"},
};

struct Annotation {
  long long onset;     // 100 microsecond units, as EDFlib takes them
  long long duration;  // -1: none
  const char *text;
};

const Annotation annotations[] = {
    {0, -1, "Start"},
    {25000, 30000, "Eyes closed"},
    {123456, -1, "Schlaf \xc3\xbc \xe2\x82\xac"},
    {480001, 5000, "Arousal"},
};

short sample(int c, int k)
{
  const Channel &ch = channels[c];
  const long span = static_cast<long>(ch.dmax) - ch.dmin + 1;
  return static_cast<short>(ch.dmin + (k * 7919L + c * 104729L) % span);
}

std::string writefile(const std::string &path, int seconds)
{
  const int n = sizeof channels / sizeof channels[0];
  auto header = [n](int h) {
    for (int c = 0; c < n; ++c) {
      edf_set_transducer(h, c, "AgAgCl");
      edf_set_prefilter(h, c, "HP:0.1Hz");
    }
    edf_set_patientname(h, "Jane Doe");
    edf_set_startdatetime(h, 2021, 3, 4, 5, 6, 7);
    return std::string();
  };
  auto notes = [](int h) {
    for (const Annotation &a : annotations)
      if (edfwrite_annotation_utf8(h, a.onset, a.duration, a.text) != 0) return std::string("edfwrite_annotation_utf8");
    return std::string();
  };
  return writewithedflib(path, channels, n, seconds, sample, header, notes);
}

}  // namespace

TEST(EdflibFiles, ReadBackExactly)
{
  TempDir dir;
  const std::string path = dir.file("edflib.edf");
  const int seconds = 60;
  ASSERT_EQ(writefile(path, seconds), "");

  edf_hdr_struct hdr;
  ASSERT_EQ(edfopen_file_readonly(path.c_str(), &hdr, EDFLIB_READ_ALL_ANNOTATIONS), 0);

  EDFfilehandler ours(10000);
  ASSERT_EQ(ours.openfile(path.c_str()), 1);
  EXPECT_EQ(ours.numofgraphsingals(), hdr.edfsignals);
  EXPECT_EQ(ours.annotsignal, ours.numofsignals - 1);
  EXPECT_EQ(ours.numofrecords, hdr.datarecords_in_file);
  EXPECT_DOUBLE_EQ(ours.recordduration, hdr.datarecord_duration / 1e7);
  EXPECT_STREQ(ours.startdate, "04.03.21");
  EXPECT_STREQ(ours.starttime, "05.06.07");
  const std::string raw = readfile(path);
  std::string patient = raw.substr(8, 80);
  patient.erase(patient.find_last_not_of(' ') + 1);
  EXPECT_EQ(ours.patientid, patient);

  for (int c = 0; c < hdr.edfsignals; ++c) {
    const edf_param_struct &p = hdr.signalparam[c];
    char label[17], transducer[81], dimension[9], prefilter[81];
    float pmin, pmax;
    int dmin, dmax, spr;
    ASSERT_EQ(ours.getsignaldata(c, label, transducer, dimension, &pmin, &pmax, &dmin, &dmax,
                                 prefilter, &spr), 1);
    SCOPED_TRACE(p.label);
    EXPECT_EQ(std::string(label), std::string(p.label).erase(std::string(p.label).find_last_not_of(' ') + 1));
    EXPECT_STREQ(dimension, channels[c].dimension);
    EXPECT_STREQ(transducer, "AgAgCl");
    EXPECT_STREQ(prefilter, "HP:0.1Hz");
    EXPECT_FLOAT_EQ(pmin, static_cast<float>(p.phys_min));
    EXPECT_FLOAT_EQ(pmax, static_cast<float>(p.phys_max));
    EXPECT_EQ(dmin, p.dig_min);
    EXPECT_EQ(dmax, p.dig_max);
    EXPECT_EQ(spr, p.smp_in_datarecord);
    EXPECT_EQ(ours.numofsamples[c], p.smp_in_file);

    std::vector<int> theirs(p.smp_in_file);
    ASSERT_EQ(edfread_digital_samples(hdr.handle, c, static_cast<int>(p.smp_in_file), theirs.data()),
              p.smp_in_file);
    int mismatches = 0;
    for (long long k = 0; k < p.smp_in_file; ++k)
      if (ours.getdata(c, k) != theirs[k] && ++mismatches < 5)
        ADD_FAILURE() << "sample " << k << ": " << ours.getdata(c, k) << " vs " << theirs[k];
    EXPECT_EQ(mismatches, 0);
  }

  // Every annotation, in file order, with onset, duration and text.
  struct Seen {
    double onset;
    std::string duration, text;
  };
  std::vector<Seen> seen;
  for (std::int64_t r = 0; r < ours.numofrecords; ++r)
    for (int n = 1;; ++n) {
      std::string text, onset;
      if (!ours.getannotation(r, n, text, &onset, -1)) break;
      const std::size_t comma = onset.find(',');
      seen.push_back({std::strtod(onset.substr(0, comma).c_str(), nullptr),
                      comma == std::string::npos ? "" : onset.substr(comma + 1), text});
    }
  ASSERT_EQ(static_cast<long long>(seen.size()), hdr.annotations_in_file);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    edf_annotation_struct a;
    ASSERT_EQ(edf_get_annotation(hdr.handle, static_cast<int>(i), &a), 0);
    SCOPED_TRACE(a.annotation);
    EXPECT_NEAR(seen[i].onset, a.onset / 1e7, 1e-9);
    EXPECT_EQ(seen[i].text, a.annotation);
    EXPECT_EQ(std::strtod(seen[i].duration.c_str(), nullptr), std::strtod(a.duration, nullptr));
  }
  std::vector<std::string> texts;
  for (const Seen &s : seen) texts.push_back(s.text);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Schlaf \xc3\xbc \xe2\x82\xac"), texts.end());
  edfclose_file(hdr.handle);
}
