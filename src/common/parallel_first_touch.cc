#include "common/parallel_first_touch.h"

#include <cstdint>

namespace corvane {

void touch_pages_in_parallel(void* begin, std::size_t bytes) {
  constexpr std::size_t kPage = 4096;
  // Below a few megabytes the threads would cost more than they save.
  constexpr std::size_t kWorthThreads = std::size_t{4} << 20;
  if (bytes < kWorthThreads) return;
  auto* const bytes_at = static_cast<unsigned char*>(begin);
  const auto pages = static_cast<std::ptrdiff_t>(bytes / kPage);
#pragma omp parallel for schedule(static) default(none) shared(pages, bytes_at)
  for (std::ptrdiff_t page = 0; page < pages; ++page) {
    // volatile: the compiler may not drop a write that nothing reads.
    *static_cast<volatile unsigned char*>(bytes_at + static_cast<std::size_t>(page) * kPage) = 0;
  }
}

}  // namespace corvane
