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
  const std::filesystem::path& final_path = file.final_path();
  const std::filesystem::path& temporary = file.temporary_path();
  struct stat info {};
  if (::lstat(temporary.c_str(), &info) != 0) return fail(io_error(errno, final_path));
  struct stat old {};
  // An exchange would move a folder to the temporary name; a rename refuses it.
  if (::lstat(final_path.c_str(), &old) == 0 && S_ISDIR(old.st_mode)) {
    return fail(io_error(EISDIR, final_path));
  }
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, final_path.c_str(), RENAME_EXCHANGE) ==
      0) {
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
  const std::filesystem::path& final_path = file_->final_path();
  switch (placed_) {
    case Placed::kExchanged:
      if (::renameat2(AT_FDCWD, file_->temporary_path().c_str(), AT_FDCWD, final_path.c_str(),
                      RENAME_EXCHANGE) != 0) {
        return fail(io_error(errno, final_path));
      }
      return {};
    case Placed::kRenamed: {
      // Only the file put there goes.
      struct stat info {};
      if (::lstat(final_path.c_str(), &info) == 0 && info.st_dev == device_ &&
          info.st_ino == inode_ && ::unlink(final_path.c_str()) != 0 && errno != ENOENT) {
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
