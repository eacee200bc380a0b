// The annotations collected at an open: which ones count, where they lie in
// time, and finding the ones in view without looking at the rest.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <string>
#include <vector>

#include "tests/edf/opened.h"
#include "tests/support/annotatedrecordings.h"
#include "tests/support/edfbuilder.h"
#include "viewer/annotationindex.h"
#include "viewer/markerplacement.h"

using namespace edftest;

namespace {

// Opened as the viewer opens: read-only, so that closing writes nothing.
struct Viewed : readertest::Opened {
  explicit Viewed(const EdfFile &f) : Opened(f) { h.readonly = true; }
};

// Record r starts at r + 0.5 s after the header's start time.  In record
// order: G at -5 (stored before the start), A at 0 lasting 1000 s, Y at
// 10, X at 10 again (a later record), D at 20 for 5 s, E at 30, F at 50;
// onsets here are from the first sample.
EdfFile spans()
{
  return withannotations(60, [](int r) {
    std::string area = timekeeping("+" + std::to_string(r) + ".5");
    if (r == 0) area += tal("-4.5", {"G"}) + tal("+0.5", {"A"}, "1000");
    if (r == 3) area += tal("+10.5", {"Y"});
    if (r == 12) area += tal("+10.5", {"X"});
    if (r == 20) area += tal("+20.5", {"D"}, "5") + tal("+20.5", {""});  // no text: not counted
    if (r == 30) area += tal("+30.5", {"E"});
    if (r == 50) area += tal("+50.5", {"F"});
    return area;
  });
}

std::string texts(const AnnotationIndex &index, const std::vector<std::size_t> &found)
{
  std::string out;
  for (std::size_t i : found) out += index.text(i);
  return out;
}

struct ViewCase {
  const char *name;
  double from, to;
  const char *shown;  // texts of the annotations in view, in onset order
};
void PrintTo(const ViewCase &c, std::ostream *os) { *os << c.name; }

class AnnotationsInView : public ::testing::TestWithParam<ViewCase> {};

TEST_P(AnnotationsInView, AreFoundInOnsetOrder)
{
  Viewed o(spans());
  ASSERT_EQ(o.result, 1);
  AnnotationIndex index;
  index.collect(o.h);
  ASSERT_EQ(texts(index, {0, 1, 2, 3, 4, 5, 6}), "GAYXDEF");  // record order
  EXPECT_EQ(index.firstsampleonset(), 0.5);
  EXPECT_EQ(texts(index, index.between(GetParam().from, GetParam().to)), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Views, AnnotationsInView,
    ::testing::Values(ViewCase{"Everything", -100, 2000, "GAYXDEF"},
                      ViewCase{"EqualOnsetsInRecordOrder", 10, 11, "AYX"},
                      ViewCase{"OnlyTheLongSpanBegunBefore", 11, 19, "A"},
                      ViewCase{"SpanEndingInView", 22, 30, "AD"},
                      ViewCase{"SpanEndingAtTheLeftEdge", 25, 26, "AD"},
                      ViewCase{"OnsetAtTheRightEdgeIsOutside", 26, 30, "A"},
                      ViewCase{"BeforeTheRecording", -10, 0, "G"},
                      ViewCase{"AfterEveryEnd", 1001, 1100, ""}),
    [](const auto &info) { return std::string(info.param.name); });

// Texts that would begin at one place: the one shown is the latest begun,
// so that at the left edge an event beginning there wins over spans that
// run on from before.
TEST(AnnotationIndex, TheLatestBegunOfTextsAtOnePlaceIsShown)
{
  Viewed o(spans());
  AnnotationIndex index;
  index.collect(o.h);
  const auto shown = [&index](double start) {
    std::string out;
    for (const markerplacement::Mark &m : markerplacement::marks(index, start, 5, 0, 500, 4))
      if (m.textroom > 0) out += index.text(m.annotation);
    return out;
  };
  EXPECT_EQ(shown(20), "D");  // D begins at the edge, A runs on from 0
  EXPECT_EQ(shown(22), "D");  // both run on: D began later
  EXPECT_EQ(shown(27), "AE");  // A alone at the edge, E at its line
  EXPECT_EQ(shown(10), "Y");  // Y and X begin together: the first of them
  EXPECT_EQ(shown(8), "AY");
}

TEST(AnnotationIndex, NextAndPreviousSkipOnsetsBeforeTheStart)
{
  Viewed o(spans());
  AnnotationIndex index;
  index.collect(o.h);
  double onset = -1;
  EXPECT_FALSE(index.previous(0, &onset));  // G was stored with a '-'
  ASSERT_TRUE(index.next(-10, &onset));
  EXPECT_EQ(onset, 0);
  ASSERT_TRUE(index.next(10, &onset));
  EXPECT_EQ(onset, 20);
  ASSERT_TRUE(index.previous(10, &onset));
  EXPECT_EQ(onset, 0);
  EXPECT_FALSE(index.next(50, &onset));
}

// A file may hold any number of tiny TALs; what is kept stays bounded.
TEST(AnnotationIndex, CapsKeepTheFirstAnnotationsAndSaySo)
{
  Viewed o(manyannotations(20, 10));
  AnnotationIndex index;
  index.collect(o.h);
  EXPECT_EQ(index.size(), 200u);
  EXPECT_FALSE(index.truncated());
  index.collect(o.h, 15);
  EXPECT_EQ(index.size(), 15u);
  EXPECT_TRUE(index.truncated());
  EXPECT_EQ(index.text(14), "Event 1.4");
  index.collect(o.h, 1000, 100);
  EXPECT_TRUE(index.truncated());
  EXPECT_LT(index.size(), 10u);
  double onset = 0;
  EXPECT_TRUE(index.next(0, &onset));
}

struct HeaderCase {
  const char *name;
  std::string annotspr, numrecords;
  std::size_t found;
};
void PrintTo(const HeaderCase &c, std::ostream *os) { *os << c.name; }

class CollectingAtOnce : public ::testing::TestWithParam<HeaderCase> {};

// Headers whose walk could run on through records that hold nothing.
TEST_P(CollectingAtOnce, HeadersAnnouncingMoreThanTheFileHolds)
{
  EdfFile f = manyannotations(3, 2);
  f.signalheaders.back().spr = GetParam().annotspr;
  f.numrecords = GetParam().numrecords;
  Viewed o(f);
  ASSERT_EQ(o.result, 1);
  QElapsedTimer clock;
  clock.start();
  AnnotationIndex index;
  index.collect(o.h);
  EXPECT_LT(clock.elapsed(), 500);
  EXPECT_EQ(index.size(), GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, CollectingAtOnce,
    ::testing::Values(HeaderCase{"AnnotationSignalWithoutSamples", "0", "99999999", 0},
                      HeaderCase{"MoreRecordsThanTheFileHolds", "60", "99999999", 6},
                      HeaderCase{"AreaBeyondTheFile", "99999999", "3", 2}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
