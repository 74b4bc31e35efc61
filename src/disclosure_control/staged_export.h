#pragma once
// StagedExport: one run's new copies and report, put into the safe-export
// folder in place, all of them or none.
//
// The folder stays the same folder, and nothing in it but the files this run
// writes is touched. The files are written into the hidden staging folder in
// the safe-export folder, so each gets what any file made in the folder gets
// (its default access list, its set-group-ID group); commit() then puts them
// in place under a rollback journal (export_journal.h). A StagedExport dropped
// before its commit leaves the folder as it was, and so does a commit that
// fails. A run killed at any moment leaves the old export, the new one or a mix
// with the journal, which the next run that locks the folder undoes before its
// first stage. The staging folder goes with the StagedExport, or with the next
// run when this one is killed.

#include <filesystem>
#include <string>
#include <vector>

#include "common/folder_lock.h"
#include "common/pipeline_error.h"
#include "tables/csv_table_file.h"

namespace corvane {

class StagedExport {
 public:
  // Starts the new export of the safe-export folder `safe_export_dir`, whose
  // lock `safe_lock` the run holds: undoes what a killed run left there and
  // makes the staging folder. Errors: Io when the path no longer names the
  // locked folder (the run may have spent hours in the earlier stages), when an
  // unfinished export cannot be undone, or when the staging folder cannot be made.
  [[nodiscard]] static Result<StagedExport> begin(const std::filesystem::path& safe_export_dir,
                                                  const FolderLock& safe_lock);

  StagedExport(StagedExport&& other) noexcept;
  StagedExport& operator=(StagedExport&&) = delete;
  StagedExport(const StagedExport&) = delete;
  StagedExport& operator=(const StagedExport&) = delete;
  // Removes the staging folder: the unfinished new export, or after commit()
  // the old files kept aside. One that cannot be removed is left to the next
  // run, with a WARN line.
  ~StagedExport();

  // Starts the file `name` of the new export; a file started earlier under the
  // same name is replaced when this one is added, and is put in place after the
  // others. Errors: Csv when the file cannot be created, or when the
  // safe-export folder holds a folder of that name, which the file would replace.
  [[nodiscard]] Result<CsvTableFile> start(const std::filesystem::path& name);

  // Completes a started file. Errors: Io when its rest cannot be written.
  [[nodiscard]] Status add(CsvTableFile file);

  // Puts every added file in place, in the order added, as the journal says.
  // Errors: Io when the journal cannot be written or a file cannot be put in
  // place; what was done is then undone and the folder is as it was (should
  // even that fail, the journal stays for the next run).
  [[nodiscard]] Status commit();

 private:
  StagedExport(int folder_fd, std::filesystem::path folder) noexcept
      : folder_fd_(folder_fd), folder_(std::move(folder)) {}

  [[nodiscard]] Status put_in_place(const std::string& name);

  int folder_fd_;                   // the safe-export folder; -1 once moved from
  std::filesystem::path folder_;    // its path as the user named it
  std::vector<std::string> names_;  // the added files, in the order they go in place
  bool keep_staging_ = false;       // a failed undo needs the old files kept aside
};

}  // namespace corvane
