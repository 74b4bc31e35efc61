#pragma once
// The OpenMP thread counts, also in builds without OpenMP (the fuzzers), where
// every parallel part runs on the calling thread alone.

#ifdef _OPENMP
#include <omp.h>
#endif

namespace corvane {

// Threads a parallel part started here would get.
inline int openmp_max_threads() {
#ifdef _OPENMP
  return omp_get_max_threads();
#else
  return 1;
#endif
}

// Threads of the team running the caller.
inline int openmp_team_threads() {
#ifdef _OPENMP
  return omp_get_num_threads();
#else
  return 1;
#endif
}

// The caller's number in its team, from 0.
inline int openmp_thread_number() {
#ifdef _OPENMP
  return omp_get_thread_num();
#else
  return 0;
#endif
}

}  // namespace corvane
