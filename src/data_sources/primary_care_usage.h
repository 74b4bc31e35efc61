#pragma once
// "primary_care_usage.csv" of stage 5, adding its rows into the matrix.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>

#include "common/pipeline_error.h"
#include "data_sources/component_matrix.h"
#include "platform/csv/csv_reader.h"

namespace corvane {

// How a PrimaryCareUsageFeed reads the file.
struct PrimaryCareReading {
  // Bytes of records in a run, at least (some ten thousand records); 0 reads
  // the file whole.
  std::size_t run_bytes = std::size_t{1} << 18;
  // Bytes read from the file at a time (tests make it tiny).
  std::size_t file_block = platform::CsvReader::kDefaultBlockSize;
  // The longest record taken (tests lower it).
  std::size_t max_record_bytes = platform::CsvReader::kMaxRecordBytes;
};

// The file's usable records, handed over in file order to the one thread that
// adds them into a matrix. Reading needs no matrix, so other threads may read
// ahead while the inputs before the file are still being added.
//
// Read in runs (the default), the file is cut into runs of whole records,
// one run after another, and the runs are parsed on any threads that call
// read_ahead (and on the adding thread when it would otherwise wait). Only a
// few runs are held at a time, so the memory held does not grow with the file.
// Read whole, the adding thread reads one record after another itself. Either
// way the records, their order, the WARN lines and the first error are those
// of one reader reading the file to its end.
//
// Use: one thread calls add_to once; any other threads may call read_ahead at
// the same time (or before, or after).
class PrimaryCareUsageFeed {
 public:
  // Runs held at most, cut and not yet added: some 25 MB of bytes and parsed
  // records, enough that the adding, which takes up to half of them at once,
  // need not wait for the parsing.
  static constexpr std::size_t kRunsAhead = 32;

  // Nothing is read yet; an absent path gives no records.
  explicit PrimaryCareUsageFeed(std::optional<std::filesystem::path> path,
                                PrimaryCareReading reading = {});
  ~PrimaryCareUsageFeed();
  PrimaryCareUsageFeed(const PrimaryCareUsageFeed&) = delete;
  PrimaryCareUsageFeed& operator=(const PrimaryCareUsageFeed&) = delete;

  // Cuts and parses runs ahead of add_to until the file ends or fails, or
  // add_to has returned or abandon() was called. Whenever there is nothing to
  // do it waits for add_to to take a run, but only when `wait_for_room` is
  // set: a thread that add_to may run on after this call returns must not
  // wait for it. Read whole, returns at once.
  void read_ahead(bool wait_for_room);

  // Adds every record to its entry of `matrix`, in file order, doing itself
  // whatever no other thread has done. With no matrix the records are read to
  // the end and dropped, so the file's warnings and its error are those of a
  // whole read either way. Returns the file's first error, if any. A failure
  // to read (say, memory running out) on another thread is raised here.
  [[nodiscard]] Status add_to(ComponentMatrix* matrix);

  // add_to will not be called: a thread in read_ahead stops waiting for it.
  void abandon();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Reads the whole file on the calling thread, one record after another,
// adding its records to `matrix`.
// An absent path returns at once.
[[nodiscard]] Status accumulate_primary_care_usage(const std::optional<std::filesystem::path>& path,
                                                   ComponentMatrix& matrix);

}  // namespace corvane
