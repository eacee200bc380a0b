/*
 * Creates throwaway folders for tests and reads or sets the state they check: a file's
 * modification time, a descriptor's access mode, a folder's entries and the numeric locale.
 * TempDir and NumericLocale undo in their destructors what their constructors did, so a test that
 * returns early is cleaned up too.
 */
#include "tests/support/tempdir.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <clocale>
#include <fstream>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace edftest {

TempDir::TempDir()
{
  std::string tmpl = (std::filesystem::temp_directory_path() / "sorvane-test-XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  // mkdtemp replaces the X's in place, so it needs a writable, terminated buffer.
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir = buf.data();
}

TempDir::~TempDir()
{
  // Failures land here, since a destructor must not throw.
  std::error_code ec;
  // Tests make files read-only; give write permission back so they can go.
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(dir, ec);
}

bool agefile(const std::string &path)
{
  const timespec times[2] = {{1000000000, 123456789}, {1000000000, 123456789}};
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

int accessmode(int fd)
{
  std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
  std::string key;
  while (info >> key)
    if (key == "flags:") {
      // The kernel prints these flags in octal: 0100002 masked with O_ACCMODE gives 2, O_RDWR.
      long flags = -1;
      info >> std::oct >> flags;
      return flags < 0 ? -1 : static_cast<int>(flags & O_ACCMODE);
    }
  return -1;
}

std::vector<std::string> folderentries(const std::string &dir)
{
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

NumericLocale::NumericLocale(const char *name)
{
  const char *old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied, because a later setlocale call may overwrite the text returned.
  previous = old ? old : "C";
  applied = std::setlocale(LC_NUMERIC, name) != nullptr;
}

NumericLocale::~NumericLocale()
{
  std::setlocale(LC_NUMERIC, previous.c_str());
}

}  // namespace edftest
