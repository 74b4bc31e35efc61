#include "common/huge_page_malloc.h"

#include <cstdlib>

namespace corvane {

bool request_huge_page_malloc() {
#if defined(__GLIBC__)
  if (std::getenv("GLIBC_TUNABLES") != nullptr) return false;
  return setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1", 1) == 0;
#else
  return false;
#endif
}

}  // namespace corvane
