#pragma once
// The safe-export folder's rollback journal: how a run's new copies and report
// are put in place in the folder itself, and undone after a failure or a kill.
//
// A run stages its files in the hidden folder ".corvane-export-staging" of the
// safe-export folder (new/ holds the new files). Before it changes anything
// else in the folder it writes the journal ".corvane-export-journal": the name
// of every file it is about to put in place, with the inode of its new file.
// It then puts the files in place one by one, each old file kept aside under
// the same name in old/ (a hard link, so the name never goes missing), and
// removes the journal once the last file, the report, is in place: the whole
// new export is then committed. While a journal exists, the export is undone
// from it: every file kept aside is put back, every new file that had no old
// one is removed, and so the folder holds the whole old export again. Nothing
// else in the folder is ever touched.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/pipeline_error.h"

namespace corvane {

inline constexpr std::string_view kExportJournalName = ".corvane-export-journal";
inline constexpr std::string_view kExportStagingName = ".corvane-export-staging";

// The entry `part` ("new", "old", "journal"), or the file `name` in it, of the
// staging folder, relative to the safe-export folder.
std::string export_staging_entry(std::string_view part, std::string_view name = {});

// Removes the staging folder of the open safe-export folder `folder_fd` (the
// folder `folder`, for the WARN line): one that cannot be removed whole is left
// to the next run, with a WARN line.
void remove_export_staging(int folder_fd, const std::filesystem::path& folder);

// One file the journal names: its name in the safe-export folder and the inode
// of the new file put there.
struct JournalEntry {
  std::string name;
  ino_t new_inode = 0;
};

// The journal's text, and the entries read back from it; nothing when the text
// is no complete journal or names an entry that is not a plain file name.
std::string journal_text(const std::vector<JournalEntry>& entries);
std::optional<std::vector<JournalEntry>> parse_journal(std::string_view text);

// Writes the journal into the open folder `folder_fd` (the safe-export folder
// `folder`, for errors) in one step: written in the staging folder, then
// renamed into place. Errors: Io.
[[nodiscard]] Status write_export_journal(int folder_fd, const std::filesystem::path& folder,
                                          const std::vector<JournalEntry>& entries);

// Undoes what a run left unfinished in the open safe-export folder `folder_fd`:
// puts the folder back as the journal says, when there is one, and removes the
// journal and the staging folder. Errors: Io when a journal cannot be read or
// is not one this program wrote, or when a file cannot be put back (the journal
// then stays, for the next run); a staging folder that cannot be removed is
// left with a WARN line.
[[nodiscard]] Status undo_unfinished_export(int folder_fd, const std::filesystem::path& folder);

}  // namespace corvane
