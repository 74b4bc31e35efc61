// Loaded into the program with LD_PRELOAD by the end-to-end tests, to make one
// step of the safe export's commit fail as a file system could, to do what
// another process could do between two of the program's calls, or to delay the
// folder locks so that runs started together meet at their worst moment:
//   CORVANE_TEST_FAIL_RENAMEAT=<name>    a rename (renameat, renameat2) to an entry
//                                        of that name fails with EIO;
//   CORVANE_TEST_FAIL_RENAMEAT_TIMES=<n> ... the first n times (default 1; 0: always);
//   CORVANE_TEST_FAIL_RENAMEAT_SKIP=<n>  ... once the first n renames to it have passed;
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
//                                        together all find a folder missing.
// Everything else goes to the system's own functions.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

// Whether this rename to `path` is one that is to fail.
bool rename_fails(const char* path) {
  static int failed = 0;
  static int passed = 0;
  if (!names("CORVANE_TEST_FAIL_RENAMEAT", path)) return false;
  const char* skip = std::getenv("CORVANE_TEST_FAIL_RENAMEAT_SKIP");
  if (skip != nullptr && passed < std::atoi(skip)) {
    ++passed;
    return false;
  }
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
  if (rename_fails(new_path)) {
    errno = EIO;
    return -1;
  }
  using Real = int (*)(int, const char*, int, const char*, unsigned int);
  static const auto system = real<Real>("renameat2");
  return system(old_dir, old_path, new_dir, new_path, flags);
}

extern "C" int renameat(int old_dir, const char* old_path, int new_dir, const char* new_path) {
  if (rename_fails(new_path)) {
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
