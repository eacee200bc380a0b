// Files written by Debian's EDFlib, an independent implementation, read
// back by the file handler: header, signal parameters, every sample and
// every annotation must agree with what EDFlib itself reads, for EDF+ and
// for BDF+.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "edf/edffilehandler.h"
#include "tests/interop/edflibsupport.h"
#include "tests/support/edfbuilder.h"
#include "tests/support/tempdir.h"

using namespace edftest;
using namespace interop;

namespace {

// Cuts the space padding of a fixed-width header field: "ECG" padded to 16 characters has its last
// non-space at 2, so erasing starts at 3. For an all-space or empty string the search gives npos,
// and npos + 1 wraps to 0, which clears it.
std::string trimmed(std::string s)
{
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

class EdflibFiles : public ::testing::TestWithParam<const Recording *> {};

}  // namespace

TEST_P(EdflibFiles, ReadBackExactly)
{
  const Recording &rec = *GetParam();
  TempDir dir;
  const std::string path = dir.file("edflib.edf");
  ASSERT_EQ(writewithedflib(rec, path), "");

  // Stays open to the end of the test, since the sample and annotation reads below go through its
  // handle.
  EdflibFile f(path);
  ASSERT_EQ(f.result, 0) << "EDFlib error " << f.hdr.filetype;
  const edf_hdr_struct &hdr = f.hdr;
  EXPECT_EQ(hdr.filetype, rec.filetype);

  EDFfilehandler ours(10000);
  ASSERT_EQ(ours.openfile(path.c_str()), 1);
  const bool bdf = rec.filetype == EDFLIB_FILETYPE_BDFPLUS;
  EXPECT_EQ(ours.samplewidth, bdf ? 3 : 2);
  EXPECT_EQ(ours.numofgraphsingals(), hdr.edfsignals);
  // With the annotation signal last, the ordinary signals hold the same indices here as in
  // EDFlib's signalparam, which leaves annotation signals out; the loop below relies on that.
  EXPECT_EQ(ours.annotsignal, ours.numofsignals - 1);
  EXPECT_EQ(ours.numofrecords, hdr.datarecords_in_file);
  // EDFlib counts time in units of 100 ns, so a duration of 10000000 is 1 second.
  EXPECT_DOUBLE_EQ(ours.recordduration, hdr.datarecord_duration / 1e7);
  EXPECT_STREQ(ours.startdate, "04.03.21");
  EXPECT_STREQ(ours.starttime, "05.06.07");
  const std::string raw = readfile(path);
  // Compared with the header's raw bytes, because for EDF+ and BDF+ EDFlib hands these two fields
  // out split into subfields.
  EXPECT_EQ(ours.patientid, trimmed(raw.substr(8, 80)));
  EXPECT_EQ(ours.recordid, trimmed(raw.substr(88, 80)));
  EXPECT_EQ(raw.substr(192, 5), bdf ? "BDF+C" : "EDF+C");
  char annotlabel[17];
  ASSERT_EQ(ours.getsignaldata(ours.annotsignal, annotlabel, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_STREQ(annotlabel, bdf ? "BDF Annotations" : "EDF Annotations");

  for (int c = 0; c < hdr.edfsignals; ++c) {
    const edf_param_struct &p = hdr.signalparam[c];
    char label[17], transducer[81], dimension[9], prefilter[81];
    float pmin, pmax;
    int dmin, dmax, spr;
    ASSERT_EQ(ours.getsignaldata(c, label, transducer, dimension, &pmin, &pmax, &dmin, &dmax,
                                 prefilter, &spr), 1);
    SCOPED_TRACE(p.label);
    // EDFlib keeps the padding of header fields and the handler drops it, so only EDFlib's side is
    // trimmed.
    EXPECT_EQ(std::string(label), trimmed(p.label));
    EXPECT_EQ(std::string(dimension), trimmed(p.physdimension));
    EXPECT_STREQ(dimension, rec.channels[static_cast<std::size_t>(c)].dimension);
    EXPECT_EQ(std::string(transducer), trimmed(p.transducer));
    EXPECT_STREQ(transducer, "AgAgCl");
    EXPECT_EQ(std::string(prefilter), trimmed(p.prefilter));
    EXPECT_STREQ(prefilter, "HP:0.1Hz");
    // The handler gives the physical range as float, so EDFlib's double is narrowed before
    // comparing.
    EXPECT_FLOAT_EQ(pmin, static_cast<float>(p.phys_min));
    EXPECT_FLOAT_EQ(pmax, static_cast<float>(p.phys_max));
    EXPECT_EQ(dmin, p.dig_min);
    EXPECT_EQ(dmax, p.dig_max);
    EXPECT_EQ(spr, p.smp_in_datarecord);
    EXPECT_EQ(ours.numofsamples[c], p.smp_in_file);
    EXPECT_EQ(ours.samplesinfile(c), p.smp_in_file);

    std::vector<int> theirs(static_cast<std::size_t>(p.smp_in_file));
    ASSERT_EQ(edfread_digital_samples(hdr.handle, c, static_cast<int>(p.smp_in_file), theirs.data()),
              p.smp_in_file);
    std::vector<int> block(theirs.size());
    // The same samples are fetched twice, as one block here and one at a time with getdata below,
    // so both ways of reading are held against EDFlib.
    ASSERT_EQ(ours.getsamples(c, 0, p.smp_in_file, block.data()), p.smp_in_file);
    int mismatches = 0;
    for (long long k = 0; k < p.smp_in_file; ++k) {
      const int got = ours.getdata(c, k);
      // The count goes up only on a mismatch, and only the first four are printed; the rest still
      // count for the check after the loop.
      if ((got != theirs[k] || block[k] != theirs[k]) && ++mismatches < 5)
        ADD_FAILURE() << "sample " << k << ": " << got << " / " << block[k] << " vs " << theirs[k];
    }
    EXPECT_EQ(mismatches, 0);
    // The extremes of the range, negative ones included, are in the file.
    EXPECT_EQ(theirs[0], p.dig_min);
    EXPECT_EQ(theirs[1], p.dig_max);
  }

  // Every annotation, in file order, with onset, duration and text.
  struct Seen {
    double onset;
    std::string duration, text;
  };
  std::vector<Seen> seen;
  // Annotations are numbered from 1 within each record, and the first number that gives none ends
  // that record.
  for (std::int64_t r = 0; r < ours.numofrecords; ++r)
    for (int n = 1;; ++n) {
      std::string text, onset;
      if (!ours.getannotation(r, n, text, &onset, -1)) break;
      // The onset string may carry a duration after a comma: "1.5,2" gives onset 1.5 and duration
      // "2". Without a comma the whole string is the onset and the duration stays empty.
      const std::size_t comma = onset.find(',');
      seen.push_back({std::strtod(onset.substr(0, comma).c_str(), nullptr),
                      comma == std::string::npos ? "" : onset.substr(comma + 1), text});
    }
  ASSERT_EQ(static_cast<long long>(seen.size()), hdr.annotations_in_file);
  // The count must also match what was written, or an annotation missed by both readers would go
  // unnoticed.
  ASSERT_EQ(seen.size(), rec.annotations.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    edf_annotation_struct a;
    ASSERT_EQ(edf_get_annotation(hdr.handle, static_cast<int>(i), &a), 0);
    SCOPED_TRACE(a.annotation);
    EXPECT_NEAR(seen[i].onset, a.onset / 1e7, 1e-9);
    EXPECT_EQ(seen[i].text, a.annotation);
    // Compared as numbers, so "2" and "2.000" agree; an empty duration parses as 0.
    EXPECT_EQ(std::strtod(seen[i].duration.c_str(), nullptr), std::strtod(a.duration, nullptr));
  }
  std::vector<std::string> texts;
  for (const Seen &s : seen) texts.push_back(s.text);
  // Checked against literal bytes, as the loop above shows only that both readers agree on the
  // text.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Schlaf \xc3\xbc \xe2\x82\xac"), texts.end());
}

INSTANTIATE_TEST_SUITE_P(Interop, EdflibFiles,
                         ::testing::Values(&edfplusrecording(), &bdfplusrecording()),
                         [](const ::testing::TestParamInfo<const Recording *> &info) {
                           // The name becomes part of the test's name, so it must be unique and
                           // hold only letters, digits and underscores.
                           return std::string(info.param->name);
                         });
