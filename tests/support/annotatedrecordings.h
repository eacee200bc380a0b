#ifndef SORVANE_TESTS_SUPPORT_ANNOTATEDRECORDINGS_H
#define SORVANE_TESTS_SUPPORT_ANNOTATEDRECORDINGS_H

// Recordings with the annotations real files carry, built byte by byte.

#include <functional>
#include <string>

#include "tests/support/edfbuilder.h"

namespace edftest {

// `records` one-second records of one signal of `spr` samples and an
// annotation signal of `annotspr` samples, record r's annotation area
// being area(r).
EdfFile withannotations(int records, const std::function<std::string(int)> &area, int spr = 10,
                        int annotspr = 64);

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
