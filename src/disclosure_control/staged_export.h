#pragma once
// StagedExport: one run's new copies and report, put into the safe-export
// folder in place, all of them or none.
//
// The folder stays the same folder, and nothing in it but the files this run
// writes is touched. The files are written into the hidden staging folder in
// the safe-export folder, so each gets what any file made in the folder gets
// (its default access list, its set-group-ID group); put_in_place() then puts
// them in place under a rollback journal (export_journal.h), and commit()
// removes the journal. A StagedExport dropped before its commit leaves the
// folder as it was, and so does a step that fails. A run killed at any moment
// leaves the old export, the new one or a mix with the journal, which the next
// run that locks the folder undoes before its first stage. The staging folder
// goes with the StagedExport, or with the next run when this one is killed.

#include <filesystem>
#include <string>
#include <vector>

#include "common/folder_lock.h"
#include "common/pipeline_error.h"
#include "disclosure_control/export_journal.h"
#include "tables/csv_table_file.h"

namespace corvane {

class StagedExport {
 public:
  // Starts the new export of the safe-export folder `safe_export_dir`, whose
  // lock `safe_lock` the run holds: undoes what a killed run left there (a
  // folder locked only at this stage was not looked at before the first one)
  // and makes the staging folder. Errors: Io when the path no longer names the
  // locked folder (the run may have spent hours in the earlier stages), when an
  // unfinished export cannot be undone or is not this user's
  // (undo_unfinished_export), or when the staging folder cannot be made.
  [[nodiscard]] static Result<StagedExport> begin(const std::filesystem::path& safe_export_dir,
                                                  const FolderLock& safe_lock);

  StagedExport(StagedExport&& other) noexcept;
  StagedExport& operator=(StagedExport&&) = delete;
  StagedExport(const StagedExport&) = delete;
  StagedExport& operator=(const StagedExport&) = delete;
  // Undoes an export put in place and not committed, and removes the staging
  // folder: the unfinished new export, or after commit() the old files kept
  // aside. What cannot be undone or removed is left to the next run, with a
  // WARN line.
  ~StagedExport();

  // Starts the file `name` of the new export; a file started earlier under the
  // same name is replaced when this one is added, and is put in place after the
  // others. Errors: Csv when the file cannot be created, or when the
  // safe-export folder holds a folder of that name, which the file would replace.
  [[nodiscard]] Result<CsvTableFile> start(const std::filesystem::path& name);

  // Completes a started file. Errors: Io when its rest cannot be written.
  [[nodiscard]] Status add(CsvTableFile file);

  // Writes the journal and puts every added file in place, in the order added.
  // Errors: Io when the journal cannot be written or a file cannot be put in
  // place; what was done is then undone and the folder is as it was (should
  // even that fail, the journal stays for the next run).
  [[nodiscard]] Status put_in_place();

  // Commits the export put in place by removing the journal. Errors: Io, the
  // export then undone as after a failure of put_in_place().
  [[nodiscard]] Status commit();

 private:
  StagedExport(int folder_fd, std::filesystem::path folder, OpenStaging staging) noexcept
      : folder_fd_(folder_fd), folder_(std::move(folder)), staging_(std::move(staging)) {}

  [[nodiscard]] Status put_file_in_place(const std::string& name);
  // Undoes the export from its journal; the journal and the old files stay
  // for the next run, with a WARN line, when that fails.
  void undo();

  int folder_fd_;                   // the safe-export folder; -1 once moved from
  std::filesystem::path folder_;    // its path as the user named it
  OpenStaging staging_;             // the staging folder, open
  std::vector<std::string> names_;  // the added files, in the order they go in place
  bool in_place_ = false;           // put in place and not yet committed
  bool keep_staging_ = false;       // a failed undo needs the old files kept aside
};

}  // namespace corvane
