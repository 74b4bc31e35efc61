#include "common/openmp_passive_wait.h"

#include <unistd.h>

#include <cstdlib>

namespace corvane {

void restart_with_passive_openmp_wait(char** argv, bool environment_changed) {
  const bool policy_added =
      std::getenv("OMP_WAIT_POLICY") == nullptr && setenv("OMP_WAIT_POLICY", "passive", 1) == 0;
  if (!policy_added && !environment_changed) return;
  // The running program itself, not whatever argv[0] names.
  execv("/proc/self/exe", argv);
}

}  // namespace corvane
