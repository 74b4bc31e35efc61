#pragma once
// "primary_care_usage.csv" of stage 5, adding its rows into the matrix.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>

#include "common/pipeline_error.h"
#include "data_sources/component_matrix.h"

namespace corvane {

// The file's usable records, handed over in blocks in file order to the one
// thread that adds them into a matrix. Reading needs no matrix, so another
// thread may read ahead while the inputs before the file are still being
// added; it stays a few blocks ahead at most, so the memory held does not grow
// with the file.
//
// Use: one thread calls add_to once; any other threads may call read_ahead at
// the same time (or before, or after). With one thread only, add_to alone reads
// and adds everything.
class PrimaryCareUsageFeed {
 public:
  // Records read ahead of add_to, at most: a few MB. Enough slack that neither
  // thread waits for the other at every block when the machine is busy.
  static constexpr std::size_t kMaxRecordsAhead = std::size_t{1} << 17;

  // Nothing is read yet; an absent path gives no records.
  explicit PrimaryCareUsageFeed(std::optional<std::filesystem::path> path);
  ~PrimaryCareUsageFeed();
  PrimaryCareUsageFeed(const PrimaryCareUsageFeed&) = delete;
  PrimaryCareUsageFeed& operator=(const PrimaryCareUsageFeed&) = delete;

  // Reads blocks ahead of add_to until the file ends or fails, or add_to has
  // returned or abandon() was called. Whenever the blocks ahead are full it
  // waits for add_to to take one, but only when `wait_for_room` is set: a
  // thread that add_to may run on after this call returns must not wait for it.
  void read_ahead(bool wait_for_room);

  // Adds every record to its entry of `matrix`, in file order, reading the
  // blocks that no other thread has read ahead. With no matrix the records are
  // read to the end and dropped, so the file's warnings and its error are those
  // of a whole read either way. Returns the file's first error, if any. A
  // failure to read (say, memory running out) on another thread is raised here.
  [[nodiscard]] Status add_to(ComponentMatrix* matrix);

  // add_to will not be called: a thread in read_ahead stops waiting for it.
  void abandon();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Reads the whole file on the calling thread, adding its records to `matrix`.
// An absent path returns at once.
[[nodiscard]] Status accumulate_primary_care_usage(const std::optional<std::filesystem::path>& path,
                                                   ComponentMatrix& matrix);

}  // namespace corvane
