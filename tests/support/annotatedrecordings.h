#ifndef SORVANE_TESTS_SUPPORT_ANNOTATEDRECORDINGS_H
#define SORVANE_TESTS_SUPPORT_ANNOTATEDRECORDINGS_H

// Recordings with the annotations real files carry, built byte by byte.

#include <string>

#include "tests/support/edfbuilder.h"

namespace edftest {

// The stage a scoring file gives 30-s epoch k of the night: the texts
// scoring programs write ("Sleep stage W", "Sleep stage 1" ... "Sleep
// stage R"), in a plausible order.
std::string sleepstage(int epoch);

// A night's hypnogram as scoring programs store it: the annotation signal
// alone, one data record holding the time-keeping TAL "+0" and then
// `epochs` TALs "+30k" 0x15 "30" 0x14 stage 0x14, one per 30-s epoch.
EdfFile sleepscoring(int epochs);

// `records` one-second records of one signal at 10 Hz whose record r holds,
// after its time-keeping TAL "+r", `perrecord` annotations at r + k /
// perrecord seconds with the text "Event r.k".
EdfFile manyannotations(int records, int perrecord);

}  // namespace edftest

#endif
