/*
 * Turns seconds from a recording's start into display text, typed text back into seconds, and a
 * start time into a scroll bar value. Both text builders round to the smallest unit shown before
 * splitting into fields, and positiontext gives them the same precision. The limits all rest on
 * laststart, which movestart reaches through clampstart. No state is kept; input that cannot be
 * used comes back as "?", empty text, an invalid QDateTime, false or a limit value.
 */
#include "viewer/timeline.h"

#include <QDate>
#include <QStringList>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace timeline {

namespace {

// Two digits at p, as a number; -1 when either is not a digit.
int twodigits(const char *p)
{
  if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9') return -1;
  return (p[0] - '0') * 10 + (p[1] - '0');
}

// "dd.mm.yy" or "hh.mm.ss": three two-digit numbers split by points, and
// nothing else.
bool threefields(const char *text, int out[3])
{
  // The length test must precede the indexing: it guarantees the points and all three digit pairs,
  // at offsets 0, 3 and 6, lie inside the string.
  if (text == nullptr || std::strlen(text) != 8 || text[2] != '.' || text[5] != '.') return false;
  for (int k = 0; k < 3; ++k)
    if ((out[k] = twodigits(text + 3 * k)) < 0) return false;
  return true;
}

bool alldigits(const QString &s)
{
  // Refusing the empty string is what makes parseelapsed reject "5.", ".5" and "1::2".
  return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= '0' && c <= '9'; });
}

// Far beyond any recording (a header can announce 10^8 records of up to
// 10^38 s each); past it no clock time is worth showing.
constexpr double clocklimit = 1e11;

}  // namespace

QString elapsedtext(double seconds, int decimals)
{
  if (!std::isfinite(seconds)) return "?";
  decimals = std::clamp(decimals, 0, 3);
  const int scale = decimals == 0 ? 1 : decimals == 1 ? 10 : decimals == 2 ? 100 : 1000;
  // Whole units, so that rounding carries into the minutes and hours.
  const double units = std::round(std::fabs(seconds) * scale);
  // With one decimal, 59.96 s becomes 600 units, which is one full minute and no rest:
  // "0:01:00.0", never "0:00:60.0".
  const double perhour = 3600.0 * scale, perminute = 60.0 * scale;
  const double hours = std::floor(units / perhour);
  const double rest = std::fmod(units, perhour);
  const int minutes = static_cast<int>(rest / perminute);
  const double secondunits = std::fmod(rest, perminute);
  // %.0f writes the hours in full, which for a huge double runs to about three hundred digits.
  char text[400];
  // Tested on the rounded units, so -0.04 s in tenths shows as "0:00:00.0" without a minus sign.
  const bool negative = seconds < 0 && units > 0;
  std::snprintf(text, sizeof text, "%s%.0f:%02d:%02d", negative ? "-" : "", hours, minutes,
                static_cast<int>(secondunits / scale));
  QString result = QString::fromLatin1(text);
  if (decimals > 0)
    result += "." + QString::number(static_cast<int>(std::fmod(secondunits, scale))).rightJustified(decimals, '0');
  return result;
}

bool parseelapsed(const QString &text, double *seconds)
{
  QString t = text.trimmed();
  QString fraction;
  // Only the last separator splits off a fraction; an earlier one stays in a field and fails the
  // digit test there.
  const int separator = std::max(t.lastIndexOf('.'), t.lastIndexOf(','));
  if (separator >= 0) {
    fraction = t.mid(separator + 1);
    t.truncate(separator);
    if (!alldigits(fraction)) return false;
  }
  const QStringList parts = t.split(':');
  if (parts.size() > 3) return false;
  double total = 0;
  for (int k = 0; k < parts.size(); ++k) {
    const QString &p = parts[k];
    if (!alldigits(p)) return false;
    const double v = p.toDouble();
    // Only the leading field is unbounded.
    if (k > 0 && (p.size() > 2 || v >= 60)) return false;
    // "1:30:05" accumulates as 1, 90, 5405.
    total = total * 60 + v;
  }
  if (!fraction.isEmpty()) total += ("0." + fraction).toDouble();
  // A very long leading field can overflow to infinity; *seconds is left untouched on every
  // failure.
  if (!std::isfinite(total)) return false;
  *seconds = total;
  return true;
}

QDateTime recordingstart(const char *date, const char *time)
{
  int d[3], t[3];
  if (!threefields(date, d) || !threefields(time, t)) return {};
  const int year = d[2] >= 85 ? 1900 + d[2] : 2000 + d[2];
  const QDate day(year, d[1], d[0]);
  const QTime clock(t[0], t[1], t[2]);
  // Digits alone passed so far; this catches dates such as 31.02 and hours such as 25.
  if (!day.isValid() || !clock.isValid()) return {};
  return QDateTime(day, clock, Qt::UTC);
}

QString clocktext(const QDateTime &start, double elapsed, int decimals)
{
  if (!start.isValid() || !std::isfinite(elapsed) || std::fabs(elapsed) > clocklimit) return {};
  decimals = std::clamp(decimals, 0, 3);
  // Rounded to the unit shown, as elapsed times are.
  const double unit = decimals == 0 ? 1000 : decimals == 1 ? 100 : decimals == 2 ? 10 : 1;
  // In tenths, 1.26 s is 12.6 units, rounded to 13 and added as 1300 ms. The clocklimit test above
  // keeps the cast within qint64.
  const QDateTime at = start.addMSecs(static_cast<qint64>(std::round(elapsed * 1000 / unit) * unit));
  if (!at.isValid()) return {};
  QString text = at.toString("hh:mm:ss");
  if (decimals > 0)
    text += "." + QString::number(at.time().msec() / static_cast<int>(unit)).rightJustified(decimals, '0');
  return text + " " + at.toString("dd.MM.yyyy");
}

QString positiontext(double start, double screentime, double total, const QDateTime &recordingstart)
{
  const bool tenths = showstenths(screentime);
  QString text = elapsedtext(start, tenths) + " \u2013 " + elapsedtext(start + screentime, tenths)
                 + " of " + elapsedtext(total, tenths);
  const QString clock = clocktext(recordingstart, start, tenths);
  if (!clock.isEmpty()) text += "   " + clock;
  return text;
}

double laststart(double total, double screentime)
{
  const double last = total - screentime;
  // Never negative, as std::clamp in clampstart needs its upper bound no lower than 0.
  return last > 0 ? last : 0;
}

double clampstart(double start, double total, double screentime)
{
  // std::clamp would let NaN through.
  if (std::isnan(start)) return 0;
  return std::clamp(start, 0.0, laststart(total, screentime));
}

double movestart(double start, double delta, double total, double screentime)
{
  if (std::isnan(start)) start = 0;
  const double moved = clampstart(start + delta, total, screentime);
  // With a last start of 90, a view at 95 moved by +5 clamps to 90, but max keeps it at 95; moved
  // by -2 it goes to 90.
  if (delta > 0) return std::max(start, moved);
  if (delta < 0) return std::min(start, moved);
  return start;
}

int thumbvalue(double start, double total, double screentime, int minimum, int maximum)
{
  const double span = total - screentime;
  const double range = static_cast<double>(maximum) - minimum;
  // Every value maps to the same start: the first one is as near as any.
  if (span == 0 || range <= 0 || !std::isfinite(span)) return minimum;
  // For 100 s, a 10 s screen and a bar from 0 to 1000, start 45 gives 500.
  const double value = std::round(start * range / span);
  if (std::isnan(value)) return minimum;
  // Clamped while still a double, since casting a value outside int's range is undefined.
  return static_cast<int>(std::clamp(value, static_cast<double>(minimum), static_cast<double>(maximum)));
}

}  // namespace timeline
