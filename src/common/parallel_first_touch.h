#pragma once
// Large fresh buffers first touched on all OpenMP threads.
//
// The first write to each fresh 4 KiB page of a buffer traps into the kernel,
// which clears and maps the page. For the hundreds of megabytes a stage builds
// at national scale one thread spends most of its time there; the kernel
// handles faults from several threads at once, so the pages of a buffer are
// touched on all threads before one thread constructs its elements.

#include <cstddef>
#include <vector>

namespace corvane {

// Writes a zero byte to every page of [begin, begin + bytes), on all threads.
// The memory must be storage with no live objects in it (e.g. the reserved,
// unused capacity of a vector).
void touch_pages_in_parallel(void* begin, std::size_t bytes);

// A vector of `count` value-initialised elements whose pages were touched on
// all threads first.
template <typename T>
std::vector<T> vector_touched_in_parallel(std::size_t count) {
  std::vector<T> values;
  values.reserve(count);
  touch_pages_in_parallel(values.data(), count * sizeof(T));
  values.resize(count);
  return values;
}

}  // namespace corvane
