// Loaded into the program with LD_PRELOAD by the end-to-end tests, to make one
// step of the safe export's commit fail as a file system could, or to delay the
// folder locks so that runs started together meet at their worst moment:
//   CORVANE_TEST_FAIL_RENAMEAT=<name>    a rename (renameat, renameat2) to an entry
//                                        of that name fails with EIO, but for one
//                                        that puts a written file's hidden temporary
//                                        (".<name>.tmp-...") in its place;
//   CORVANE_TEST_FAIL_RENAMEAT_TIMES=<n> ... the first n times (default 1; 0: always);
//   CORVANE_TEST_FAIL_RENAMEAT2=<errno>  every renameat2 fails with that errno;
//   CORVANE_TEST_FAIL_LINKAT=<name>      a hard link of an entry of that name fails
//                                        with EPERM, as for another user's file;
//   CORVANE_TEST_FAIL_UNLINKAT=<name>    removing an entry of that name fails once (EIO);
//   CORVANE_TEST_DELAY_FLOCK_MS=<ms>     every flock waits that long first;
//   CORVANE_TEST_DELAY_MKDIR_MS=<ms>     ... and every mkdir, so that runs started
//                                        together all find a folder missing;
//   CORVANE_TEST_STOP_CREATING=<prefix>  the first time a file whose name starts with
//                                        that prefix is to be created (an open with
//                                        O_CREAT), the process stops itself first
//                                        (SIGSTOP), so that a test can change the
//                                        folders under it and let it go on (SIGCONT).
// Everything else goes to the system's own functions.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The last component of a path given to an *at call.
const char* base_name(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

bool names(const char* variable, const char* path) {
  const char* name = std::getenv(variable);
  return name != nullptr && std::strcmp(name, base_name(path)) == 0;
}

// Whether the rename of `old_path` to `path` is one that is to fail.
bool rename_fails(const char* old_path, const char* path) {
  static int failed = 0;
  if (!names("CORVANE_TEST_FAIL_RENAMEAT", path)) return false;
  const std::string temporary = std::string(".") + base_name(path) + ".tmp-";
  if (std::strncmp(base_name(old_path), temporary.c_str(), temporary.size()) == 0) return false;
  const char* times = std::getenv("CORVANE_TEST_FAIL_RENAMEAT_TIMES");
  const int limit = times != nullptr ? std::atoi(times) : 1;
  if (limit != 0 && failed >= limit) return false;
  ++failed;
  return true;
}

template <typename Function>
Function real(const char* symbol) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, symbol));
}

}  // namespace

extern "C" int renameat2(int old_dir, const char* old_path, int new_dir, const char* new_path,
                         unsigned int flags) {
  if (const char* code = std::getenv("CORVANE_TEST_FAIL_RENAMEAT2")) {
    errno = std::atoi(code);
    return -1;
  }
  if (rename_fails(old_path, new_path)) {
    errno = EIO;
    return -1;
  }
  using Real = int (*)(int, const char*, int, const char*, unsigned int);
  static const auto system = real<Real>("renameat2");
  return system(old_dir, old_path, new_dir, new_path, flags);
}

extern "C" int renameat(int old_dir, const char* old_path, int new_dir, const char* new_path) {
  if (rename_fails(old_path, new_path)) {
    errno = EIO;
    return -1;
  }
  using Real = int (*)(int, const char*, int, const char*);
  static const auto system = real<Real>("renameat");
  return system(old_dir, old_path, new_dir, new_path);
}

extern "C" int linkat(int old_dir, const char* old_path, int new_dir, const char* new_path,
                      int flags) {
  if (names("CORVANE_TEST_FAIL_LINKAT", old_path)) {
    errno = EPERM;
    return -1;
  }
  using Real = int (*)(int, const char*, int, const char*, int);
  static const auto system = real<Real>("linkat");
  return system(old_dir, old_path, new_dir, new_path, flags);
}

extern "C" int unlinkat(int dir, const char* path, int flags) {
  static bool failed = false;
  if (!failed && names("CORVANE_TEST_FAIL_UNLINKAT", path)) {
    failed = true;
    errno = EIO;
    return -1;
  }
  using Real = int (*)(int, const char*, int);
  static const auto system = real<Real>("unlinkat");
  return system(dir, path, flags);
}

namespace {

void pause_for(const char* variable) {
  if (const char* delay = std::getenv(variable)) {
    const long ms = std::atol(delay);
    const timespec pause{ms / 1000, (ms % 1000) * 1000000};
    ::nanosleep(&pause, nullptr);
  }
}

}  // namespace

extern "C" int mkdir(const char* path, mode_t mode) {
  pause_for("CORVANE_TEST_DELAY_MKDIR_MS");
  using Real = int (*)(const char*, mode_t);
  static const auto system = real<Real>("mkdir");
  return system(path, mode);
}

extern "C" int flock(int fd, int operation) {
  pause_for("CORVANE_TEST_DELAY_FLOCK_MS");
  using Real = int (*)(int, int);
  static const auto system = real<Real>("flock");
  return system(fd, operation);
}

namespace {

void stop_before_creating(const char* path, int flags) {
  static bool stopped = false;
  const char* prefix = std::getenv("CORVANE_TEST_STOP_CREATING");
  if (stopped || prefix == nullptr || (flags & O_CREAT) == 0) return;
  if (std::strncmp(base_name(path), prefix, std::strlen(prefix)) != 0) return;
  stopped = true;
  ::raise(SIGSTOP);
}

// The mode argument, present only when a file may be created.
mode_t mode_of(int flags, va_list arguments) {
  const bool creates = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
  return creates ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_of(flags, arguments);
  va_end(arguments);
  stop_before_creating(path, flags);
  using Real = int (*)(const char*, int, ...);
  static const auto system = real<Real>("open");
  return system(path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_of(flags, arguments);
  va_end(arguments);
  stop_before_creating(path, flags);
  using Real = int (*)(const char*, int, ...);
  static const auto system = real<Real>("open64");
  return system(path, flags, mode);
}

extern "C" int openat(int dir, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_of(flags, arguments);
  va_end(arguments);
  stop_before_creating(path, flags);
  using Real = int (*)(int, const char*, int, ...);
  static const auto system = real<Real>("openat");
  return system(dir, path, flags, mode);
}

extern "C" int openat64(int dir, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_of(flags, arguments);
  va_end(arguments);
  stop_before_creating(path, flags);
  using Real = int (*)(int, const char*, int, ...);
  static const auto system = real<Real>("openat64");
  return system(dir, path, flags, mode);
}
