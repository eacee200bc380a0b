// Times as the viewer shows and reads them, the start time's limits and the
// scroll bar's position, without a window.
#include <gtest/gtest.h>

#include <QString>

#include <cmath>
#include <limits>
#include <string>

#include "viewer/timeline.h"

using namespace timeline;

namespace {

// Runs the time functions over tables of input and expected output: seconds to text and back, the
// header's date and time to a UTC start, and the start time to a scroll bar value and back. Case
// names or traces tell which row failed. The infinity and the NaN feed the inputs that have no
// clock reading; they must come out as "?", an empty string or 0.
const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

struct ElapsedCase {
  const char *name;
  double seconds;
  bool tenths;
  const char *text;
};

TEST(Timeline, ElapsedTextRoundsToTheUnitShown)
{
  // The carry must run through all fields: 3599.96 with tenths rounds to 3600.0 and reads
  // 1:00:00.0, not 0:59:60.0. The sign is decided after rounding, so -0.04 loses it.
  const ElapsedCase cases[] = {{"Zero", 0, false, "0:00:00"},
                               {"ZeroWithTenths", 0, true, "0:00:00.0"},
                               {"HourMinuteSecond", 3723, false, "1:02:03"},
                               {"Tenths", 3723.44, true, "1:02:03.4"},
                               {"HalfSecondRoundsUp", 59.5, false, "0:01:00"},
                               {"CarryIntoTheHour", 3599.96, true, "1:00:00.0"},
                               {"ManyHours", 100 * 3600 + 5, false, "100:00:05"},
                               {"Negative", -2.5, true, "-0:00:02.5"},
                               {"NegativeRoundingToZeroHasNoSign", -0.04, true, "0:00:00.0"},
                               {"Infinite", inf, false, "?"},
                               {"NotANumber", nan, true, "?"}};
  for (const ElapsedCase &c : cases) EXPECT_EQ(elapsedtext(c.seconds, c.tenths).toStdString(), c.text) << c.name;
}

TEST(Timeline, ElapsedTextOfTheLongestAnnouncedRecordingStaysInItsFields)
{
  // 99999999 records of the largest float: hours of 31 digits, minutes and
  // seconds still two digits each.
  const QString text = elapsedtext(99999999.0 * 3.4e38, false);
  // Counted from the end, the last six characters are ":MM:SS", so the colons stand at size - 6
  // and size - 3 however many digits the hours take.
  ASSERT_GT(text.size(), 30);
  EXPECT_EQ(text.mid(text.size() - 6, 1), ":");
  EXPECT_EQ(text.mid(text.size() - 3, 1), ":");
}

struct ParseCase {
  const char *text;
  bool ok;
  double seconds;
};

TEST(Timeline, ParseElapsedReadsHoursMinutesSecondsOrRefuses)
{
  // Only the leading field may pass 59: "62:03" is 62 × 60 + 3 = 3723, while "1:60" and "1:100:00"
  // are refused. A point or a comma may stand in the last field alone and needs digits after it.
  // Blanks are dropped at the ends but not inside.
  const ParseCase cases[] = {
      {"1:02:03", true, 3723}, {"0:30:00", true, 1800}, {"1:02:03.25", true, 3723.25},
      {"1:02:03,5", true, 3723.5}, {"62:03", true, 3723}, {"2:5", true, 125}, {"3723", true, 3723},
      {"12,5", true, 12.5}, {"0.5", true, 0.5}, {"  90  ", true, 90}, {"100:00:00", true, 360000},
      {"", false, 0}, {"abc", false, 0}, {"1:60", false, 0}, {"1:00:60", false, 0},
      {"1:100:00", false, 0}, {"1:2:3:4", false, 0}, {"-5", false, 0}, {"+5", false, 0},
      {"1e3", false, 0}, {"1:", false, 0}, {":30", false, 0}, {"1.5:00", false, 0}, {"5.", false, 0},
      {"1,2,3", false, 0}, {"1 0", false, 0}};
  for (const ParseCase &c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    // No accepted text in the table gives -1, so it reveals a write to the output on refusal.
    double seconds = -1;
    ASSERT_EQ(parseelapsed(c.text, &seconds), c.ok);
    if (c.ok)
      EXPECT_DOUBLE_EQ(seconds, c.seconds);
    else
      EXPECT_EQ(seconds, -1);  // untouched
  }
}

TEST(Timeline, RecordingStartReadsTheHeaderOrNothing)
{
  EXPECT_EQ(recordingstart("01.02.03", "04.05.06"),
            QDateTime(QDate(2003, 2, 1), QTime(4, 5, 6), Qt::UTC));
  // The two-digit year turns over at 85, as EDF lays down: 85 is 1985, but 84 is 2084.
  EXPECT_EQ(recordingstart("31.12.85", "23.59.59").date(), QDate(1985, 12, 31));
  EXPECT_EQ(recordingstart("01.01.84", "00.00.00").date(), QDate(2084, 1, 1));
  EXPECT_EQ(recordingstart("29.02.00", "12.00.00").date(), QDate(2000, 2, 29));
  // Days and months the calendar lacks, other separators and fields without their leading zero all
  // give an invalid date.
  for (const char *date : {"31.02.03", "00.01.03", "01.13.03", "1.2.03  ", "01/02/03", "01.02.0x", "",
                           "01.02.2003", "yy.mm.dd"})
    EXPECT_FALSE(recordingstart(date, "04.05.06").isValid()) << date;
  for (const char *time : {"24.00.00", "12.60.00", "12.00.60", "04:05:06", "4.5.6   ", ""})
    EXPECT_FALSE(recordingstart("01.02.03", time).isValid()) << time;
  EXPECT_FALSE(recordingstart(nullptr, "04.05.06").isValid());
}

TEST(Timeline, ClockTextCrossesMidnightAndKnowsItsLimits)
{
  const QDateTime start = recordingstart("01.02.03", "23.59.50");
  EXPECT_EQ(clocktext(start, 0, false), "23:59:50 01.02.2003");
  EXPECT_EQ(clocktext(start, 15.4, false), "00:00:05 02.02.2003");
  EXPECT_EQ(clocktext(start, 15.44, true), "00:00:05.4 02.02.2003");
  // With tenths 9.96 rounds to 10.0, and the carry must reach the date: 23:59:50 plus 10 seconds
  // is midnight of the next day.
  EXPECT_EQ(clocktext(start, 9.96, true), "00:00:00.0 02.02.2003");
  EXPECT_EQ(clocktext(start, -3600, false), "22:59:50 01.02.2003");
  EXPECT_EQ(clocktext(QDateTime(), 5, false), "");
  // An offset beyond what a date can hold gives no text at all, rather than a wrapped date.
  EXPECT_EQ(clocktext(start, 1e300, false), "");
  EXPECT_EQ(clocktext(start, nan, false), "");
}

TEST(Timeline, PositionTextShowsTheStretchTheLengthAndTheClock)
{
  const QDateTime start = recordingstart("01.02.03", "04.05.06");
  EXPECT_EQ(positiontext(30, 10, 3600, start),
            QString::fromUtf8("0:00:30 \u2013 0:00:40 of 1:00:00   04:05:36 01.02.2003"));
  // One fractional input puts tenths on all three times, so the whole numbers 30 and 35 also get
  // their ".0". An invalid start leaves out the clock and the spaces before it.
  EXPECT_EQ(positiontext(30, 5, 100.5, QDateTime()),
            QString::fromUtf8("0:00:30.0 \u2013 0:00:35.0 of 0:01:40.5"));
}

struct MoveCase {
  const char *name;
  double start, delta, total, screentime, moved;
};

TEST(Timeline, MoveStartStaysWithinTheFullScreens)
{
  // The last full screen starts at total - screentime, here 100 - 10 = 90, so 85 + 10 stops at 90.
  // A start already past it, 95, is not pulled back by a forward step, yet a backward one moves it
  // to 85. From -3, stepping back stays put and stepping forward lands on 0.
  const MoveCase cases[] = {{"Forward", 10, 10, 100, 10, 20},
                            {"ToTheLastFullScreen", 85, 10, 100, 10, 90},
                            {"AtTheLastFullScreen", 90, 10, 100, 10, 90},
                            {"Back", 20, -10, 100, 10, 10},
                            {"ToTheStart", 5, -10, 100, 10, 0},
                            {"Tenth", 3590, -1, 3600, 10, 3589},
                            {"PastTheLastScreenForwardStays", 95, 1, 100, 10, 95},
                            {"PastTheLastScreenBackMoves", 95, -10, 100, 10, 85},
                            {"ShorterThanTheScreen", 0, 10, 4, 10, 0},
                            {"NegativeStartBackStays", -3, -1, 4, 10, -3},
                            {"NegativeStartForward", -3, 1, 4, 10, 0}};
  for (const MoveCase &c : cases)
    EXPECT_DOUBLE_EQ(movestart(c.start, c.delta, c.total, c.screentime), c.moved) << c.name;
}

TEST(Timeline, ClampStartAndLastStart)
{
  EXPECT_EQ(laststart(100, 10), 90);
  EXPECT_EQ(laststart(4, 10), 0);
  EXPECT_EQ(clampstart(120, 100, 10), 90);
  EXPECT_EQ(clampstart(-5, 100, 10), 0);
  // Comparisons with NaN are false, so a bare std::clamp would hand it back; the result has to be
  // 0.
  EXPECT_EQ(clampstart(nan, 100, 10), 0);
  EXPECT_EQ(clampstart(42.5, 100, 10), 42.5);
}

TEST(Timeline, ThumbValueIsTheBarsOwnValueForItsStart)
{
  // The bar maps value v to (total − screen) × v / 99: every value's start
  // must bring the thumb back to that value.
  for (double total : {100.0, 3600.0, 4.0, 1e9}) {
    for (int v = 0; v <= 99; ++v) {
      // With a total of 4 the span is -6 and the starts are negative: value 33 gives -2, and -2 ×
      // 99 / -6 is 33 again.
      const double start = (total - 10) * v / 99;
      ASSERT_EQ(thumbvalue(start, total, 10, 0, 99), v) << total << " " << v;
    }
  }
  // 30.4 × 99 / 90 is 33.44, which rounds to 33.
  EXPECT_EQ(thumbvalue(30.4, 100, 10, 0, 99), 33);  // 30.0 is value 33, 30.9 is 34
  EXPECT_EQ(thumbvalue(1e6, 100, 10, 0, 99), 99);
  EXPECT_EQ(thumbvalue(-5, 100, 10, 0, 99), 0);
  // Total and screen are equal, so inverting the mapping would divide by zero.
  EXPECT_EQ(thumbvalue(3, 10, 10, 0, 99), 0);  // every value shows the same start
  EXPECT_EQ(thumbvalue(nan, 100, 10, 0, 99), 0);
  EXPECT_EQ(thumbvalue(5, inf, 10, 0, 99), 0);
}

}  // namespace
