#pragma once
// AtomicFile: a file that appears under its final name only when it is complete.
//
// The bytes go to a temporary file in the same folder, named ".{name}.tmp-{pid}"
// (hidden, and never ending in ".csv", so a scan of the folder's tables never
// takes it for one). The temporary is always made new, and never through a link:
// whatever already lies under that name (a link, a file, a pipe, a folder) is
// left as it is and the next of ".{name}.tmp-{pid}-{k}", k = 1, 2, ..., is taken
// instead. commit() closes it and renames it over the final name, so a reader of
// the final name sees the old file or the new one, never a part; a link under
// the final name is replaced, not followed. A file that is destroyed without a
// successful commit removes its temporary file; a process that is killed leaves
// only that hidden temporary behind. close() ends the writing without the
// rename, for files that must all appear together or not at all: each is closed
// when complete and committed once all are.
//
// Every step is taken relative to the open folder, so the file lands in that
// folder even when its path has meanwhile been renamed away or replaced.
//
//   auto file = AtomicFile::create(output_dir, "report.md");
//   if (!file) return fail(PipelineError::io(std::move(file.error())));
//   if (auto error = file->write(text)) ...
//   if (auto error = file->commit()) ...

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/open_folder.h"
#include "common/pipeline_error.h"

namespace corvane {

// How many temporary names a file may try before its creation fails.
inline constexpr int kAtomicTemporaryNames = 100;

class AtomicFile {
 public:
  // Creates the temporary file for the file `name` (one name, no slash) of
  // `folder`: the first of the file's temporary names that nothing lies under.
  // Failure: Io naming the final path, when the folder cannot take a new file
  // or every one of the kAtomicTemporaryNames names is taken.
  [[nodiscard]] static std::expected<AtomicFile, IoError> create(const OpenFolder& folder,
                                                                 std::string_view name);

  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&&) = delete;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();  // without a commit: closes and removes the temporary file

  // Every IoError below names the final path, the name the user knows.

  // Writes all bytes, repeating interrupted and partial writes.
  [[nodiscard]] std::optional<IoError> write(std::string_view bytes);
  // Closes the temporary file, keeping it under its temporary name until
  // commit() or the destructor. After a failure the temporary file is removed.
  [[nodiscard]] std::optional<IoError> close();
  // Closes the temporary file (unless close() did) and renames it over the final
  // name. After a failure the temporary file is removed and the final name is
  // untouched.
  [[nodiscard]] std::optional<IoError> commit();

  // The folder's path and the final name, for messages.
  const std::filesystem::path& final_path() const { return final_path_; }
  // The temporary's name in the folder.
  const std::string& temporary_name() const { return temporary_name_; }
  // The file's own name in the folder, and the folder, open.
  const std::string& name() const { return name_; }
  int folder_fd() const { return folder_fd_; }

 private:
  AtomicFile(int fd, int folder_fd, std::string name, std::string temporary_name,
             std::filesystem::path final_path)
      : fd_(fd),
        folder_fd_(folder_fd),
        has_temporary_(true),
        name_(std::move(name)),
        temporary_name_(std::move(temporary_name)),
        final_path_(std::move(final_path)) {}
  void discard();

  int fd_;              // -1 once closed, committed, discarded or moved from
  int folder_fd_;       // a descriptor of its own of the folder; -1 once moved from
  bool has_temporary_;  // the temporary file exists: not yet committed or discarded
  std::string name_;
  std::string temporary_name_;
  std::filesystem::path final_path_;
};

// The temporary name number `attempt` (0 to kAtomicTemporaryNames - 1) that an
// AtomicFile of this process tries for the file `name`: ".{name}.tmp-{pid}",
// then ".{name}.tmp-{pid}-{attempt}".
std::string atomic_temporary_name(std::string_view name, int attempt = 0);

// Removes the temporary files that runs killed while writing left directly in
// `folder`: regular files (a link is never one) of the user that runs, named
// ".{name}.tmp-{digits}" or ".{name}.tmp-{digits}-{digits}" whose {name} is one
// the program writes there (`is_own_file`). Call it only while holding the
// folder's lock, when no other run can be writing there. Failures to list or
// remove are ignored: a leftover is hidden and harmless.
void remove_stale_temporaries(const OpenFolder& folder,
                              const std::function<bool(std::string_view)>& is_own_file);

// Writes `bytes` as the whole file `name` of `folder` through an AtomicFile.
// Failure: Io.
[[nodiscard]] Status write_file_atomically(const OpenFolder& folder, std::string_view name,
                                           std::string_view bytes);

}  // namespace corvane
