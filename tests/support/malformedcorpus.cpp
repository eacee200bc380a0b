/*
 * Builds a set of recordings as byte strings, and writes one of them to disk on request.
 * basefile() gives the headers, build() and buildbdf() append valid records, then run a change on
 * the EdfFile and take its bytes, and manysignals() makes files with many or oversized signals.
 * malformedrecordings() collects the results, each with a name and whether the viewer shows it. A
 * case that needs other records asks for 0 and adds its own within the change, or works on
 * basefile() directly.
 */
#include "tests/support/malformedcorpus.h"

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <fstream>

#include "tests/support/edfbuilder.h"

namespace edftest {

namespace {

// Two signals make a header of 768 bytes and a record of 4 * 2 + 30 * 2 = 68 bytes, so three
// records give a file of 972.
EdfFile basefile()
{
  EdfFile f;
  SignalHeader eeg;
  eeg.spr = "4";
  f.signalheaders = {eeg, annotationsignal(30)};
  return f;
}

// Fills `f` with `count` records: samples k * 100, and in the annotation
// signal (when the last signal is one) the time-keeping TAL plus, in
// record 1, one annotation.
void addrecords(EdfFile &f, int count)
{
  // k counts over the whole file, so record 1 holds 400 to 700. An annotation callback is passed
  // in any case; records() uses it only when the last signal carries an annotation label.
  f.records(count, [](int, std::int64_t k) { return static_cast<std::int16_t>(k * 100); },
            [](int r) {
              std::string area = timekeeping("+" + std::to_string(r));
              if (r == 1) area += tal("+1.5", {"Eyes closed"});
              return area;
            });
}

// The records are laid out for the valid header; the change comes after,
// so the bytes stay those of the valid file where the change allows.
std::string build(const std::function<void(EdfFile &)> &change, int records = 3)
{
  EdfFile f = basefile();
  addrecords(f, records);
  // records() converts spr to a number and would throw on a text such as "inf", one more reason to
  // change the fields last.
  change(f);
  return f.bytes();
}

// The same recording as BDF+: 3-byte samples, "BDF Annotations".
std::string buildbdf(const std::function<void(EdfFile &)> &change, int records = 3)
{
  EdfFile f = basefile();
  // samplewidth must be 3 before records() runs. makebdf() leaves the signal headers alone, so
  // their digital ranges are set here.
  f.makebdf("BDF+C");
  f.signalheaders[0].digmin = "-8388608";
  f.signalheaders[0].digmax = "8388607";
  f.signalheaders[1] = bdfannotationsignal(30);
  f.records(records, [](int, std::int64_t k) { return static_cast<std::int32_t>(k * 300007 - 4000000); },
            [](int r) {
              std::string area = timekeeping("+" + std::to_string(r));
              if (r == 1) area += tal("+1.5", {"Eyes closed"});
              return area;
            });
  change(f);
  return f.bytes();
}

// A file of `n` graph signals of `spr` samples per record each, with an
// annotation signal last when `annotations` is set, and one record.
std::string manysignals(int n, const std::string &spr, bool annotations, int records = 1)
{
  EdfFile f;
  SignalHeader s;
  s.spr = spr;
  f.signalheaders.assign(static_cast<std::size_t>(n), s);
  if (annotations) f.signalheaders.push_back(annotationsignal(30));
  std::string data;
  // Records are not built sample by sample: with a huge samples-per-record
  // field the file holds a few bytes of the first record only.
  f.numrecords = std::to_string(records);
  if (std::stol(spr) > 1000) {
    for (int k = 0; k < 64; ++k) data += sample16(static_cast<std::int16_t>(k * 500));
    f.data = data;
  } else {
    addrecords(f, records);
  }
  return f.bytes();
}

}  // namespace

std::string validrecording()
{
  return build([](EdfFile &) {});
}

std::vector<MalformedRecording> malformedrecordings()
{
  // Names must differ from one another, since writemalformed() makes the file name from them and a
  // second file would replace the first.
  std::vector<MalformedRecording> all;
  auto shows = [&](const std::string &name, const std::string &bytes) {
    all.push_back({name, true, bytes, false});
  };
  auto refused = [&](const std::string &name, const std::string &bytes) {
    all.push_back({name, false, bytes, false});
  };
  const std::string valid = validrecording();

  refused("Empty", "");
  // The fixed part of the header is 256 bytes, so 200 ends inside it and 600 ends inside the 512
  // bytes of signal headers.
  refused("TruncatedHeader", valid.substr(0, 200));
  refused("TruncatedSignalHeader", valid.substr(0, 600));
  shows("HeaderWithoutRecords", basefile().header());
  // No records are added here, as they would be laid out for the two signals since cleared. What
  // is left is a header of 256 bytes.
  shows("NoSignals", build([](EdfFile &f) { f.signalheaders.clear(); }, 0));
  shows("NoSignalsButRecords", build([](EdfFile &f) {
    // Both signal headers stay in the file, and the header size, taken from the list and not from
    // this count, still reads 768.
    f.ns = "0";
    f.numrecords = "3";
  }));
  refused("MinusOneSignals", build([](EdfFile &f) { f.ns = "-1"; }));
  // A header for 9999 signals would take 256 * 10000 bytes, and the file has 972.
  refused("ManySignalsInAShortFile", build([](EdfFile &f) { f.ns = "9999"; }));
  shows("ThreeHundredSignals", manysignals(300, "2", false));
  shows("ZeroSamplesPerRecord", build([](EdfFile &f) { f.signalheaders[0].spr = "0"; }));
  shows("NegativeSamplesPerRecord", build([](EdfFile &f) { f.signalheaders[0].spr = "-5"; }));
  shows("AnnotationSignalWithoutSamples",
        build([](EdfFile &f) { f.signalheaders[1].spr = "0"; }));
  shows("DigitalMinimumEqualsMaximum", build([](EdfFile &f) {
    f.signalheaders[0].digmin = "100";
    f.signalheaders[0].digmax = "100";
  }));
  shows("DigitalMinimumAboveMaximum", build([](EdfFile &f) {
    f.signalheaders[0].digmin = "32767";
    f.signalheaders[0].digmax = "-32768";
  }));
  shows("PhysicalMinimumEqualsMaximum", build([](EdfFile &f) {
    f.signalheaders[0].physmin = "7";
    f.signalheaders[0].physmax = "7";
  }));
  shows("RecordDurationZero", build([](EdfFile &f) { f.duration = "0"; }));
  shows("RecordDurationNotANumber", build([](EdfFile &f) { f.duration = "abc"; }));
  shows("RecordDurationNegative", build([](EdfFile &f) { f.duration = "-1"; }));
  shows("RecordDurationTiny", build([](EdfFile &f) { f.duration = "1e-30"; }));
  shows("MinusOneRecords", build([](EdfFile &f) { f.numrecords = "-1"; }));
  shows("ManyRecordsAnnouncedInAFileOfThree",
        build([](EdfFile &f) { f.numrecords = "99999999"; }));
  shows("HeaderSizeZero", build([](EdfFile &f) { f.headersize = "0"; }));
  shows("HeaderSizeNegative", build([](EdfFile &f) { f.headersize = "-1000"; }));
  shows("HeaderSizeBeyondTheEnd", build([](EdfFile &f) { f.headersize = "99999999"; }));
  // One byte past the real 768, which shifts every 2-byte sample by a byte.
  shows("HeaderSizeOdd", build([](EdfFile &f) { f.headersize = "769"; }));
  {
    EdfFile f = basefile();
    // 60 bytes fill the 30 samples exactly, so records() has no room to add a zero.
    f.records(3, nullptr, [](int) { return std::string(60, 'x'); });
    shows("AnnotationAreaWithoutZeroByte", f.bytes());
  }
  {
    EdfFile f = basefile();
    f.signalheaders[1] = annotationsignal(1100);
    f.records(2, nullptr, [](int r) {
      return timekeeping("+" + std::to_string(r)) + tal("+0.5", {std::string(2000, 'a')});
    });
    shows("TalOf2000Bytes", f.bytes());
  }
  {
    EdfFile f = basefile();
    // One TAL filling the whole area, without its zero byte.
    f.records(1, nullptr, [](int) { return "+0" + std::string(1, '\x14') + std::string(57, 'b'); });
    shows("TalFillingTheAreaWithoutEnd", f.bytes());
  }
  {
    EdfFile f = basefile();
    f.records(1, nullptr, [](int) {
      // Braces in odd places and onsets that are no numbers.
      return timekeeping("+0") + "}{\x14}{x\x14" + std::string(1, '\0') + "\x15\x15\x14{" + '\0';
    });
    shows("TalsWithOddBytes", f.bytes());
  }
  // Counting from 0, the annotation signal comes after 200 graph signals and so has index 200.
  shows("AnnotationSignalAsSignal200", manysignals(200, "1", true));
  shows("AnnotationSignalAsSignal128", manysignals(128, "1", true));
  {
    const std::string odd = "\xC3\xA9\xFF\x80\x01\x7F\xE2\x82";
    shows("NonAsciiInEveryTextField", build([&](EdfFile &f) {
      f.version = odd;
      f.patient = odd + odd + odd;
      f.recording = odd + "\t" + odd;
      f.startdate = odd;
      f.starttime = odd;
      f.reserved = odd;
      for (SignalHeader &s : f.signalheaders) {
        s.transducer = odd;
        s.dimension = odd;
        s.prefilter = odd;
        s.reserved = odd;
      }
      f.signalheaders[0].label = odd + odd;
    }));
  }
  // Added directly because the two helpers leave `directory` false.
  all.push_back({"DirectoryNamedLikeARecording", false, "", true});
  shows("LineFeedInThePatientField", build([](EdfFile &f) { f.patient = "John\nDoe"; }));
  shows("LineFeedInNumericFields", build([](EdfFile &f) {
    f.duration = "\n1";
    f.signalheaders[0].spr = "4\n";
  }));
  shows("WidestSamplesPerRecordForOneSignal", manysignals(1, "99999999", false));
  // 22 * 99999999 is 2199999978, past the 32-bit signed limit of 2147483647, which 21 signals
  // would not reach.
  shows("WidestSamplesPerRecordFor22Signals", manysignals(22, "99999999", false));
  shows("WidestSamplesPerRecordWithAnnotations", manysignals(3, "99999999", true));
  shows("NanInNumericFields", build([](EdfFile &f) {
    f.duration = "nan";
    f.headersize = "nan";
    f.numrecords = "nan";
    for (SignalHeader &s : f.signalheaders) {
      s.physmin = "nan";
      s.physmax = "nan";
      s.digmin = "nan";
      s.digmax = "nan";
    }
  }));
  shows("InfInNumericFields", build([](EdfFile &f) {
    f.duration = "inf";
    f.numrecords = "inf";
    f.signalheaders[0].physmin = "-inf";
    f.signalheaders[0].physmax = "inf";
    f.signalheaders[0].spr = "inf";
  }));
  shows("HugePhysicalRange", build([](EdfFile &f) {
    // Each limit fits a float, but their difference of 6e38 does not.
    f.signalheaders[0].physmin = "-3e38";
    f.signalheaders[0].physmax = "3e38";
  }));
  shows("TotalTimeNotANumber", build([](EdfFile &f) {
    f.records(2, nullptr, [](int r) {
      return timekeeping("+" + std::to_string(r)) + tal("+0", {"[Total time]nan"});
    });
  }, 0));
  shows("TotalTimeHuge", build([](EdfFile &f) {
    f.records(2, nullptr, [](int r) {
      return timekeeping("+" + std::to_string(r)) + tal("+0", {"[Total time]+1e30"});
    });
  }, 0));
  shows("TotalTimeWithZeroDuration", build([](EdfFile &f) {
    f.duration = "0";
    f.records(2, nullptr, [](int r) {
      return timekeeping("+" + std::to_string(r)) + tal("+0", {"[Total time]+5.000"});
    });
  }, 0));
  {
    // A plain EDF file's records read as 3-byte samples.
    std::string bdf = valid;
    // The version field is overwritten in place, 1 + 7 bytes, so nothing after it moves. Records
    // stay 68 bytes where 3-byte samples would need 102.
    bdf[0] = '\xFF';
    bdf.replace(1, 7, "BIOSEMI");
    shows("BdfFile", bdf);
  }
  const std::string bdfplus = buildbdf([](EdfFile &) {});
  shows("BdfPlusRecording", bdfplus);
  // The last annotation sample loses 2 of its 3 bytes; the next case takes 1.
  shows("BdfSampleCutAfterOneByte", bdfplus.substr(0, bdfplus.size() - 2));
  shows("BdfSampleCutAfterTwoBytes", bdfplus.substr(0, bdfplus.size() - 1));
  shows("BdfPlusAnnotationAreaCut", bdfplus.substr(0, bdfplus.size() - 40));
  shows("BdfHeaderSizeOdd", buildbdf([](EdfFile &f) { f.headersize = "769"; }));
  // 765 is 768 less one 3-byte sample, so the stated start of the data lies inside the header.
  shows("BdfHeaderSizeOneSampleShort", buildbdf([](EdfFile &f) { f.headersize = "765"; }));
  shows("BdfDigitalRangeBeyond24Bits", buildbdf([](EdfFile &f) {
    // The field is 8 wide, so this goes into the file as -9999999, still beyond 24 bits.
    f.signalheaders[0].digmin = "-99999999";
    f.signalheaders[0].digmax = "99999999";
  }));
  shows("EdfDigitalRangeBeyond16Bits", build([](EdfFile &f) {
    f.signalheaders[0].digmin = "-8388608";
    f.signalheaders[0].digmax = "8388607";
  }));
  shows("BdfAnnotationAreaWithoutZeroByte", buildbdf([](EdfFile &f) {
    f.data.clear();
    f.recordsadded = 0;
    // 90 is 30 samples of 3 bytes, again leaving no room for a zero.
    f.records(2, nullptr, [](int) { return std::string(90, 'x'); });
  }, 0));
  shows("BdfWidestSamplesPerRecord", buildbdf([](EdfFile &f) {
    f.signalheaders[0].spr = "99999999";
    f.numrecords = "1";
  }, 1));
  // The last annotation area keeps 53 of its 60 bytes.
  shows("PartialLastRecord", valid.substr(0, valid.size() - 7));
  return all;
}

std::string writemalformed(const MalformedRecording &r, const std::string &dir)
{
  const std::string path = dir + "/" + r.name + ".edf";
  if (r.directory) {
    // A folder that already exists is accepted, so a second run with the same `dir` works.
    std::filesystem::create_directories(path);
    return path;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(r.bytes.data(), static_cast<std::streamsize>(r.bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

}  // namespace edftest
