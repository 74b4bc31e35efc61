#include "common/openmp_passive_wait.h"

#include <unistd.h>

#include <cstdlib>

namespace corvane {

void restart_with_passive_openmp_wait(char** argv) {
  if (std::getenv("OMP_WAIT_POLICY") != nullptr) return;
  if (setenv("OMP_WAIT_POLICY", "passive", 1) != 0) return;
  // The running program itself, not whatever argv[0] names.
  execv("/proc/self/exe", argv);
}

}  // namespace corvane
