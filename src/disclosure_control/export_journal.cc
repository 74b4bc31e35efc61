#include "disclosure_control/export_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ranges>

#include "common/logging.h"
#include "common/path_text.h"
#include "common/remove_tree.h"

namespace corvane {
namespace {

constexpr std::string_view kFirstLine = "corvane export journal 1";
constexpr std::string_view kLastLine = "end";
// A journal names one line per table of one output folder.
constexpr std::size_t kMaxJournalBytes = 64u << 20;

PipelineError io_error(int code, const std::filesystem::path& path) {
  return PipelineError::io(IoError::from_errno(code != 0 ? code : EIO, path));
}

std::string hex_of(std::string_view bytes) {
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const unsigned char byte : bytes) fmt::format_to(std::back_inserter(hex), "{:02x}", byte);
  return hex;
}

std::optional<std::string> bytes_of_hex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (std::size_t at = 0; at < hex.size(); at += 2) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(hex.data() + at, hex.data() + at + 2, value, 16);
    if (error != std::errc{} || end != hex.data() + at + 2) return std::nullopt;
    bytes += static_cast<char>(value);
  }
  return bytes;
}

// A name the journal may give: one entry of the folder, never a path.
bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::optional<JournalEntry> parse_entry(std::string_view line) {
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  JournalEntry entry;
  const std::string_view inode = line.substr(0, space);
  const auto [end, error] =
      std::from_chars(inode.data(), inode.data() + inode.size(), entry.new_inode);
  if (error != std::errc{} || end != inode.data() + inode.size()) return std::nullopt;
  auto name = bytes_of_hex(line.substr(space + 1));
  if (!name || !is_plain_name(*name)) return std::nullopt;
  entry.name = std::move(*name);
  return entry;
}

// The journal's bytes, or nothing when there is none.
Result<std::optional<std::string>> read_journal(int folder_fd, const std::filesystem::path& path) {
  const int fd = ::openat(folder_fd, std::string(kExportJournalName).c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    if (errno == ELOOP) return std::optional<std::string>(std::string());  // a link: not ours
    return fail(io_error(errno, path));
  }
  std::string text;
  struct stat info {};
  int code = 0;
  // Not a whole regular file of a journal's size: no journal of ours.
  bool ours = true;
  if (::fstat(fd, &info) != 0) {
    code = errno;
  } else if (!S_ISREG(info.st_mode) || static_cast<std::size_t>(info.st_size) > kMaxJournalBytes) {
    ours = false;
  } else {
    text.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) code = errno;
      if (got == 0) ours = false;  // shorter than it said
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
  }
  ::close(fd);
  if (code != 0) return fail(io_error(code, path));
  if (!ours) text.clear();
  return std::optional<std::string>(std::move(text));
}

// Puts one name back as it was before the run that the journal describes.
Status undo_entry(int folder_fd, const struct stat& folder, const JournalEntry& entry,
                  const std::filesystem::path& path) {
  const std::string kept = export_staging_entry("old", entry.name);
  struct stat info {};
  if (::fstatat(folder_fd, kept.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    if (::renameat(folder_fd, kept.c_str(), folder_fd, entry.name.c_str()) != 0) {
      return fail(io_error(errno, path / entry.name));
    }
    return {};
  }
  // No old file: the name had none, and the new file goes. A file another
  // process put there is not the new one, and stays.
  if (::fstatat(folder_fd, entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(info.st_mode) && info.st_dev == folder.st_dev && info.st_ino == entry.new_inode &&
      ::unlinkat(folder_fd, entry.name.c_str(), 0) != 0 && errno != ENOENT) {
    return fail(io_error(errno, path / entry.name));
  }
  return {};
}

}  // namespace

std::string export_staging_entry(std::string_view part, std::string_view name) {
  if (name.empty()) return fmt::format("{}/{}", kExportStagingName, part);
  return fmt::format("{}/{}/{}", kExportStagingName, part, name);
}

void remove_export_staging(int folder_fd, const std::filesystem::path& folder) {
  if (const int code = remove_tree_at(folder_fd, std::string(kExportStagingName))) {
    log_warn("{}: could not be removed ({}); the next run with this safe-export folder removes it",
             shown_path(folder / kExportStagingName), std::strerror(code));
  }
}

std::string journal_text(const std::vector<JournalEntry>& entries) {
  std::string text = fmt::format("{}\n", kFirstLine);
  for (const JournalEntry& entry : entries) {
    fmt::format_to(std::back_inserter(text), "{} {}\n", entry.new_inode, hex_of(entry.name));
  }
  fmt::format_to(std::back_inserter(text), "{}\n", kLastLine);
  return text;
}

std::optional<std::vector<JournalEntry>> parse_journal(std::string_view text) {
  std::vector<JournalEntry> entries;
  bool first = true;
  bool ended = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos || ended) return std::nullopt;
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (first) {
      if (line != kFirstLine) return std::nullopt;
      first = false;
    } else if (line == kLastLine) {
      ended = true;
    } else {
      auto entry = parse_entry(line);
      if (!entry) return std::nullopt;
      entries.push_back(std::move(*entry));
    }
  }
  if (!ended) return std::nullopt;
  return entries;
}

Status write_export_journal(int folder_fd, const std::filesystem::path& folder,
                            const std::vector<JournalEntry>& entries) {
  const std::string staged = export_staging_entry("journal");
  const std::string text = journal_text(entries);
  const int fd = ::openat(folder_fd, staged.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(io_error(errno, folder / kExportJournalName));
  int code = 0;
  for (std::size_t done = 0; done < text.size() && code == 0;) {
    const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) code = put < 0 ? errno : EIO;
    if (put > 0) done += static_cast<std::size_t>(put);
  }
  if (::close(fd) != 0 && code == 0 && errno != EINTR) code = errno;
  if (code == 0 && ::renameat(folder_fd, staged.c_str(), folder_fd,
                              std::string(kExportJournalName).c_str()) != 0) {
    code = errno;
  }
  if (code != 0) {
    ::unlinkat(folder_fd, staged.c_str(), 0);
    return fail(io_error(code, folder / kExportJournalName));
  }
  return {};
}

Status undo_unfinished_export(int folder_fd, const std::filesystem::path& folder) {
  const std::filesystem::path journal_path = folder / kExportJournalName;
  CORVANE_ASSIGN_OR_RETURN(const std::optional<std::string> text,
                           read_journal(folder_fd, journal_path));
  if (text) {
    const auto entries = parse_journal(*text);
    if (!entries) {
      return fail(PipelineError::io(IoError::other(
          "InvalidData",
          fmt::format("{} is no journal of this program's, so the safe-export folder cannot be "
                      "put back as it was; move it out of the folder",
                      path_text(journal_path)))));
    }
    struct stat info {};
    if (::fstat(folder_fd, &info) != 0) return fail(io_error(errno, folder));
    for (const JournalEntry& entry : *entries | std::views::reverse) {
      CORVANE_TRY(undo_entry(folder_fd, info, entry, folder));
    }
    if (::unlinkat(folder_fd, std::string(kExportJournalName).c_str(), 0) != 0 && errno != ENOENT) {
      return fail(io_error(errno, journal_path));
    }
  }
  remove_export_staging(folder_fd, folder);
  return {};
}

}  // namespace corvane
