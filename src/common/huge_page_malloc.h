#pragma once
// Large buffers backed by transparent huge pages. At national scale the stages
// build gigabytes of fresh memory, and with 4 KiB pages every page traps into
// the kernel on its first write: about a million faults per run, costlier still
// on a virtual machine. Where the kernel gives huge pages only on request
// ("madvise" mode, the usual default), glibc's allocator asks for them for its
// large blocks and heap when its tunable glibc.malloc.hugetlb=1 is set. Like
// OMP_WAIT_POLICY, the tunables are read once, while the process loads, so the
// setting goes into the environment of the restart of openmp_passive_wait.h.

namespace corvane {

// Adds GLIBC_TUNABLES=glibc.malloc.hugetlb=1:glibc.malloc.arena_max=1 (huge
// pages, and one arena shared by all threads) to the environment unless the
// user has set GLIBC_TUNABLES; true when it did (the process must then restart for
// the setting to take effect). Does nothing with another C library.
bool request_huge_page_malloc();

}  // namespace corvane
