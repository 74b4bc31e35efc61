#pragma once
// AtomicFile: a file that appears under its final name only when it is complete.
//
// The bytes go to a temporary file in the same folder, named ".{name}.tmp-{pid}"
// (hidden, and never ending in ".csv", so a scan of the folder's tables never
// takes it for one). commit() closes it and renames it over the final name, so a
// reader of the final name sees the old file or the new one, never a part. A file
// that is destroyed without a successful commit removes its temporary file; a
// process that is killed leaves only that hidden temporary behind. close() ends
// the writing without the rename, for files that must all appear together or
// not at all: each is closed when complete and committed once all are.
//
//   auto file = AtomicFile::create(dir / "report.md");
//   if (!file) return fail(PipelineError::io(std::move(file.error())));
//   if (auto error = file->write(text)) ...
//   if (auto error = file->commit()) ...

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "common/pipeline_error.h"

namespace corvane {

class AtomicFile {
 public:
  // Creates the temporary file beside `final_path` (whose folder must exist),
  // replacing a temporary of the same name left by a killed run of this pid.
  [[nodiscard]] static std::expected<AtomicFile, IoError> create(std::filesystem::path final_path);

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

  const std::filesystem::path& final_path() const { return final_path_; }
  const std::filesystem::path& temporary_path() const { return temporary_path_; }

 private:
  AtomicFile(int fd, std::filesystem::path final_path, std::filesystem::path temporary_path)
      : fd_(fd),
        has_temporary_(true),
        final_path_(std::move(final_path)),
        temporary_path_(std::move(temporary_path)) {}
  void discard();

  int fd_;              // -1 once closed, committed, discarded or moved from
  bool has_temporary_;  // the temporary file exists: not yet committed or discarded
  std::filesystem::path final_path_;
  std::filesystem::path temporary_path_;
};

// The temporary name AtomicFile uses for `final_path` in this process.
std::filesystem::path atomic_temporary_path(const std::filesystem::path& final_path);

// Removes the temporary files that runs killed while writing left directly in
// `dir`: regular files (a link is never one) named ".{name}.tmp-{digits}" whose
// {name} is one the program writes there (`is_own_file`). Call it only while
// holding the folder's lock, when no other run can be writing there. Failures
// to list or remove are ignored: a leftover is hidden and harmless.
void remove_stale_temporaries(const std::filesystem::path& dir,
                              const std::function<bool(std::string_view)>& is_own_file);

// Writes `bytes` as the whole file `path` through an AtomicFile. Failure: Io.
[[nodiscard]] Status write_file_atomically(const std::filesystem::path& path,
                                           std::string_view bytes);

}  // namespace corvane
