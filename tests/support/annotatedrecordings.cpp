/*
 * Builds recordings in memory for tests; writing them to disk is left to the caller. Each builder
 * fills in the signal headers, then has records() ask a callback for every record's annotation
 * text. The annotation signal is sized before that, so its samples must have room for the longest
 * text.
 */
#include "tests/support/annotatedrecordings.h"

#include <cstdio>

namespace edftest {

std::string sleepstage(int epoch)
{
  static const char *const stages[] = {"W", "1", "2", "2", "3", "4", "3", "2", "R", "R", "2", "1"};
  // Each stage lasts 7 epochs and the list repeats after 84: epoch 15 gives index 2, "Sleep stage
  // 2", and epoch 56 gives index 8, "Sleep stage R". The epoch must not be negative.
  return std::string("Sleep stage ") + stages[(epoch / 7) % 12];
}

EdfFile withannotations(int records, const std::function<std::string(int)> &area, int spr,
                        int annotspr)
{
  EdfFile f;
  SignalHeader s;
  s.spr = std::to_string(spr);
  f.signalheaders = {s, annotationsignal(annotspr)};
  f.records(records, nullptr, area);
  return f;
}

EdfFile sleepscoring(int epochs)
{
  std::string area = timekeeping("+0");
  for (int k = 0; k < epochs; ++k)
    area += tal("+" + std::to_string(30 * k), {sleepstage(k)}, "30");
  EdfFile f;
  f.duration = std::to_string(30 * epochs);
  // A sample holds two bytes, and the extra one covers an odd length: 101 bytes need 51 samples.
  f.signalheaders = {annotationsignal(static_cast<int>(area.size() / 2 + 1))};
  f.records(1, nullptr, [&](int) { return area; });
  return f;
}

EdfFile manyannotations(int records, int perrecord)
{
  EdfFile f;
  SignalHeader s;
  s.spr = "10";
  // Each TAL "+r.kkkk" 0x14 "Event r.k" 0x14 0 takes under 40 bytes.
  f.signalheaders = {s, annotationsignal(20 * (perrecord + 1))};
  f.records(records, [](int, std::int64_t k) { return static_cast<std::int16_t>(k % 100); },
            [&](int r) {
              std::string area = timekeeping("+" + std::to_string(r));
              for (int k = 0; k < perrecord; ++k) {
                char onset[32];
                // With 4 per record, annotation 1 of record 2 starts at "+2.2500".
                std::snprintf(onset, sizeof onset, "+%.4f", r + static_cast<double>(k) / perrecord);
                area += tal(onset, {"Event " + std::to_string(r) + "." + std::to_string(k)});
              }
              return area;
            });
  return f;
}

}  // namespace edftest
