// A preloaded library that makes reads of one file fail with EIO, as a
// failing disk or a broken network share does, for the tests of what the
// program does with read errors.  It wraps read, pread, pread64 and fread
// (the file handler's reads go through fread on an unbuffered stream) and
// does nothing unless SORVANE_READFAULT names a file:
//
//   always:PATH            every read of PATH fails
//   once:PATH              the first read of PATH fails, later ones work
//   range:FROM:TO:PATH     bytes FROM .. TO-1 of PATH cannot be read: a read
//                          that starts before FROM stops short there, one
//                          that starts inside fails
//
// The tests change the variable while they run, so that the open reads
// the file and what follows meets the fault.  Built without sanitizers,
// since it is loaded before their runtime.
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

enum Mode { NONE, ALWAYS, ONCE, RANGE };

struct Fault {
  Mode mode = NONE;
  long long from = 0, to = 0;
  std::string path;
};

std::string lastsetting;
Fault current;
bool onceused = false;

// The fault in force, read from the environment on every call so that a
// test can arm and disarm it at any moment.
const Fault *fault()
{
  const char *setting = std::getenv("SORVANE_READFAULT");
  if (setting == nullptr || *setting == '\0') return nullptr;
  if (lastsetting != setting) {
    lastsetting = setting;
    onceused = false;
    current = Fault();
    std::string s = setting;
    std::string rest;
    if (s.rfind("always:", 0) == 0) {
      current.mode = ALWAYS;
      rest = s.substr(7);
    } else if (s.rfind("once:", 0) == 0) {
      current.mode = ONCE;
      rest = s.substr(5);
    } else if (s.rfind("range:", 0) == 0) {
      char *end = nullptr;
      current.from = std::strtoll(s.c_str() + 6, &end, 10);
      if (end && *end == ':') current.to = std::strtoll(end + 1, &end, 10);
      if (end && *end == ':') {
        current.mode = RANGE;
        rest = end + 1;
      }
    }
    char resolved[PATH_MAX];
    current.path = realpath(rest.c_str(), resolved) ? resolved : rest;
  }
  if (current.mode == NONE || (current.mode == ONCE && onceused)) return nullptr;
  return &current;
}

bool istarget(int fd, const Fault &f)
{
  char link[64], target[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n < 0) return false;
  target[n] = '\0';
  return f.path == target;
}

// How many of the `count` bytes from `pos` on may be read; -1: the read fails.
long long allowed(const Fault &f, long long pos, long long count)
{
  switch (f.mode) {
  case NONE: return count;
  case ALWAYS: return -1;
  case ONCE: onceused = true; return -1;
  case RANGE:
    if (pos >= f.from && pos < f.to) return -1;
    if (pos < f.from && pos + count > f.from) return f.from - pos;
    return count;
  }
  return count;
}

template <typename F>
F real(const char *name)
{
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Whether a read of `count` bytes of `fd` at `pos` (-1: its position) may
// go ahead, with `count` cut to what may be read; false with errno EIO
// when it fails.
bool permitted(int fd, long long pos, size_t &count)
{
  const Fault *f = fault();
  if (f == nullptr || !istarget(fd, *f)) return true;
  const long long ok = allowed(*f, pos >= 0 ? pos : lseek(fd, 0, SEEK_CUR), static_cast<long long>(count));
  if (ok < 0) {
    errno = EIO;
    return false;
  }
  count = static_cast<size_t>(ok);
  return true;
}

// glibc's mark of a stream on which a read failed, which ferror() reports.
constexpr int streamerror = 0x0020;

}  // namespace

extern "C" {

// Tells a test that the library is loaded.
int sorvane_readfault_present(void)
{
  return 1;
}

__attribute__((constructor)) static void notinherited()
{
  // The programs a test starts (a shell, an X server) get no fault.
  unsetenv("LD_PRELOAD");
}

ssize_t read(int fd, void *buf, size_t count)
{
  static auto next = real<ssize_t (*)(int, void *, size_t)>("read");
  if (!permitted(fd, -1, count)) return -1;
  return next(fd, buf, count);
}

ssize_t pread(int fd, void *buf, size_t count, off_t offset)
{
  static auto next = real<ssize_t (*)(int, void *, size_t, off_t)>("pread");
  if (!permitted(fd, offset, count)) return -1;
  return next(fd, buf, count, offset);
}

ssize_t pread64(int fd, void *buf, size_t count, off_t offset)
{
  static auto next = real<ssize_t (*)(int, void *, size_t, off_t)>("pread64");
  if (!permitted(fd, offset, count)) return -1;
  return next(fd, buf, count, offset);
}

size_t fread(void *buf, size_t size, size_t n, FILE *stream)
{
  static auto next = real<size_t (*)(void *, size_t, size_t, FILE *)>("fread");
  const Fault *f = fault();
  if (f == nullptr || size == 0 || !istarget(fileno(stream), *f)) return next(buf, size, n, stream);
  const long long count = static_cast<long long>(size * n);
  const long long ok = allowed(*f, ftello(stream), count);
  if (ok == count) return next(buf, size, n, stream);
  // What lies before the bad bytes is read; then the stream fails as a
  // failed read() leaves it.
  const size_t got = ok > 0 ? next(buf, 1, static_cast<size_t>(ok), stream) : 0;
  stream->_flags |= streamerror;
  errno = EIO;
  return got / size;
}

}  // extern "C"
