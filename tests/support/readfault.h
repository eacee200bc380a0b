#ifndef SORVANE_TESTS_SUPPORT_READFAULT_H
#define SORVANE_TESTS_SUPPORT_READFAULT_H

// Arms the preloaded read-fault library (tests/support/readfault.cpp) for
// as long as the object lives: reads of one file fail with EIO, all of
// them, the first one, or those of a range of bytes.

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace edftest {

class ReadFault {
public:
  // Whether the library is loaded; ctest preloads it into the programs
  // whose tests use it.
  static bool loaded() { return dlsym(RTLD_DEFAULT, "sorvane_readfault_present") != nullptr; }

  static ReadFault always(const std::string &path) { return ReadFault("always:" + path); }
  static ReadFault once(const std::string &path) { return ReadFault("once:" + path); }
  // Bytes from .. to - 1 of the file cannot be read.
  static ReadFault range(const std::string &path, std::int64_t from, std::int64_t to)
  {
    return ReadFault("range:" + std::to_string(from) + ":" + std::to_string(to) + ":" + path);
  }

  ReadFault(ReadFault &&other) noexcept : armed(other.armed) { other.armed = false; }
  ReadFault(const ReadFault &) = delete;
  ReadFault &operator=(const ReadFault &) = delete;
  ~ReadFault() { disarm(); }
  void disarm()
  {
    if (armed) unsetenv("SORVANE_READFAULT");
    armed = false;
  }

private:
  explicit ReadFault(const std::string &setting) { setenv("SORVANE_READFAULT", setting.c_str(), 1); }
  bool armed = true;
};

}  // namespace edftest

// Stops the test when the library is missing: a fault test that cannot
// cause its fault proves nothing.
#define SORVANE_REQUIRE_READFAULT()                                                                  \
  do {                                                                                           \
    if (!edftest::ReadFault::loaded())                                                           \
      GTEST_FAIL() << "the read-fault library is not preloaded; run this test through ctest";    \
  } while (0)

#endif
