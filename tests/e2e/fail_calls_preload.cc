// Loaded into the program with LD_PRELOAD by the end-to-end tests, to make one
// step of the safe export's commit fail as a file system could:
//   CORVANE_TEST_FAIL_RENAMEAT2=<errno>   every renameat2 fails with that errno;
//   CORVANE_TEST_FAIL_LINKAT=<name>       linkat to an entry of that name fails (EIO).
// Everything else goes to the system's own functions.
#include <dlfcn.h>
#include <stdio.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern "C" int renameat2(int old_dir, const char* old_path, int new_dir, const char* new_path,
                         unsigned int flags) {
  if (const char* code = std::getenv("CORVANE_TEST_FAIL_RENAMEAT2")) {
    errno = std::atoi(code);
    return -1;
  }
  using Real = int (*)(int, const char*, int, const char*, unsigned int);
  static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "renameat2"));
  return real(old_dir, old_path, new_dir, new_path, flags);
}

extern "C" int linkat(int old_dir, const char* old_path, int new_dir, const char* new_path,
                      int flags) {
  const char* name = std::getenv("CORVANE_TEST_FAIL_LINKAT");
  if (name != nullptr && std::strcmp(name, new_path) == 0) {
    errno = EIO;
    return -1;
  }
  using Real = int (*)(int, const char*, int, const char*, int);
  static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "linkat"));
  return real(old_dir, old_path, new_dir, new_path, flags);
}
