#pragma once
// The safe-export folder's rollback journal: how a run's new copies and report
// are put in place in the folder itself, and undone after a failure or a kill.
//
// A run stages its files in the hidden folder ".corvane-export-staging" of the
// safe-export folder (new/ holds the new files), made owner-only. Before it
// changes anything else in the folder it writes the journal
// ".corvane-export-journal": the name of every file it is about to put in
// place, with the inode of its new file. It then puts the files in place one by
// one, each old file kept aside under the same name in old/ (a hard link, so
// the name never goes missing), and removes the journal once the last file, the
// report, is in place: the whole new export is then committed. While a journal
// exists, the export is undone from it: every file kept aside is put back, every
// new file that had no old one is removed, and so the folder holds the whole
// old export again. Nothing else in the folder is ever touched.
//
// Only what a run of this user left is acted on: the journal a regular file,
// the staging folder and its parts real folders, each on the safe-export
// folder's file system, owned by the user that runs and writable by no one
// else. Anything else stops the run before anything is changed. A journal the
// same user wrote by hand passes these checks: it cannot be told from one of
// the program's own.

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

// The staging folder of a safe-export folder, open with its two parts, so that
// what is done in it stays in it whatever is put at its names meanwhile.
class OpenStaging {
 public:
  OpenStaging() = default;
  OpenStaging(OpenStaging&& other) noexcept;
  OpenStaging& operator=(OpenStaging&& other) noexcept;
  OpenStaging(const OpenStaging&) = delete;
  OpenStaging& operator=(const OpenStaging&) = delete;
  ~OpenStaging();

  bool is_open() const { return folder_fd_ >= 0; }
  int folder_fd() const { return folder_fd_; }
  int new_fd() const { return new_fd_; }  // the new files
  int old_fd() const { return old_fd_; }  // the old files kept aside

  // Makes the staging folder, owner-only, in the open safe-export folder
  // `parent_fd` (the folder `folder`, for errors), and opens it. Errors: Io
  // (EEXIST when something is there already).
  [[nodiscard]] static Result<OpenStaging> make(int parent_fd, const std::filesystem::path& folder);

  // Removes the staging folder with all in it, never following a link or
  // entering another file system; one that cannot be removed whole is left to
  // the next run, with a WARN line. The staging folder is closed.
  void remove(int parent_fd, const std::filesystem::path& folder);

 private:
  friend class StagingOpener;
  void close();

  int folder_fd_ = -1;
  int new_fd_ = -1;
  int old_fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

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
[[nodiscard]] Status write_export_journal(int folder_fd, const OpenStaging& staging,
                                          const std::filesystem::path& folder,
                                          const std::vector<JournalEntry>& entries);

// Undoes what a run left unfinished in the open safe-export folder `folder_fd`:
// puts the folder back as the journal says, when there is one, with a WARN
// line naming the folder, and removes the journal and the staging folder.
// Everything is checked before anything is changed. Errors: Io when the
// journal or the staging folder is not what a run of this user leaves (kind
// PermissionDenied for another owner or a mode that lets others write,
// InvalidData for the rest), naming the entry and telling the user to move
// both out, or when a file cannot be put back (the journal then stays, for the
// next run); a staging folder that cannot be removed is left with a WARN line.
[[nodiscard]] Status undo_unfinished_export(int folder_fd, const std::filesystem::path& folder);

}  // namespace corvane
