#pragma once
// StagedExport: one run's new safe-export folder, built beside the old one and
// put in its place in one step.
//
// The safe-export folder must hold the whole old export or the whole new one,
// each with the report that describes it, whatever fails and whenever the run is
// killed. So the new export is built in a hidden folder beside it,
// ".{name}.export-{pid}", locked as the folder itself is. The copies and the
// report are written there; commit() carries over the files of earlier runs that
// this run does not write again (as hard links: nothing is copied), gives the new
// folder the old one's owner, group, mode and access lists, and exchanges the two folders with
// one renameat2(RENAME_EXCHANGE). The old export then lies under the hidden name
// and goes with the StagedExport. A StagedExport dropped before its commit takes
// the new folder with it, and the safe-export folder is as it was. A run killed
// at any moment leaves at most its hidden folder, which the next run with the
// same safe-export folder removes.

#include <filesystem>
#include <optional>
#include <string>

#include "common/folder_lock.h"
#include "common/pipeline_error.h"
#include "tables/csv_table_file.h"

namespace corvane {

class StagedExport {
 public:
  // Starts the new export of the safe-export folder `safe_export_dir`, whose
  // lock `safe_lock` the run holds, after removing the hidden folders that
  // killed runs left beside it. Errors: Io when the path no longer names the
  // locked folder (the run may have spent hours in the earlier stages), or when
  // the folder beside it cannot be made or locked.
  [[nodiscard]] static Result<StagedExport> begin(const std::filesystem::path& safe_export_dir,
                                                  const FolderLock& safe_lock);

  StagedExport(StagedExport&& other) noexcept;
  StagedExport& operator=(StagedExport&&) = delete;
  StagedExport(const StagedExport&) = delete;
  StagedExport& operator=(const StagedExport&) = delete;
  // Removes the hidden folder: the unfinished new export, or after commit() the
  // old one. A folder that cannot be removed whole is left to the next run, with
  // a WARN line.
  ~StagedExport();

  // Starts the file `name` of the new export; a file started earlier under the
  // same name is replaced when this one is added. Errors: Csv when the file
  // cannot be created, or when the safe-export folder holds a folder of that
  // name, which the export would otherwise drop.
  [[nodiscard]] Result<CsvTableFile> start(const std::filesystem::path& name);

  // Completes a started file under its name in the new export. Errors: Io when
  // its rest cannot be written.
  [[nodiscard]] Status add(CsvTableFile file);

  // Puts the new export in the safe-export folder's place, as above, and hands
  // `safe_lock` the new folder's lock (the old folder stays locked until it is
  // removed). Errors: Io when a file of an earlier run can be neither linked nor
  // copied, the new folder cannot get the old one's owner and mode, the
  // safe-export folder is no longer the locked one, or the system cannot
  // exchange the two folders; the safe-export folder is then as it was.
  [[nodiscard]] Status commit(FolderLock& safe_lock);

 private:
  StagedExport(int parent_fd, std::filesystem::path given, std::filesystem::path folder,
               std::string hidden_name, FolderLock hidden_lock);

  int parent_fd_;                          // the folder holding both; -1 once moved from
  std::filesystem::path given_;            // the safe-export folder as the user named it
  std::filesystem::path folder_;           // the same, links resolved
  std::string hidden_name_;                // the new folder's name beside it
  std::optional<FolderLock> hidden_lock_;  // the lock of the folder under hidden_name_
};

}  // namespace corvane
