// Header text as written: valid UTF-8 as UTF-8, anything else as Latin-1;
// and the plot's labels drawn from it.
#include <gtest/gtest.h>

#include <QImage>

#include <memory>
#include <string>

#include "tests/support/edfbuilder.h"
#include "tests/support/tempdir.h"
#include "viewer/headertext.h"
#include "viewer/paintwidget.h"
#include "viewer/sorvanewindow.h"

using namespace edftest;

namespace {

struct Decoding {
  const char *name;
  const char *bytes;
  const char16_t *shown;
};

void PrintTo(const Decoding &d, std::ostream *os) { *os << d.name; }

class HeaderTextDecoding : public ::testing::TestWithParam<Decoding> {};

TEST_P(HeaderTextDecoding, ShowsTheFieldAsWritten)
{
  const Decoding &d = GetParam();
  EXPECT_EQ(headertext(d.bytes), QString::fromUtf16(d.shown)) << headertext(d.bytes).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Header, HeaderTextDecoding,
    ::testing::Values(
        Decoding{"Ascii", "uV", u"uV"},
        Decoding{"Latin1Micro", "\xB5V", u"\u00B5V"},
        Decoding{"Latin1Degree", "\xB0" "C", u"\u00B0C"},
        Decoding{"Utf8Micro", "\xC2\xB5V", u"\u00B5V"},
        Decoding{"Utf8ThreeBytes", "\xE2\x82\xAC", u"\u20AC"},
        // One invalid byte makes the whole field Latin-1.
        Decoding{"MixedIsLatin1", "\xC2\xB5\xB0", u"\u00C2\u00B5\u00B0"},
        Decoding{"SequenceCutAtTheEnd", "ab\xE2\x82", u"ab\u00E2\u0082"},
        Decoding{"OverlongFormIsLatin1", "\xC0\xAF", u"\u00C0\u00AF"},
        Decoding{"SurrogateIsLatin1", "\xED\xA0\x80", u"\u00ED\u00A0\u0080"},
        Decoding{"Empty", "", u""}),
    [](const auto &info) { return std::string(info.param.name); });

// The plot draws a Latin-1 dimension and label as the same characters as
// their UTF-8 form: the same pixels, and not those of another text.
QImage plotof(const std::string &label, const std::string &dimension)
{
  TempDir dir;
  EdfFile f;
  SignalHeader s;
  s.label = label;
  s.dimension = dimension;
  s.spr = "10";
  f.signalheaders = {s};
  f.records(4, [](int, std::int64_t k) { return static_cast<std::int16_t>(k * 1000); });
  const std::string path = dir.file("rec.edf");
  f.write(path);
  SorvaneWindow w;
  EXPECT_TRUE(w.fileOpen(path.c_str()));
  PaintWidget *widget = w.findChild<PaintWidget *>("paintwidget");
  widget->setFixedSize(400, 200);
  return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(HeaderTextPlot, Latin1LabelsDrawAsTheirCharacters)
{
  const QImage latin1 = plotof("Temp \xB0", "\xB5V");
  const QImage utf8 = plotof("Temp \xC2\xB0", "\xC2\xB5V");
  const QImage other = plotof("Temp ?", "?V");
  EXPECT_TRUE(latin1 == utf8);
  EXPECT_FALSE(latin1 == other);
}

}  // namespace
