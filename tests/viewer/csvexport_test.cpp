// File > Export To csv on the real window: the file written, the save
// dialog, failures, cancellation, and agreement with getdata() sample for
// sample on files with odd layouts.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QProgressDialog>
#include <QPushButton>
#include <QString>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "edf/edffilehandler.h"
#include "tests/support/edfbuilder.h"
#include "tests/support/tempdir.h"
#include "viewer/sorvanewindow.h"
#include "viewer/uiseams.h"

using namespace edftest;

namespace {

// Answers the save dialog and records it and every information box.
struct Seams {
  struct Box {
    QString title, text;
  };
  struct Dialog {
    bool hasparent;
    QString caption, dir, filter;
  };
  std::vector<Box> boxes;
  std::vector<Dialog> dialogs;
  // What the replaced save dialog returns. Left unset it is a null string, which is also what a
  // cancelled dialog gives.
  QString answer;
  // The three initializers run before the constructor's body, so they hold the hooks and the delay
  // as they were before this object replaced anything.
  uiseams::MessageBox savedbox = uiseams::information;
  uiseams::FileDialog savedsave = uiseams::getSaveFileName;
  int saveddelay = uiseams::progressdelay;
  Seams()
  {
    // The hooks capture this object, so it has to live as long as they are installed; the
    // destructor puts the saved ones back.
    uiseams::information = [this](QWidget *, const QString &title, const QString &text) {
      boxes.push_back({title, text});
    };
    uiseams::getSaveFileName = [this](QWidget *parent, const QString &caption, const QString &dir,
                                      const QString &filter) {
      dialogs.push_back({parent != nullptr, caption, dir, filter});
      return answer;
    };
  }
  ~Seams()
  {
    uiseams::information = savedbox;
    uiseams::getSaveFileName = savedsave;
    uiseams::progressdelay = saveddelay;
  }
};

QString q(const std::string &s) { return QString::fromStdString(s); }

bool exists(const std::string &path) { return std::filesystem::exists(path); }

std::vector<std::string> entries(const std::string &dir) { return folderentries(dir); }

// Splits at line ends and drops them. Text after the last line end is not returned but fails the
// check below; an empty text gives no lines and passes.
std::vector<std::string> lines(const std::string &text)
{
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(text.substr(start, nl - start));
  EXPECT_EQ(start, text.size()) << "the last line lacks its line end";
  return out;
}

// The digital defaults span the 16-bit range. With physical limits of -32768 and 32767 as well, a
// sample's physical value equals its stored value, which lets tests write the expected text as
// plain integers.
SignalHeader signal(const std::string &spr, const std::string &pmin = "-500",
                    const std::string &pmax = "500", const std::string &dmin = "-32768",
                    const std::string &dmax = "32767")
{
  SignalHeader s;
  s.spr = spr;
  s.physmin = pmin;
  s.physmax = pmax;
  s.digmin = dmin;
  s.digmax = dmax;
  return s;
}

// Sample values that differ between neighbours and between signals, so that a skipped, repeated or
// swapped sample shows. As 7919 is odd, a signal takes all 65536 values before it repeats. For
// example, sample 1 of signal 0 is 7919 - 32768 = -24849, and sample 0 of signal 1 is 1237 - 32768
// = -31531.
std::int16_t ramp(int signal, std::int64_t k)
{
  return static_cast<std::int16_t>((k * 7919 + signal * 1237) % 65536 - 32768);
}

// The export as the window's getdata() sees the file: one value per graph
// signal and sample index, computed and formatted the slow, plain way.  A
// handler per signal keeps each one's reads sequential through its cache.
std::string referenceexport(const std::string &path)
{
  EDFfilehandler h(10000);
  if (h.openfile(path.c_str()) != 1) return "cannot open";
  std::vector<std::unique_ptr<EDFfilehandler>> readers;
  for (int j = 0; j < h.numofgraphsingals(); ++j) {
    readers.push_back(std::make_unique<EDFfilehandler>(10000));
    if (readers.back()->openfile(path.c_str()) != 1) return "cannot open";
  }
  const int ng = h.numofgraphsingals();
  // Every sample the header counts that lies in the file.
  std::vector<std::int64_t> counts(ng);
  // The signal with the most samples sets the number of lines; the shorter ones run out of values
  // earlier.
  std::int64_t count = 0;
  for (int j = 0; j < ng; ++j) {
    counts[j] = std::min(h.numofsamples[j], h.samplesinfile(j));
    count = std::max(count, counts[j]);
  }
  std::vector<float> pmin(ng), pmax(ng);
  std::vector<int> dmin(ng), dmax(ng);
  for (int j = 0; j < ng; ++j)
    h.getsignaldata(j, nullptr, nullptr, nullptr, &pmin[j], &pmax[j], &dmin[j], &dmax[j], nullptr,
                    nullptr);
  // Each digital value's text made once per signal: the sanitizer build
  // makes every allocation slow.
  std::vector<std::vector<std::string>> texts(ng, std::vector<std::string>(65536));
  std::string out;
  for (std::int64_t i = 0; i < count; ++i) {
    for (int j = 0; j < ng; ++j) {
      if (i < counts[j]) {
        const std::int64_t s = readers[j]->getdata(j, i);
        // The shift by 32768 maps the 16-bit range onto indices 0 to 65535. An empty entry means
        // that the text has not been made yet, as a formatted number is never empty.
        std::string &text = texts[j][static_cast<std::size_t>(s + 32768)];
        if (text.empty()) {
          // The order of roundings counts here, because six digits are printed: the quotient is
          // taken in double, the physical span is subtracted in float, and only the final sum is
          // cut to float. The digital span is widened to 64 bits first so that extreme limits
          // cannot overflow an int.
          const double quotient = static_cast<double>(s - dmin[j])
                                  / static_cast<double>(static_cast<std::int64_t>(dmax[j]) - dmin[j]);
          const float v = static_cast<float>(quotient * static_cast<double>(pmax[j] - pmin[j])
                                             + static_cast<double>(pmin[j]));
          text = QString::number(static_cast<double>(v), 'g', 6).toStdString();
        }
        out += text;
      }
      // Written whether or not the signal had a value, so each line has one separator fewer than
      // there are graph signals.
      if (j + 1 < ng) out += ';';
    }
    out += '\n';
  }
  return out;
}

// Opens `recording` in a fresh window and exports it to `target`.
std::string exported(const std::string &recording, const std::string &target)
{
  // The target is read while the window is still open, so the export has to be complete on disk
  // when exportToCSV() returns, not only once the window is gone.
  SorvaneWindow w;
  EXPECT_TRUE(w.fileOpen(recording.c_str()));
  w.exportToCSV(q(target));
  return readfile(target);
}

}  // namespace

TEST(CSVExport, TwoSignalLine)
{
  TempDir dir;
  Seams seams;
  EdfFile f;
  // Stored value 100 in the first signal gives (100 + 200) / 399 * 100 - 50 = 25.18797, printed
  // with six digits as 25.188. The second signal is at its digital minimum and so gives its
  // physical minimum, -100.
  f.signalheaders = {signal("1", "-50", "50", "-200", "199"), signal("1", "-100", "100")};
  f.records(1, [](int s, std::int64_t) { return static_cast<std::int16_t>(s == 0 ? 100 : -32768); });
  f.write(dir.file("rec.edf"));
  EXPECT_EQ(exported(dir.file("rec.edf"), dir.file("rec.csv")), "25.188;-100\n");
  EXPECT_TRUE(seams.boxes.empty());
}

TEST(CSVExport, EverySampleOfEveryRecordIsALine)
{
  TempDir dir;
  EdfFile f;
  f.signalheaders = {signal("256", "-32768", "32767"), signal("256", "0", "65535")};
  f.records(10, ramp);
  f.write(dir.file("rec.edf"));
  const std::vector<std::string> got = lines(exported(dir.file("rec.edf"), dir.file("rec.csv")));
  // 10 records of 256 samples. It has to stop the test when it fails, because the loop below
  // indexes up to 2559. The indices looked at include both sides of the first record boundary, 255
  // and 256, and the last sample.
  ASSERT_EQ(got.size(), 2560u);
  // Physical equals digital (plus 32768 for the second signal) here.
  for (std::int64_t k : {0, 255, 256, 1000, 2559})
    EXPECT_EQ(got[k], std::to_string(ramp(0, k)) + ";" + std::to_string(ramp(1, k) + 32768)) << k;
}

TEST(CSVExport, MixedRatesLeaveEmptyFieldsAfterTheirLastSample)
{
  TempDir dir;
  EdfFile f;
  const std::string same = "-32768", top = "32767";
  // Over two records the signals have 8, 4 and 2 samples. Lines go by sample index, not by time:
  // 201, from the second record of the third signal, stands beside sample 1 of the first signal,
  // which is from the first record.
  f.signalheaders = {signal("4", same, top), signal("2", same, top), signal("1", same, top)};
  f.records(2, [](int s, std::int64_t k) { return static_cast<std::int16_t>(100 * s + k); });
  f.write(dir.file("rec.edf"));
  EXPECT_EQ(exported(dir.file("rec.edf"), dir.file("rec.csv")),
            "0;100;200\n1;101;201\n2;102;\n3;103;\n4;;\n5;;\n6;;\n7;;\n");
}

TEST(CSVExport, AnnotationSignalIsNotExported)
{
  TempDir dir;
  EdfFile f;
  f.reserved = "EDF+C";
  // The annotation signal comes last, so if it were counted as a column each line would end in a
  // further separator.
  f.signalheaders = {signal("2", "-32768", "32767"), signal("2", "-32768", "32767"),
                     annotationsignal(30)};
  f.records(
      2, [](int s, std::int64_t k) { return static_cast<std::int16_t>(10 * s + k); },
      [](int r) { return timekeeping("+" + std::to_string(r)) + tal("+0.5", {"Note"}); });
  f.write(dir.file("rec.edf"));
  EXPECT_EQ(exported(dir.file("rec.edf"), dir.file("rec.csv")), "0;10\n1;11\n2;12\n3;13\n");
}

TEST(CSVExport, RecordingWithoutDataRecordsGivesAnEmptyFile)
{
  TempDir dir;
  EdfFile f;
  f.signalheaders = {signal("256")};
  f.numrecords = "0";
  f.write(dir.file("rec.edf"));
  EXPECT_EQ(exported(dir.file("rec.edf"), dir.file("rec.csv")), "");
  // Checked apart from the text, so that an export that creates no file at all cannot pass as an
  // empty one.
  EXPECT_TRUE(exists(dir.file("rec.csv")));
}

TEST(CSVExport, NothingHappensWithoutARecording)
{
  TempDir dir;
  Seams seams;
  // A usable answer, so that a dialog opened by mistake would lead to a file and be noticed in the
  // folder as well as in the record of dialogs.
  seams.answer = q(dir.file("out.csv"));
  SorvaneWindow w;
  w.exportToCSV();
  w.exportToCSV(q(dir.file("direct.csv")));
  EXPECT_TRUE(seams.dialogs.empty());
  EXPECT_TRUE(seams.boxes.empty());
  EXPECT_TRUE(entries(dir.path()).empty());
}

struct NameCase {
  const char *name;
  const char *file;      // recording, inside the temporary folder
  const char *proposed;  // the name the dialog proposes, same folder
};

class ProposedName : public ::testing::TestWithParam<NameCase> {};

// The name is checked twice, as the window proposes it and as the dialog receives it through the
// menu action. The dialog then answers with another name, which shows that the export goes to the
// chosen file and not to the proposed one.
TEST_P(ProposedName, ReplacesOrAppendsTheExtension)
{
  TempDir dir;
  Seams seams;
  // Needed by the case whose recording lies in a folder with a dot in its name; it is there for
  // the others too and does not disturb them.
  std::filesystem::create_directories(dir.file("sub.edf"));
  EdfFile f;
  f.signalheaders = {signal("1", "-32768", "32767")};
  f.records(2, [](int, std::int64_t k) { return static_cast<std::int16_t>(k + 7); });
  f.write(dir.file(GetParam().file));

  SorvaneWindow w;
  ASSERT_TRUE(w.fileOpen(dir.file(GetParam().file).c_str()));
  EXPECT_EQ(w.proposedCSVName(), q(dir.file(GetParam().proposed)));

  seams.answer = q(dir.file("chosen.csv"));
  w.findChild<QAction *>("exportaction")->trigger();
  ASSERT_EQ(seams.dialogs.size(), 1u);
  EXPECT_FALSE(seams.dialogs[0].hasparent);
  EXPECT_EQ(seams.dialogs[0].caption, "Create New File");
  EXPECT_EQ(seams.dialogs[0].dir, q(dir.file(GetParam().proposed)));
  EXPECT_EQ(seams.dialogs[0].filter, "CSV (*.csv)");
  EXPECT_EQ(readfile(dir.file("chosen.csv")), "7\n8\n");
}

// Only a final .edf, in any mix of cases, is replaced; after any other name .csv is appended.
// x.edf.edf loses just its last extension, and the .edf of a folder is not taken for the file's
// own.
const NameCase namecases[] = {
    {"Edf", "rec.edf", "rec.csv"},
    {"UpperCaseEdf", "REC.EDF", "REC.csv"},
    {"MixedCaseEdf", "rec.Edf", "rec.csv"},
    {"NoExtension", "recording", "recording.csv"},
    {"OtherExtension", "rec.bdf", "rec.bdf.csv"},
    {"DotInFolder", "sub.edf/night", "sub.edf/night.csv"},
    {"DoubleEdf", "x.edf.edf", "x.edf.csv"},
};

INSTANTIATE_TEST_SUITE_P(Names, ProposedName, ::testing::ValuesIn(namecases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CSVExport, CancelledSaveDialogDoesNothing)
{
  TempDir dir;
  Seams seams;
  EdfFile f;
  f.signalheaders = {signal("4")};
  f.records(1, ramp);
  f.write(dir.file("rec.edf"));
  SorvaneWindow w;
  ASSERT_TRUE(w.fileOpen(dir.file("rec.edf").c_str()));
  // A null string stands for the user's cancelling. The dialog must have been asked once, and
  // neither a box nor a file may follow.
  seams.answer = QString();
  w.exportToCSV();
  EXPECT_EQ(seams.dialogs.size(), 1u);
  EXPECT_TRUE(seams.boxes.empty());
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"rec.edf"});
}

struct TargetCase {
  const char *name;
  const char *target;  // inside the temporary folder
};

class UnwritableTarget : public ::testing::TestWithParam<TargetCase> {};

// Each target must give one information box that begins with the target's name, and leave the
// folder as it was.
TEST_P(UnwritableTarget, IsReportedAndLeavesNothing)
{
  TempDir dir;
  Seams seams;
  EdfFile f;
  f.signalheaders = {signal("4")};
  f.records(3, ramp);
  f.write(dir.file("rec.edf"));
  std::filesystem::create_directories(dir.file("folder"));
  EdfFile{}.write(dir.file("plainfile"));
  // Taken after the setup is complete, so that any difference later comes from the export, a
  // leftover temporary file included.
  const std::vector<std::string> before = entries(dir.path());

  SorvaneWindow w;
  ASSERT_TRUE(w.fileOpen(dir.file("rec.edf").c_str()));
  // The empty name is handed over as it is; joined to the folder's path it would name the folder
  // itself, which is a different case.
  const std::string target = *GetParam().target ? dir.file(GetParam().target) : "";
  w.exportToCSV(q(target));
  ASSERT_EQ(seams.boxes.size(), 1u);
  EXPECT_EQ(seams.boxes[0].title, "Cannot write file...");
  EXPECT_TRUE(seams.boxes[0].text.startsWith(q(target))) << seams.boxes[0].text.toStdString();
  EXPECT_EQ(entries(dir.path()), before);
  EXPECT_TRUE(entries(dir.file("folder")).empty());
  // The list of names cannot show a recording that was overwritten in place, so its bytes are
  // compared as well.
  EXPECT_EQ(readfile(dir.file("rec.edf")), f.bytes());
}

// The targets fail for different reasons: no parent folder, a folder in the file's place, a plain
// file used as a folder, no name, and the recording that is being exported.
const TargetCase targetcases[] = {
    {"MissingFolder", "missing/out.csv"},
    {"Folder", "folder"},
    {"BelowAPlainFile", "plainfile/out.csv"},
    {"EmptyName", ""},
    {"TheOpenRecording", "rec.edf"},
};

INSTANTIATE_TEST_SUITE_P(Targets, UnwritableTarget, ::testing::ValuesIn(targetcases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CSVExport, WriteFailureLeavesTheExistingFileUntouched)
{
  TempDir dir;
  Seams seams;
  EdfFile f;
  f.signalheaders = {signal("1000"), signal("1000")};
  f.records(100, ramp);  // about 1.5 MB of text
  f.write(dir.file("rec.edf"));
  {
    FILE *old = std::fopen(dir.file("out.csv").c_str(), "wb");
    std::fputs("an older export\n", old);
    std::fclose(old);
  }
  SorvaneWindow w;
  ASSERT_TRUE(w.fileOpen(dir.file("rec.edf").c_str()));

  // The file size limit makes a write fail part way, as a full disk would.
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // Only the soft limit is lowered, since a process without privileges cannot raise its hard limit
  // again.
  small.rlim_cur = 200000;
  // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG instead, so
  // this must come before the limit is set, and the old handler returns only after the limit is
  // lifted.
  auto savedhandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // No assertion stands between setting and lifting the limit: a failing ASSERT returns from the
  // test and would leave the limit in force for the tests after it.
  w.exportToCSV(q(dir.file("out.csv")));
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedhandler);

  ASSERT_EQ(seams.boxes.size(), 1u);
  EXPECT_EQ(seams.boxes[0].title, "Cannot write file...");
  EXPECT_TRUE(seams.boxes[0].text.startsWith(q(dir.file("out.csv"))));
  // The system's reason, not the toolkit's "Unknown error" for a short write.
  EXPECT_EQ(seams.boxes[0].text.section('\n', 1), QString::fromLocal8Bit(std::strerror(EFBIG)));
  EXPECT_EQ(readfile(dir.file("out.csv")), "an older export\n");
  // The names show that no partly written file was left beside the old export.
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"out.csv", "rec.edf"}));
}

TEST(CSVExport, LongExportShowsProgressAndCancelRemovesThePartialFile)
{
  TempDir dir;
  Seams seams;
  EdfFile f;
  f.signalheaders = {signal("100000")};
  f.records(16, ramp);  // three blocks of sample indices
  f.write(dir.file("rec.edf"));
  SorvaneWindow w;
  ASSERT_TRUE(w.fileOpen(dir.file("rec.edf").c_str()));

  // Without a delay the dialog appears at once, however fast the machine; the destructor of seams
  // restores the value.
  uiseams::progressdelay = 0;
  bool shown = false;
  QString buttontext;
  // The export does not return until it is over, so the click is queued beforehand and runs when
  // the export first processes events. It fires once, which leaves the second export below
  // undisturbed. If no dialog is visible at that moment, shown stays false and the test fails.
  QTimer::singleShot(0, [&] {
    for (QWidget *top : QApplication::topLevelWidgets())
      if (auto *d = qobject_cast<QProgressDialog *>(top); d && d->isVisible()) {
        shown = true;
        auto *cancel = d->findChild<QPushButton *>();
        if (cancel) {
          buttontext = cancel->text();
          cancel->click();
        }
      }
  });
  w.exportToCSV(q(dir.file("out.csv")));
  EXPECT_TRUE(shown);
  EXPECT_EQ(buttontext, "Cancel");
  EXPECT_TRUE(seams.boxes.empty());
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"rec.edf"});
  for (QWidget *top : QApplication::topLevelWidgets())
    EXPECT_EQ(qobject_cast<QProgressDialog *>(top), nullptr) << "the dialog outlived the export";

  // Not cancelled, the same export completes with the dialog shown.
  w.exportToCSV(q(dir.file("out.csv")));
  // 16 records of 100000 samples make 1600000 lines.
  const std::string text = readfile(dir.file("out.csv"));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1600000);
}

// Each build function fills a default EdfFile with one unusual layout; the expected text is not
// stored but computed by referenceexport().
struct LayoutCase {
  const char *name;
  std::function<void(EdfFile &)> build;
};

class AgreesWithGetdata : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(AgreesWithGetdata, SampleForSample)
{
  TempDir dir;
  EdfFile f;
  GetParam().build(f);
  f.write(dir.file("rec.edf"));
  const std::string want = referenceexport(dir.file("rec.edf"));
  // Otherwise the message of a failed open would be compared with the export as if it were data.
  ASSERT_NE(want, "cannot open");
  const std::string got = exported(dir.file("rec.edf"), dir.file("rec.csv"));
  EXPECT_EQ(got.size(), want.size());
  // Say where, not a megabyte of text.
  const auto at = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  // The search stops at the end of the shorter text, so both ends are tested: a text that is
  // merely the beginning of the other counts as different too. The offset is never past either
  // end, which keeps both substr() calls valid.
  if (at.first != got.end() || at.second != want.end()) {
    const std::size_t k = static_cast<std::size_t>(at.first - got.begin());
    ADD_FAILURE() << "first difference at byte " << k << ": got \"" << got.substr(k, 40)
                  << "\", getdata gives \"" << want.substr(k, 40) << "\"";
  }
}

const LayoutCase layoutcases[] = {
    {"MixedRatesCutInsideTheLastRecordAtAnOddLength",
     [](EdfFile &f) {
       f.signalheaders = {signal("7", "-1", "1"), signal("3", "0", "3.3", "0", "4095"),
                          signal("1", "-273.15", "1000")};
       f.records(5, ramp);
       // A record is 11 samples or 22 bytes, so five make 110 bytes and 101 remain. The last
       // record keeps 13 bytes: six whole samples of the first signal and half of its seventh. The
       // other two signals lose their samples of that record.
       f.data.resize(f.data.size() - 9);
     }},
    {"TotalTimeBeyondTheData",
     [](EdfFile &f) {
       f.reserved = "EDF+C";
       f.signalheaders = {signal("4"), signal("2", "-3", "3"), annotationsignal(40)};
       f.records(3, ramp, [](int r) {
         std::string area = timekeeping("+" + std::to_string(r));
         // The announced total of 7.5 lies well past the third record, which starts at 2. The
         // reference stops at the samples that the file really holds.
         if (r == 0) area += tal("+0", {"[Total time]7.5"});
         return area;
       });
     }},
    {"TotalTimeShorterThanTheData",
     [](EdfFile &f) {
       f.reserved = "EDF+C";
       f.signalheaders = {signal("4"), signal("2", "-3", "3"), annotationsignal(40)};
       f.records(3, ramp, [](int r) {
         std::string area = timekeeping("+" + std::to_string(r));
         // The opposite case: the announced total of 1.5 ends before the third record starts at 2,
         // though its samples are in the file.
         if (r == 0) area += tal("+0", {"[Total time]1.5"});
         return area;
       });
     }},
    {"RecordsLargerThanTheReadWindow",
     [](EdfFile &f) {
       // One record takes 600003 samples, or 1200006 bytes, and the small signal lies between two
       // large ones. It has six samples in all, so its field is empty from the seventh line on.
       f.signalheaders = {signal("400000"), signal("3", "-1", "1"), signal("200000", "0", "1")};
       f.records(2, [](int s, std::int64_t k) { return static_cast<std::int16_t>(k % 997 + 3 * s); });
     }},
    {"MoreScalingsThanRememberedTexts",
     [](EdfFile &f) {
       // Physical maxima of 1.5, 2.5 and so on up to 20.5 give each signal a scaling of its own,
       // so a text remembered for one signal is wrong for the same stored value in another.
       for (int j = 0; j < 20; ++j) f.signalheaders.push_back(signal("5", "-1", std::to_string(j + 1) + ".5"));
       f.records(3, ramp);
     }},
    {"SignalsWithoutSamples",
     [](EdfFile &f) {
       // In the reference a sample count of zero or less never exceeds the index, so such a signal
       // contributes an empty field while its separator stays.
       f.signalheaders = {signal("0"), signal("3"), signal("-4")};
       f.records(2, ramp);
     }},
    {"EqualDigitalLimitsAndPhysicalLimitsOutOfRange",
     [](EdfFile &f) {
       // Limits of 5 and 5 make the digital span zero, 1e39 exceeds the largest float, about
       // 3.4e38, and nan is no number at all. What matters is that the export prints the same text
       // as the reference for them.
       f.signalheaders = {signal("3", "-1", "1", "5", "5"), signal("3", "-1e39", "1e39"),
                          signal("3", "nan", "1")};
       f.records(2, ramp);
     }},
    {"HeaderSizeBeyondTheHeaderAndOdd",
     [](EdfFile &f) {
       f.signalheaders = {signal("3"), signal("2")};
       // A header with two signals takes 256 * 3 = 768 bytes; 771 is three more and odd, so data
       // counted from there starts at an odd offset.
       f.headersize = "771";
       f.records(3, ramp);
     }},
    {"MoreRecordsInTheHeaderThanInTheFile",
     [](EdfFile &f) {
       f.signalheaders = {signal("3"), signal("2")};
       // The header speaks of 3000000 samples for the first signal where the three records hold 9,
       // so the export has to end with the data and not run on with empty lines.
       f.numrecords = "1000000";
       f.records(3, ramp);
     }},
};

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, AgreesWithGetdata, ::testing::ValuesIn(layoutcases),
                         [](const auto &info) { return std::string(info.param.name); });
