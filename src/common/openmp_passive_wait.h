#pragma once
// Include in exactly one source file of an executable that uses OpenMP.
//
// OpenMP threads that run out of work sleep instead of spinning, so on a busy
// shared server the threads waiting between parallel parts leave their cores
// to others and a loaded machine does not make a run slower than on one core.
// An OMP_WAIT_POLICY the user sets still wins. The OpenMP runtime reads its
// environment while it is loaded, before main, so the default is set from the
// executable's pre-initialisers, which run before any library's.

#include <cstdlib>

namespace corvane::openmp_wait {

inline void default_to_passive(int, char**, char**) { setenv("OMP_WAIT_POLICY", "passive", 0); }

[[gnu::section(".preinit_array"),
  gnu::used]] inline void (*const kSetDefault)(int, char**, char**) = &default_to_passive;

}  // namespace corvane::openmp_wait
