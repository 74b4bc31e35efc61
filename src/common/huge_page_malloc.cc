#include "common/huge_page_malloc.h"

#include <cstdlib>

namespace corvane {

bool request_huge_page_malloc() {
#if defined(__GLIBC__)
  if (std::getenv("GLIBC_TUNABLES") != nullptr) return false;
  // One arena: with an arena per allocating thread, the blocks freed while the
  // stages grow their lists on all threads went back to the kernel and were
  // faulted in afresh (about 280,000 faults in the national run's component
  // stage at 8 threads, against 3,000 on one thread). Each thread's cache of
  // small blocks keeps most allocations off the arena's lock.
  return setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1:glibc.malloc.arena_max=1", 1) == 0;
#else
  return false;
#endif
}

}  // namespace corvane
