// The one reading of an annotation area: what each TAL's parts are, where
// a TAL ends and where the list ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edf/talwalker.h"

namespace {

// One TAL, either expected or seen by the visitor. begin and end are offsets into the area, and
// end is that of the closing zero byte: "+0" and two 0x14 bytes fill offsets 0 to 3, so end is 4.
struct Walked {
  std::string onset;
  bool hasduration;
  std::string duration;
  std::vector<std::string> texts;
  std::string text;
  std::size_t begin, end;
};

struct WalkCase {
  const char *name;
  std::string area;
  std::vector<Walked> tals;
  std::size_t tail;  // what walktals returns
};

// googletest finds this by argument-dependent lookup and prints the case name instead of dumping
// the struct's bytes.
void PrintTo(const WalkCase &c, std::ostream *os) { *os << c.name; }

// A literal's bytes, zero bytes included, without its terminator.
template <std::size_t N>
std::string bytes(const char (&s)[N])
{
  // The length is passed because a std::string built from the pointer alone would stop at the
  // first zero byte.
  return std::string(s, N - 1);
}

class TalWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(TalWalk, GivesEachCompleteTalInOrder)
{
  const WalkCase &c = GetParam();
  std::vector<Walked> seen;
  const std::size_t tail = walktals(reinterpret_cast<const unsigned char *>(c.area.data()),
                                    c.area.size(), [&](const EDFtal &t) {
    seen.push_back({t.onset, t.hasduration, t.duration, t.texts, t.text, t.begin, t.end});
    // Returning false lets the walk go on; true would end it.
    return false;
  });
  EXPECT_EQ(tail, c.tail);
  // A wrong count ends the test here, since the loop below uses one index for both lists.
  ASSERT_EQ(seen.size(), c.tals.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].onset, c.tals[i].onset);
    EXPECT_EQ(seen[i].hasduration, c.tals[i].hasduration);
    EXPECT_EQ(seen[i].duration, c.tals[i].duration);
    EXPECT_EQ(seen[i].texts, c.tals[i].texts);
    EXPECT_EQ(seen[i].text, c.tals[i].text);
    EXPECT_EQ(seen[i].begin, c.tals[i].begin);
    EXPECT_EQ(seen[i].end, c.tals[i].end);
  }
}

// The tail lies one past the zero of the last complete TAL; in the cut case it is 5, where the
// unfinished "+3" begins. A time-keeping TAL yields one empty text, an onset alone yields no text.
// Literals are split after an escape if a hex digit follows, because the compiler would otherwise
// take that digit into the escape.
INSTANTIATE_TEST_SUITE_P(
    Walk, TalWalk,
    ::testing::Values(
        WalkCase{"TimekeepingThenAnnotation",
                 bytes("+0\x14\x14\0+1.5\x14" "A\x14\0\0\0"),
                 {{"+0", false, "", {""}, "", 0, 4}, {"+1.5", false, "", {"A"}, "A", 5, 12}},
                 13},
        WalkCase{"DurationAndTwoTexts", bytes("+12.5\x15" "3\x14" "Eyes\x14" "closed\x14\0"),
                 {{"+12.5", true, "3", {"Eyes", "closed"}, "Eyesclosed", 0, 20}},
                 21},
        WalkCase{"AreaBeginningWithZeroHoldsNone", bytes("\0+0\x14\x14\0"), {}, 0},
        WalkCase{"TalCutByTheEndOfTheAreaIsNone", bytes("+0\x14\x14\0+3\x14" "abc"),
                 {{"+0", false, "", {""}, "", 0, 4}},
                 5},
        WalkCase{"EmptyArea", "", {}, 0},
        WalkCase{"OnsetOnly", bytes("+7\0"), {{"+7", false, "", {}, "", 0, 2}}, 3},
        WalkCase{"TextWithoutClosingByte", bytes("+1\x14" "x\0"),
                 {{"+1", false, "", {"x"}, "x", 0, 4}},
                 5},
        WalkCase{"EmptyTextBetweenTexts", bytes("+1\x14" "A\x14\x14\0"),
                 {{"+1", false, "", {"A", ""}, "A", 0, 6}},
                 7},
        WalkCase{"SecondDurationMarkStaysInTheDuration", bytes("+1\x15" "2\x15" "3\x14\x14\0"),
                 {{"+1", true, "2\x15" "3", {""}, "", 0, 8}},
                 9},
        WalkCase{"Utf8AndHighBytesAreKept", bytes("+0\x14\xC2\xB5V\xFF\x14\0"),
                 {{"+0", false, "", {"\xC2\xB5V\xFF"}, "\xC2\xB5V\xFF", 0, 8}},
                 9}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TalWalk, StopsWhereTheVisitorAsksAndJoinsOnsetAndDuration)
{
  const std::string area = bytes("+1\x14\x14\0+2\x15" "0.5\x14" "B\x14\0+3\x14" "C\x14\0");
  int visited = 0;
  std::string both;
  // The TALs begin at 0, 5 and 15. The visitor returns true on the second, so the result is 15,
  // just past that TAL, and the third is not visited.
  const std::size_t at = walktals(reinterpret_cast<const unsigned char *>(area.data()), area.size(),
                                  [&](const EDFtal &t) {
    both = t.onsetandduration();
    return ++visited == 2;
  });
  EXPECT_EQ(visited, 2);
  EXPECT_EQ(both, "+2,0.5");
  EXPECT_EQ(at, 15u);
}

}  // namespace
