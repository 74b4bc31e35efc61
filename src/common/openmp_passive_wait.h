#pragma once
// Include in exactly one source file of an executable that uses OpenMP.
//
// OpenMP threads that run out of work sleep instead of spinning, so on a busy
// shared server the threads waiting between parallel parts leave their cores
// to others and a loaded machine does not make a run slower than on one core.
// For the same reason the runtime may start fewer threads than cores when the
// machine is busy (dynamic adjustment: with libgomp, the cores left over by the
// load average); on an idle machine every parallel part gets all cores. Results
// never depend on the thread count. An OMP_WAIT_POLICY or OMP_DYNAMIC the user
// sets still wins. The OpenMP runtime reads its wait policy while it is loaded,
// before main, so that default is set from the executable's pre-initialisers,
// which run before any library's; dynamic adjustment is switched on through the
// runtime's own call from the executable's constructors, which run after them.

#include <omp.h>

#include <cstdlib>

namespace corvane::openmp_wait {

inline void default_to_passive(int, char**, char**) { setenv("OMP_WAIT_POLICY", "passive", 0); }

[[gnu::constructor, gnu::used]] inline void default_to_dynamic() {
  if (std::getenv("OMP_DYNAMIC") == nullptr) omp_set_dynamic(1);
}

[[gnu::section(".preinit_array"),
  gnu::used]] inline void (*const kSetDefault)(int, char**, char**) = &default_to_passive;

}  // namespace corvane::openmp_wait
