/*
 * Lists the CSV tables lying directly in an open folder, recording each one's device and inode.
 * Later, a listed table is reopened by name relative to that same folder descriptor. It is refused
 * for the report when a link, a non-regular file or a different file now sits under that name.
 * File names are also turned into a display form in which distinct names never look alike.
 */
#include "disclosure_control/output_tables.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "common/csv_pipeline_error.h"
#include "common/folder_entries.h"
#include "platform/text/ascii_case.h"
#include "platform/text/utf8.h"

namespace corvane {
namespace {

PipelineError listing_error(int code, const std::filesystem::path& dir) {
  // An error code of 0 is turned into EIO, so a failed listing never carries "no error".
  return PipelineError::io(IoError::from_errno(code != 0 ? code : EIO, dir));
}

// Open and stat failures are reported as CSV read errors carrying only the OS error code.
PipelineError open_error(int code) {
  platform::CsvReadError error;
  error.os_error = code;
  return csv_pipeline_error(error);
}

// A link is skipped even when it names a table: the export takes the run's own
// files, never what a link points to.
std::optional<ListedTable> plain_table(const OpenFolder& dir, const std::string& name) {
  if (!has_csv_extension(name)) return std::nullopt;
  struct stat info {};
  // With AT_SYMLINK_NOFOLLOW a link is described itself and fails S_ISREG; an entry that vanished
  // since the listing fails fstatat and is skipped the same way.
  if (::fstatat(dir.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  return ListedTable{dir.path / name, info.st_dev, info.st_ino};
}

}  // namespace

bool has_csv_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // dot == 0 rejects ".csv" itself; in "a..csv" the last dot is at 2, so the name passes.
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view extension = name.substr(dot + 1);
  return platform::equals_ignoring_ascii_case(extension, "csv");
}

Result<std::vector<ListedTable>> list_output_tables(const OpenFolder& dir) {
  // A failed step of the listing fails it whole, rather than report success on
  // a part of the folder.
  const auto names = folder_entries_at(dir.fd);
  if (!names) return fail(listing_error(names.error(), dir.path));

  std::vector<ListedTable> tables;
  for (const std::string& name : *names) {
    if (auto table = plain_table(dir, name)) tables.push_back(std::move(*table));
  }
  // All paths share the folder's path, so this orders by name bytes, independent of the order the
  // folder returns.
  std::ranges::sort(tables, [](const ListedTable& a, const ListedTable& b) {
    return a.path.native() < b.path.native();
  });
  return tables;
}

Result<OpenedTable> open_listed_table(const OpenFolder& dir, const ListedTable& table,
                                      std::size_t block_size) {
  OpenedTable opened;
  // O_NONBLOCK: a pipe put in the table's place must not hold the stage up.
  int fd;
  do {
    fd = ::openat(dir.fd, table.path.filename().c_str(),
                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  // O_NOFOLLOW makes a link at the name fail with ELOOP; that becomes a refusal for the report,
  // not an error that stops the run.
  if (fd < 0 && errno == ELOOP) {
    opened.refusal = "replaced by a symbolic link after the folder was listed";
    return opened;
  }
  if (fd < 0) return fail(open_error(errno));

  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int code = errno;
    ::close(fd);
    return fail(open_error(code));
  }
  if (!S_ISREG(info.st_mode)) {
    opened.refusal = "replaced by something other than a regular file after the folder was listed";
  } else if (info.st_dev != table.device || info.st_ino != table.inode) {
    opened.refusal = "replaced by another file after the folder was listed";
  }
  // On refusal the descriptor is closed here; on success it stays open and goes to the reader.
  if (!opened.refusal.empty()) {
    ::close(fd);
    return opened;
  }
  opened.reader = platform::CsvReader::from_fd(fd, block_size);
  return opened;
}

std::string shown_file_name(const std::filesystem::path& path) {
  const std::filesystem::path file = path.filename();
  const std::string& name = file.native();
  if (name.empty()) return "unknown";
  std::string shown;
  std::string_view rest = name;
  while (!rest.empty()) {
    // For "a\xffb": valid_up_to is 1, so "a" is copied, the byte shows as \xff, and "b" follows.
    // Doubling a backslash means a name literally containing "\xff" never shows like an escaped
    // byte.
    const std::size_t valid = platform::check_utf8(rest).valid_up_to;
    for (const char c : rest.substr(0, valid)) {
      if (c == '\\') shown += '\\';
      shown += c;
    }
    rest.remove_prefix(valid);
    if (!rest.empty()) {
      shown += fmt::format("\\x{:02x}", static_cast<unsigned char>(rest.front()));
      rest.remove_prefix(1);
    }
  }
  return shown;
}

}  // namespace corvane
