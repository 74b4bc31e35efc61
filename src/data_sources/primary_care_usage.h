#pragma once
// "primary_care_usage.csv" of stage 5, adding its rows into the matrix.

#include <filesystem>
#include <memory>
#include <optional>

#include "common/pipeline_error.h"
#include "data_sources/component_matrix.h"

namespace corvane {

// The usable records of the file, read but not yet added to a matrix: reading
// needs no matrix, so it can go on while the inputs before it are added.
class PrimaryCareRecords {
 public:
  PrimaryCareRecords();
  ~PrimaryCareRecords();
  PrimaryCareRecords(PrimaryCareRecords&&) noexcept;
  PrimaryCareRecords& operator=(PrimaryCareRecords&&) noexcept;

  // Adds the records to their entries in file order, as
  // accumulate_primary_care_usage does, and releases them.
  void add_to(ComponentMatrix& matrix);

 private:
  friend Result<PrimaryCareRecords> read_primary_care_usage(
      const std::optional<std::filesystem::path>& path);
  struct Blocks;
  std::unique_ptr<Blocks> blocks_;
};

// An absent path gives no records.
[[nodiscard]] Result<PrimaryCareRecords> read_primary_care_usage(
    const std::optional<std::filesystem::path>& path);

// read_primary_care_usage, then add_to. An absent path returns at once.
[[nodiscard]] Status accumulate_primary_care_usage(const std::optional<std::filesystem::path>& path,
                                                   ComponentMatrix& matrix);

}  // namespace corvane
