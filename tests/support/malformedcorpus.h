#ifndef SORVANE_TESTS_SUPPORT_MALFORMEDCORPUS_H
#define SORVANE_TESTS_SUPPORT_MALFORMEDCORPUS_H

// Recordings that are wrong in one way each, built from a small valid
// EDF+ or BDF+ file ("a valid file, plus one change"), for the tests that must
// show or refuse every one of them without a fault, and as seeds for the
// fuzzers.

#include <string>
#include <vector>

namespace edftest {

struct MalformedRecording {
  std::string name;        // identifier: test name and file stem
  bool shows = true;       // the viewer shows it; false: it is refused
  std::string bytes;       // the file's contents
  bool directory = false;  // a folder named like a recording instead of a file
};

// The small valid recording the cases are built from: one graph signal
// of 4 samples per 1-second record and an annotation signal of 30, three
// records with a time-keeping TAL each and one annotation in record 1.
std::string validrecording();

std::vector<MalformedRecording> malformedrecordings();

// Writes the case into `dir` as <name>.edf (a folder of that name for the
// directory case) and returns its path.
std::string writemalformed(const MalformedRecording &r, const std::string &dir);

}  // namespace edftest

#endif
