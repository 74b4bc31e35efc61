// Loaded into the program with LD_PRELOAD by the end-to-end tests, to make one
// step of the safe export's commit fail as a file system could, to do what
// another process could do between two of the program's calls, or to delay the
// folder locks so that runs started together meet at their worst moment:
//   CORVANE_TEST_FAIL_RENAMEAT=<name>    a rename (renameat, renameat2) to an entry
//                                        of that name fails with EIO, but for one
//                                        that puts a written file's hidden temporary
//                                        (".<name>.tmp-...") in its place;
//   CORVANE_TEST_FAIL_RENAMEAT_TEMPORARY=<folder> ... only one that puts the temporary
//                                        in place in a folder of that name;
//   CORVANE_TEST_FAIL_RENAMEAT_TIMES=<n> ... the first n times (default 1; 0: always);
//   CORVANE_TEST_FAIL_RENAMEAT2=<errno>  every renameat2 fails with that errno;
//   CORVANE_TEST_FAIL_LINKAT=<name>      a hard link of an entry of that name fails
//                                        with EPERM, as for another user's file;
//   CORVANE_TEST_FAIL_UNLINKAT=<name>    removing an entry of that name fails once (EIO);
//   CORVANE_TEST_PLANT_AFTER_LINKAT=<name> a hard link of an entry of that name that fails
//                                        for want of the entry finds, once, a file put
//                                        there just after, as by another process;
//   CORVANE_TEST_MKDIR_RACED=<name>      a folder of that name is made, once, just before
//                                        the program's own mkdir of it, as by another run;
//   CORVANE_TEST_SWAP_BEFORE_FLOCK=<path> the first lock of the folder at that path finds
//   CORVANE_TEST_SWAP_WITH=<path>        it swapped with the other folder (as a renaming
//                                        user could) between its open and its flock;
//   CORVANE_TEST_FLOCK_STEPS=<folder>    runs started together with the same (empty)
//                                        folder take their first two locks in step: after
//                                        its k-th flock each waits, up to 5 s, until every
//                                        other has made its k-th too or has ended (2 runs);
//   CORVANE_TEST_DELAY_FLOCK_MS=<ms>     every flock waits that long first;
//   CORVANE_TEST_DELAY_MKDIR_MS=<ms>     ... and every mkdir, so that runs started
//                                        together all find a folder missing;
//   CORVANE_TEST_STOP_CREATING=<prefix>  the first time a file whose name starts with
//                                        that prefix is to be created (an open with
//                                        O_CREAT), the process stops itself first
//                                        (SIGSTOP), so that a test can change the
//                                        folders under it and let it go on (SIGCONT).
// Everything else goes to the system's own functions.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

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

// The last component of the path of the open folder `dir`.
std::string folder_name(int dir) {
  char link[64];
  ::snprintf(link, sizeof link, "/proc/self/fd/%d", dir);
  char target[4096];
  const ssize_t length = ::readlink(link, target, sizeof target - 1);
  if (length <= 0) return {};
  target[length] = '\0';
  return base_name(target);
}

// Whether the rename of `old_path` to `path` in the folder `dir` is one that is to fail.
bool rename_fails(const char* old_path, int dir, const char* path) {
  static int failed = 0;
  if (!names("CORVANE_TEST_FAIL_RENAMEAT", path)) return false;
  const std::string temporary = std::string(".") + base_name(path) + ".tmp-";
  const bool from_temporary =
      std::strncmp(base_name(old_path), temporary.c_str(), temporary.size()) == 0;
  const char* in_folder = std::getenv("CORVANE_TEST_FAIL_RENAMEAT_TEMPORARY");
  if (from_temporary != (in_folder != nullptr)) return false;
  if (in_folder != nullptr && folder_name(dir) != in_folder) return false;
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
  if (rename_fails(old_path, new_dir, new_path)) {
    errno = EIO;
    return -1;
  }
  using Real = int (*)(int, const char*, int, const char*, unsigned int);
  static const auto system = real<Real>("renameat2");
  return system(old_dir, old_path, new_dir, new_path, flags);
}

extern "C" int renameat(int old_dir, const char* old_path, int new_dir, const char* new_path) {
  if (rename_fails(old_path, new_dir, new_path)) {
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
  const int done = system(old_dir, old_path, new_dir, new_path, flags);
  static bool planted = false;
  if (done != 0 && errno == ENOENT && !planted &&
      names("CORVANE_TEST_PLANT_AFTER_LINKAT", old_path)) {
    planted = true;
    const int fd = ::openat(old_dir, old_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      const char text[] = "put here by another process\n";
      if (::write(fd, text, sizeof text - 1) < 0) ::perror("planting a file");
      ::close(fd);
    }
    errno = ENOENT;
  }
  return done;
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
  static bool raced = false;
  if (!raced && names("CORVANE_TEST_MKDIR_RACED", path)) {
    raced = true;
    system(path, 0777);
  }
  return system(path, mode);
}

namespace {

// Swaps the two folders of CORVANE_TEST_SWAP_BEFORE_FLOCK and CORVANE_TEST_SWAP_WITH,
// once, when `fd` is the folder at the first path.
void swap_before_flock(int fd) {
  static bool swapped = false;
  const char* path = std::getenv("CORVANE_TEST_SWAP_BEFORE_FLOCK");
  const char* other = std::getenv("CORVANE_TEST_SWAP_WITH");
  if (swapped || path == nullptr || other == nullptr) return;
  struct stat opened {};
  struct stat named {};
  if (::fstat(fd, &opened) != 0 || ::stat(path, &named) != 0) return;
  if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) return;
  swapped = true;
  using Real = int (*)(int, const char*, int, const char*, unsigned int);
  static const auto system = real<Real>("renameat2");
  if (system(AT_FDCWD, path, AT_FDCWD, other, RENAME_EXCHANGE) != 0) ::perror("swapping folders");
}

}  // namespace

namespace {

constexpr int kRunsInStep = 2;
constexpr int kStepsTaken = 2;

// Leaves the mark "<what>.<pid>" in the folder of CORVANE_TEST_FLOCK_STEPS.
void mark_step(const char* steps, const char* what) {
  char path[4096];
  ::snprintf(path, sizeof path, "%s/%s.%ld", steps, what, static_cast<long>(::getpid()));
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
}

// How many runs have made their `step`-th flock or have ended.
int runs_past(const char* steps, int step) {
  char prefix[32];
  ::snprintf(prefix, sizeof prefix, "%d.", step);
  int count = 0;
  if (DIR* dir = ::opendir(steps)) {
    while (const dirent* entry = ::readdir(dir)) {
      if (std::strncmp(entry->d_name, prefix, std::strlen(prefix)) == 0 ||
          std::strncmp(entry->d_name, "end.", 4) == 0) {
        ++count;
      }
    }
    ::closedir(dir);
  }
  return count;
}

void keep_step() {
  static int step = 0;
  const char* steps = std::getenv("CORVANE_TEST_FLOCK_STEPS");
  if (steps == nullptr || ++step > kStepsTaken) return;
  char what[16];
  ::snprintf(what, sizeof what, "%d", step);
  mark_step(steps, what);
  const timespec pause{0, 1000000};
  for (int waited = 0; waited < 5000 && runs_past(steps, step) < kRunsInStep; ++waited) {
    ::nanosleep(&pause, nullptr);
  }
}

__attribute__((destructor)) void mark_end() {
  if (const char* steps = std::getenv("CORVANE_TEST_FLOCK_STEPS")) mark_step(steps, "end");
}

}  // namespace

extern "C" int flock(int fd, int operation) {
  pause_for("CORVANE_TEST_DELAY_FLOCK_MS");
  swap_before_flock(fd);
  using Real = int (*)(int, int);
  static const auto system = real<Real>("flock");
  const int done = system(fd, operation);
  const int code = errno;
  keep_step();
  errno = code;
  return done;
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
