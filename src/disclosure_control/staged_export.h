#pragma once
// StagedExport: the files one run of the disclosure stage writes into the
// safe-export folder, which appear there all together or not at all.
//
// Each file is written under a hidden temporary name beside its final one
// (CsvTableFile) and closed when complete; commit() renames them all into place
// once every table has been handled. A stage that fails before that drops the
// StagedExport, which removes every temporary, so the folder holds exactly what
// it held before the run.

#include <filesystem>
#include <list>

#include "common/atomic_file.h"
#include "common/pipeline_error.h"
#include "tables/csv_table_file.h"

namespace corvane {

class StagedExport {
 public:
  StagedExport() = default;
  StagedExport(const StagedExport&) = delete;
  StagedExport& operator=(const StagedExport&) = delete;
  ~StagedExport() = default;  // removes the temporaries of files not committed

  // Starts the file that is to appear at `path`. A file staged earlier for the
  // same path is dropped first: of two files under one name, the later one
  // stays, as when they are written one after the other. Errors: Csv when the
  // file cannot be created.
  [[nodiscard]] Result<CsvTableFile> start(const std::filesystem::path& path);

  // Completes a started file (its buffered rest written, the file closed) and
  // keeps it for commit(). Errors: Io when the rest cannot be written.
  [[nodiscard]] Status add(CsvTableFile file);

  // Renames every kept file into place, in the order they were added. Errors:
  // Io when a rename fails; the files not yet renamed are then removed (a rename
  // within one folder fails only when the system itself does).
  [[nodiscard]] Status commit();

 private:
  std::list<AtomicFile> files_;  // a list: dropping one must not move the others
};

}  // namespace corvane
