// Files made and closed by the writer, read by EDFlib as an independent
// reader: a file with an annotation signal is EDF+C, and EDFlib reads
// every annotation of it; one without stays plain EDF.  EDFlib opens a
// file as EDF+ only when its identification fields hold the EDF+
// subfields ("code sex birthdate name", "Startdate dd-MMM-yyyy code
// technician equipment", the date matching the start date field); the
// writer writes what its caller gives, and the callers here give those.

#include <edflib.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "edf/edffilehandler.h"
#include "tests/interop/edflibsupport.h"
#include "tests/support/edfbuilder.h"
#include "tests/support/tempdir.h"

using namespace edftest;
using interop::EdflibFile;

namespace {

struct Signal {
  const char *label;
  const char *dimension;
  float physmin, physmax;
  int digmin, digmax;
  int spr;
};

const Signal kSignals[] = {
    {"EEG Fp1", "uV", -200.0f, 200.0f, -32768, 32767, 256},
    {"ECG", "mV", -2.5f, 2.5f, -2048, 2047, 128},
    {"Resp", "uV", -1000.0f, 1000.0f, -32768, 32767, 16},
};
constexpr int kGraphs = 3;
constexpr int kRecords = 7;
constexpr int kAnnotSpr = 60;

std::int16_t value(int s, std::int64_t k)
{
  const int range = kSignals[s].digmax - kSignals[s].digmin;
  return static_cast<std::int16_t>(kSignals[s].digmin + (k * 7919 + s * 104729) % (range + 1));
}

// The written samples of signal s: all of its records but half of the last.
std::int64_t written(int s)
{
  return static_cast<std::int64_t>(kSignals[s].spr) * kRecords - kSignals[s].spr / 2;
}

// Writes the standard file of this test and closes it; the last record is
// only partly filled, and with annotations the "[Total time]" goes in.
void writefile(const std::string &path, bool annotations)
{
  EDFfilehandler h(1000);
  ASSERT_EQ(h.opennewfile(path.c_str(), "X F 01-JAN-2000 Test_patient",
                          "Startdate 02-MAR-2021 X X Sorvane_test", "02.03.21", "10.20.30", 1.0f,
                          kGraphs + (annotations ? 1 : 0)),
            1);
  for (const Signal &s : kSignals)
    ASSERT_EQ(h.addsignaldata(s.label, "AgAgCl electrode", s.dimension, s.physmin, s.physmax,
                              s.digmin, s.digmax, "HP:0.1Hz", s.spr),
              1);
  if (annotations) {
    ASSERT_EQ(h.addannotsignaldata(kAnnotSpr), 1);
  }
  // Interleaved, as a recorder writes them.
  for (int r = 0; r < kRecords; ++r)
    for (int s = 0; s < kGraphs; ++s)
      for (int k = 0; k < kSignals[s].spr; ++k) {
        const std::int64_t index = static_cast<std::int64_t>(r) * kSignals[s].spr + k;
        if (index < written(s)) {
          ASSERT_NE(h.appenddata(s, value(s, index)), 0);
        }
      }
  if (annotations) {
    ASSERT_EQ(h.addannotation(1.5f, "Eyes closed", -1), 1);
    ASSERT_EQ(h.addannotation(4.25f, "Spike", 0), 1);
    ASSERT_EQ(h.addannotation(4.75f, "Arousal \xC3\xA4", -1), 1);
  }
  h.closefile();
}

void expectheaderandsamples(EdflibFile &f, int signals)
{
  EXPECT_EQ(f.hdr.edfsignals, signals);
  EXPECT_EQ(f.hdr.datarecords_in_file, kRecords);
  EXPECT_EQ(f.hdr.datarecord_duration, EDFLIB_TIME_DIMENSION);
  EXPECT_EQ(f.hdr.startdate_day, 2);
  EXPECT_EQ(f.hdr.startdate_month, 3);
  EXPECT_EQ(f.hdr.startdate_year, 2021);
  EXPECT_EQ(f.hdr.starttime_hour, 10);
  EXPECT_EQ(f.hdr.starttime_minute, 20);
  EXPECT_EQ(f.hdr.starttime_second, 30);
  for (int s = 0; s < kGraphs; ++s) {
    const edf_param_struct &p = f.hdr.signalparam[s];
    EXPECT_STREQ(p.label, (field(kSignals[s].label, 16)).c_str());
    EXPECT_STREQ(p.physdimension, field(kSignals[s].dimension, 8).c_str());
    EXPECT_DOUBLE_EQ(p.phys_min, kSignals[s].physmin);
    EXPECT_DOUBLE_EQ(p.phys_max, kSignals[s].physmax);
    EXPECT_EQ(p.dig_min, kSignals[s].digmin);
    EXPECT_EQ(p.dig_max, kSignals[s].digmax);
    EXPECT_EQ(p.smp_in_datarecord, kSignals[s].spr);
    EXPECT_EQ(p.smp_in_file, static_cast<long long>(kSignals[s].spr) * kRecords);
    std::vector<int> got(static_cast<std::size_t>(p.smp_in_file));
    ASSERT_EQ(edfread_digital_samples(f.hdr.handle, s, static_cast<int>(got.size()), got.data()),
              static_cast<int>(got.size()));
    for (std::int64_t k = 0; k < p.smp_in_file; ++k)
      ASSERT_EQ(got[static_cast<std::size_t>(k)], k < written(s) ? value(s, k) : 0)
          << kSignals[s].label << " sample " << k;
  }
}

}  // namespace

TEST(WriterInterop, PlainEdfFileAgreesWithEdflib)
{
  TempDir dir;
  const std::string path = dir.file("plain.edf");
  writefile(path, false);
  EdflibFile f(path);
  ASSERT_EQ(f.result, 0) << "EDFlib error " << f.hdr.filetype;
  EXPECT_EQ(f.hdr.filetype, EDFLIB_FILETYPE_EDF);
  EXPECT_STREQ(f.hdr.patient, field("X F 01-JAN-2000 Test_patient", 80).c_str());
  expectheaderandsamples(f, kGraphs);
}

TEST(WriterInterop, FileWithAnnotationSignalOpensInEdflibAsEdfPlusWithEveryAnnotation)
{
  TempDir dir;
  const std::string path = dir.file("annot.edf");
  writefile(path, true);
  EXPECT_EQ(readfile(path).substr(192, 44), field("EDF+C", 44));
  EdflibFile f(path);
  ASSERT_EQ(f.result, 0) << "EDFlib error " << f.hdr.filetype;
  EXPECT_EQ(f.hdr.filetype, EDFLIB_FILETYPE_EDFPLUS);
  expectheaderandsamples(f, kGraphs);
  EXPECT_STREQ(f.hdr.patient_name, "Test patient");
  EXPECT_STREQ(f.hdr.equipment, "Sorvane test");
  ASSERT_EQ(f.hdr.annotations_in_file, 4);
  struct Expected {
    long long onset;
    const char *text;
  };
  const Expected expected[] = {{0, "[Total time]+6.500"},
                               {15000000, "Eyes closed"},
                               {42500000, "{EEG Fp1}Spike"},
                               {47500000, "Arousal \xC3\xA4"}};
  for (int i = 0; i < 4; ++i) {
    edf_annotation_struct a{};
    ASSERT_EQ(edf_get_annotation(f.hdr.handle, i, &a), 0);
    EXPECT_EQ(a.onset, expected[i].onset) << i;
    EXPECT_STREQ(a.annotation, expected[i].text) << i;
  }
}

// The demo recording that the build makes: EDFlib reads it as EDF+, and
// it and the reading side agree on it sample for sample and annotation for
// annotation.
TEST(WriterInterop, DemoRecordingReadsTheSameInEdflibAndTheReader)
{
  const std::string path = std::string(SORVANE_BINARY_DIR) + "/tools/demo.edf";
  EdflibFile f(path);
  ASSERT_EQ(f.result, 0) << "EDFlib error " << f.hdr.filetype << " on " << path;
  EDFfilehandler h(10000);
  // Read-only: closing a writable handler finishes the file, which rewrites
  // its header and would change the build's recording under other tests.
  h.readonly = true;
  ASSERT_EQ(h.openfile(path.c_str()), 1);
  EXPECT_EQ(f.hdr.filetype, EDFLIB_FILETYPE_EDFPLUS);
  ASSERT_EQ(f.hdr.edfsignals, h.numofgraphsingals());
  EXPECT_EQ(h.numofgraphsingals(), 10);
  EXPECT_EQ(h.numofrecords, 600);
  EXPECT_FLOAT_EQ(h.totaltime(0), 600.0f);
  const char *labels[] = {"EEG Fp1", "EEG Fp2", "EEG C3", "EEG C4", "EEG O1",
                          "EEG O2",  "EEG T3",  "EEG T4", "ECG",    "Resp"};
  for (int s = 0; s < h.numofgraphsingals(); ++s) {
    char label[17], dimension[9];
    float pmin = 0, pmax = 0;
    ASSERT_EQ(h.getsignaldata(s, label, nullptr, dimension, &pmin, &pmax, nullptr, nullptr,
                              nullptr, nullptr),
              1);
    EXPECT_STREQ(label, labels[s]);
    EXPECT_STREQ(dimension, s == 8 ? "mV" : "uV");
    EXPECT_LT(pmin, 0);
    const edf_param_struct &p = f.hdr.signalparam[s];
    std::vector<int> got(static_cast<std::size_t>(p.smp_in_file));
    ASSERT_EQ(edfread_digital_samples(f.hdr.handle, s, static_cast<int>(got.size()), got.data()),
              static_cast<int>(got.size()));
    int lowest = 0, highest = 0;
    for (std::size_t k = 0; k < got.size(); ++k) {
      ASSERT_EQ(h.getdata(s, static_cast<std::int64_t>(k)), got[k]) << labels[s] << " " << k;
      lowest = std::min(lowest, got[k]);
      highest = std::max(highest, got[k]);
    }
    // A trace, not a flat line and not pinned to the rails.
    EXPECT_LT(lowest, -1000) << labels[s];
    EXPECT_GT(highest, 1000) << labels[s];
    EXPECT_GT(lowest, -32768) << labels[s];
    EXPECT_LT(highest, 32767) << labels[s];
  }
  std::vector<std::string> texts;
  for (std::int64_t r = 0; r < h.numofrecords; ++r)
    for (int n = 1;; ++n) {
      std::string text;
      if (h.getannotation(r, n, text, nullptr, -1) != 1) break;
      texts.push_back(text);
    }
  const std::vector<std::string> expected = {
      "[Total time]+600.000", "Eyes closed", "Eyes open", "Photic stimulation 10 Hz",
      "Photic stimulation end", "Eyes closed", "Eyes open", "Arousal",
      "{EEG T4}Electrode pop", "Eyes closed", "Eyes open"};
  EXPECT_EQ(texts, expected);
  std::vector<std::string> theirs;
  for (long long i = 0; i < f.hdr.annotations_in_file; ++i) {
    edf_annotation_struct a{};
    ASSERT_EQ(edf_get_annotation(f.hdr.handle, static_cast<int>(i), &a), 0);
    theirs.push_back(a.annotation);
  }
  EXPECT_EQ(theirs, expected);
}
