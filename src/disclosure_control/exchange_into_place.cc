#include "disclosure_control/exchange_into_place.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace corvane {
namespace {

PipelineError io_error(int code, const std::filesystem::path& path) {
  return PipelineError::io(IoError::from_errno(code, path));
}

}  // namespace

Result<ExchangedFile> ExchangedFile::put_in_place(AtomicFile& file) {
  const int folder = file.folder_fd();
  const char* name = file.name().c_str();
  const char* temporary = file.temporary_name().c_str();
  const std::filesystem::path& final_path = file.final_path();
  struct stat info {};
  if (::fstatat(folder, temporary, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return fail(io_error(errno, final_path));
  }
  struct stat old {};
  // An exchange would move a folder to the temporary name; a rename refuses it.
  if (::fstatat(folder, name, &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(old.st_mode)) {
    return fail(io_error(EISDIR, final_path));
  }
  if (::renameat2(folder, temporary, folder, name, RENAME_EXCHANGE) == 0) {
    return ExchangedFile(file, Placed::kExchanged, info.st_dev, info.st_ino);
  }
  // No old file, or a file system that cannot exchange: a plain rename, after
  // which the old file, if any, is gone.
  if (errno != ENOENT && errno != EINVAL) return fail(io_error(errno, final_path));
  const Placed placed = errno == ENOENT ? Placed::kRenamed : Placed::kReplaced;
  if (auto error = file.commit()) return fail(PipelineError::io(std::move(*error)));
  return ExchangedFile(file, placed, info.st_dev, info.st_ino);
}

Status ExchangedFile::take_back() {
  const int folder = file_->folder_fd();
  const char* name = file_->name().c_str();
  const std::filesystem::path& final_path = file_->final_path();
  switch (placed_) {
    case Placed::kExchanged:
      if (::renameat2(folder, file_->temporary_name().c_str(), folder, name, RENAME_EXCHANGE) !=
          0) {
        return fail(io_error(errno, final_path));
      }
      return {};
    case Placed::kRenamed: {
      // Only the file put there goes.
      struct stat info {};
      if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_dev == device_ &&
          info.st_ino == inode_ && ::unlinkat(folder, name, 0) != 0 && errno != ENOENT) {
        return fail(io_error(errno, final_path));
      }
      return {};
    }
    case Placed::kReplaced:
      break;
  }
  return fail(io_error(EINVAL, final_path));
}

}  // namespace corvane
