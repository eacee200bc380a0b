#ifndef SORVANE_VIEWER_TIMELINE_H
#define SORVANE_VIEWER_TIMELINE_H

// Where the view stands in a recording's time, as pure functions: the
// texts of elapsed and clock times, the reading of a typed time, the
// recording's start from its header, the limits of the start time and
// the scroll bar's position for it.

#include <QDateTime>
#include <QString>

namespace timeline {

// Elapsed seconds as h:mm:ss, with `decimals` (0 to 3) digits of the
// second after a '.' (h:mm:ss.t for tenths), rounded to the nearest unit
// shown; a negative time gets a leading '-'.  Hours are not limited; a
// time that is no finite number gives "?".
QString elapsedtext(double seconds, int decimals);

// Whether times are shown with tenths of a second: on screens shorter
// than 10 s, where whole seconds would repeat along the axis.
inline bool showstenths(double screentime) { return screentime < 10; }

// Reads an elapsed time typed as h:mm:ss, m:ss or seconds, each with an
// optional fraction after '.' or ',', blanks around it allowed.  Minutes
// and seconds after a ':' have one or two digits and stay below 60.
// False for anything else (signs, exponents, empty text).
bool parseelapsed(const QString &text, double *seconds);

// The recording's start from the header's "dd.mm.yy" and "hh.mm.ss"
// fields: years 85 to 99 are 1985 to 1999, 00 to 84 are 2000 to 2084.
// Invalid (QDateTime::isValid() false) when either field is not exactly
// such a date or time, so that no wrong clock time is ever shown.  The
// result is a wall-clock time without a time zone (held as UTC), so
// adding elapsed time never shifts it by a daylight-saving change.
QDateTime recordingstart(const char *date, const char *time);

// The clock time at `elapsed` seconds after `start`, "hh:mm:ss" (with
// `decimals` as elapsedtext has them) followed by the date "dd.mm.yyyy".
// Empty when start is invalid or the sum leaves the calendar.
QString clocktext(const QDateTime &start, double elapsed, int decimals);

// "h:mm:ss – h:mm:ss of h:mm:ss": the view from `start` over `screentime`
// in a recording of `total` seconds, then the clock time of the view's
// start when the header's start is known.
QString positiontext(double start, double screentime, double total, const QDateTime &recordingstart);

// The latest start time that still shows a full screen: total − screen
// time, and 0 for a recording shorter than the screen.
double laststart(double total, double screentime);

// `start` brought into [0, laststart()].
double clampstart(double start, double total, double screentime);

// The start `delta` seconds on from `start`, kept within [0, laststart()];
// a start already outside those limits (an annotation near the end, a
// recording shorter than the screen) is never moved against `delta`.
double movestart(double start, double delta, double total, double screentime);

// The scroll bar value in [minimum, maximum] whose start time, as the bar
// maps it ((total − screen time) × value / (maximum − minimum)), lies
// nearest `start`.
int thumbvalue(double start, double total, double screentime, int minimum, int maximum);

}  // namespace timeline

#endif
