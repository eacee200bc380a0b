#ifndef SORVANE_TESTS_SUPPORT_TEMPDIR_H
#define SORVANE_TESTS_SUPPORT_TEMPDIR_H

#include <string>
#include <vector>

namespace edftest {

// A fresh directory under the system's temporary folder, removed with
// everything in it when the object goes.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return dir; }
  std::string file(const std::string &name) const { return dir + "/" + name; }

private:
  std::string dir;
};

// Makes the file's modification time lie in the past, so that any write,
// even one of the same bytes, shows.  False when it cannot be set.
bool agefile(const std::string &path);

// O_RDONLY, O_WRONLY or O_RDWR: how descriptor `fd` of this process was
// opened, as /proc/self/fdinfo tells; -1 when it cannot be read.
int accessmode(int fd);

// The names in a folder, sorted.
std::vector<std::string> folderentries(const std::string &dir);

// Sets LC_NUMERIC for its lifetime; `ok()` is false when the locale is not
// installed.
class NumericLocale {
public:
  explicit NumericLocale(const char *name);
  ~NumericLocale();
  bool ok() const { return applied; }

private:
  std::string previous;
  bool applied = false;
};

}  // namespace edftest

#endif
