/*
 * Records, undoes and clears a replacement of files in a folder. write_export_journal writes a
 * journal (a version line, one line per entry giving the new file's inode and its name in hex, and
 * an end line) into the staging folder, then renames it into the folder. The staging folder holds
 * two parts, "new" and "old"; OpenStaging owns descriptors to it and to both parts and remembers
 * its device and inode. undo_unfinished_export checks the journal and the staging folder before
 * changing anything, reads the journal, moves each old file back or removes the new one, deletes
 * the journal and finally removes the staging folder.
 */
#include "disclosure_control/export_journal.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ranges>
#include <utility>

#include "common/logging.h"
#include "common/path_text.h"
#include "common/remove_tree.h"

namespace corvane {
namespace {

// The journal's first line; parse_journal refuses any text whose first line differs.
constexpr std::string_view kFirstLine = "corvane export journal 1";
// A journal counts as whole only when this line ends it with nothing after it, so a journal cut
// short parses as no journal.
constexpr std::string_view kLastLine = "end";
// A journal names one line per table of one output folder.
constexpr std::size_t kMaxJournalBytes = 64u << 20;
// The journal is created here with O_EXCL and only then renamed into the folder, so the folder
// only ever holds a journal that was written out in full.
constexpr const char* kStagedJournal = "journal";  // in the staging folder, before its rename

// A code of 0 becomes EIO, so the error never carries a code that means success.
PipelineError io_error(int code, const std::filesystem::path& path) {
  return PipelineError::io(IoError::from_errno(code != 0 ? code : EIO, path));
}

// Two lower-case hex digits per byte, so any name, spaces and newlines included, fits on one
// journal line; for example "ab" becomes "6162".
std::string hex_of(std::string_view bytes) {
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const unsigned char byte : bytes) fmt::format_to(std::back_inserter(hex), "{:02x}", byte);
  return hex;
}

// Refuses an odd length and any pair that is not two hex digits; from_chars must consume both
// characters of each pair.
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
  // Empty names, "." and "..", and any name holding a slash or a NUL byte are refused, so undoing
  // a journal can only touch entries directly in the folder. The two-byte view holds the NUL too;
  // a plain literal would end before it.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// A line is the new file's inode in decimal, one space, then the hex name; a missing space, bytes
// after the number or a name refused by is_plain_name give nothing.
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

std::filesystem::path journal_path(const std::filesystem::path& folder) {
  return folder / kExportJournalName;
}

std::filesystem::path staging_path(const std::filesystem::path& folder) {
  return folder / kExportStagingName;
}

// What the user is to do with what the program will not act on.
std::string move_out_advice(const std::filesystem::path& folder) {
  return fmt::format(
      "move {} and {} out of the folder together (the files an unfinished export replaced are "
      "kept in {})",
      path_text(journal_path(folder)), path_text(staging_path(folder)),
      path_text(staging_path(folder) / "old"));
}

// A user as the refusal names it: the number and, where the system knows it, the name.
std::string user_text(uid_t uid) {
  // The buffer holds the passwd strings; when the lookup fails or finds no user, for instance when
  // the buffer is too small, only the number is shown.
  std::array<char, 4096> buffer{};
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return fmt::format("uid {} ({})", uid, path_text(found->pw_name));
  }
  return fmt::format("uid {}", uid);
}

enum class EntryKind { kFile, kFolder };

struct Refusal {
  std::string kind;  // the IoError kind
  std::string reason;
};

// Why an entry of the journal or the staging folder is not what a run of this
// user leaves; nothing when it is.
std::optional<Refusal> refusal_of(const struct stat& info, EntryKind wanted, dev_t device) {
  // The checks run in this order, so a link is reported as a link before its type is judged, and
  // the owner only once the kind and the device are right.
  if (S_ISLNK(info.st_mode)) return Refusal{"InvalidData", "is a symbolic link"};
  if (wanted == EntryKind::kFile && !S_ISREG(info.st_mode)) {
    return Refusal{"InvalidData", "is not a regular file"};
  }
  if (wanted == EntryKind::kFolder && !S_ISDIR(info.st_mode)) {
    return Refusal{"InvalidData", "is not a folder"};
  }
  // Every checked entry must lie on the folder's own file system; renameat cannot move an entry
  // between file systems, and an entry mounted there is not one the run made.
  if (info.st_dev != device) {
    return Refusal{"InvalidData", "lies on another file system than the folder it is in"};
  }
  // Only entries owned by the effective user pass; the refusal names both users.
  if (info.st_uid != ::geteuid()) {
    return Refusal{"PermissionDenied", fmt::format("is owned by {}, not by this run's user, {}",
                                                   user_text(info.st_uid), user_text(::geteuid()))};
  }
  // An entry that the group or others may write is refused even when this user owns it. For
  // example, mode 0664 is refused and 0644 passes.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return Refusal{
        "PermissionDenied",
        fmt::format("can be written by others than its owner (mode {:04o})", info.st_mode & 07777)};
  }
  return std::nullopt;
}

PipelineError refused(const std::filesystem::path& folder, const std::filesystem::path& entry,
                      const Refusal& refusal) {
  return PipelineError::io(IoError::other(
      refusal.kind,
      fmt::format(
          "{} {}: it is not what a run of this user leaves, so nothing in {} was changed; {}",
          path_text(folder / entry), refusal.reason, path_text(folder), move_out_advice(folder))));
}

PipelineError no_journal_error(const std::filesystem::path& folder, std::string_view why) {
  return PipelineError::io(IoError::other(
      "InvalidData", fmt::format("{} {}, so the folder cannot be put back as it was; {}",
                                 path_text(journal_path(folder)), why, move_out_advice(folder))));
}

// Opens the entry `name` of the open folder `parent_fd`, `entry` the path
// shown for it below `folder`, once it is checked, and checks what was opened
// again; -1 when there is none.
Result<int> open_checked(int parent_fd, const char* name, const std::filesystem::path& folder,
                         const std::filesystem::path& entry, EntryKind wanted, dev_t device) {
  struct stat info {};
  if (::fstatat(parent_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return -1;
    return fail(io_error(errno, folder / entry));
  }
  // Checked before it is opened: opening a device or a pipe can do something.
  if (auto refusal = refusal_of(info, wanted, device))
    return fail(refused(folder, entry, *refusal));
  // A folder is opened as a directory. A file is opened with O_NONBLOCK, so that if a pipe is put
  // in its place between the check and the open, opening it does not wait. O_NOFOLLOW refuses a
  // link put there meanwhile.
  const int flags = wanted == EntryKind::kFolder ? O_RDONLY | O_DIRECTORY : O_RDONLY | O_NONBLOCK;
  const int fd = ::openat(parent_fd, name, flags | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(io_error(errno, folder / entry));
  // The checks are repeated on the opened descriptor, because the entry may have been replaced
  // between fstatat and openat; only what passes this second check is returned.
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    const int code = errno;
    ::close(fd);
    return fail(io_error(code, folder / entry));
  }
  if (auto refusal = refusal_of(opened, wanted, device)) {
    ::close(fd);
    return fail(refused(folder, entry, *refusal));
  }
  return fd;
}

// The bytes of the open journal `fd`; nothing when it is no whole file of a
// journal's size.
Result<std::optional<std::string>> read_journal(int fd, const struct stat& info,
                                                const std::filesystem::path& path) {
  // A file larger than the cap counts as no journal, not as an error.
  if (static_cast<std::size_t>(info.st_size) > kMaxJournalBytes)
    return std::optional<std::string>();
  std::string text(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done = 0;
  // Reads until the size that fstat gave is filled; EINTR retries and any other read error fails.
  while (done < text.size()) {
    const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(io_error(errno, path));
    if (got == 0) return std::optional<std::string>();  // shorter than it said
    done += static_cast<std::size_t>(got);
  }
  return std::optional<std::string>(std::move(text));
}

// Compares the seconds first and the nanoseconds only on a tie; equal times are not earlier.
bool earlier(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

// Puts one name back as it was before the run that the journal describes.
Status undo_entry(int folder_fd, const OpenStaging& staging, const struct stat& journal,
                  const JournalEntry& entry, const std::filesystem::path& folder) {
  const char* name = entry.name.c_str();
  struct stat info {};
  // An entry found in staging/old is what the name held before the run; it is renamed straight
  // back and replaces whatever the name holds now.
  if (::fstatat(staging.old_fd(), name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
    if (::renameat(staging.old_fd(), name, folder_fd, name) != 0) {
      return fail(io_error(errno, folder / entry.name));
    }
    return {};
  }
  // Any failure other than absence stops the undo without touching the name.
  if (errno != ENOENT) return fail(io_error(errno, folder / entry.name));
  // No old file: the name had none, and the new file goes. Only the file the
  // run put there goes: its inode, made by this user and put in place after
  // the journal was written (a rename sets the time of the last change). A
  // file another process put there, or one of the user's older files that a
  // journal names, stays.
  if (::fstatat(folder_fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
      info.st_dev == journal.st_dev && info.st_ino == entry.new_inode &&
      info.st_uid == ::geteuid() && !earlier(info.st_ctim, journal.st_ctim) &&
      ::unlinkat(folder_fd, name, 0) != 0 && errno != ENOENT) {
    // The unlink is the last test in the chain, so it runs only when every check before it passed;
    // a name already gone counts as removed.
    return fail(io_error(errno, folder / entry.name));
  }
  return {};
}

}  // namespace

// Opens the staging folder and its parts, each checked.
class StagingOpener {
 public:
  // The staging folder of the open folder `parent_fd`; one not open when there is none.
  static Result<OpenStaging> open(int parent_fd, const std::filesystem::path& folder,
                                  dev_t device) {
    // Each step stops at the first refusal. A missing staging folder returns an unopened
    // OpenStaging, while a missing part leaves its descriptor at -1 for the caller to judge.
    OpenStaging staging;
    const std::string name(kExportStagingName);
    CORVANE_ASSIGN_OR_RETURN(staging.folder_fd_, open_checked(parent_fd, name.c_str(), folder, name,
                                                              EntryKind::kFolder, device));
    if (!staging.is_open()) return staging;
    // Device and inode come from the open descriptor, so that remove() later deletes the name only
    // while it still refers to this same folder.
    CORVANE_TRY(note_identity(staging, folder));
    CORVANE_ASSIGN_OR_RETURN(staging.new_fd_, open_part(staging, "new", folder, device));
    CORVANE_ASSIGN_OR_RETURN(staging.old_fd_, open_part(staging, "old", folder, device));
    return staging;
  }

  static Result<OpenStaging> make(int parent_fd, const std::filesystem::path& folder) {
    const std::string name(kExportStagingName);
    struct stat parent {};
    // The parent's device is the one every part must lie on. Mode 0700 gives write access to the
    // owner only, as refusal_of requires, and an existing staging folder makes mkdirat fail, so a
    // leftover is never reused.
    if (::fstat(parent_fd, &parent) != 0) return fail(io_error(errno, folder));
    if (::mkdirat(parent_fd, name.c_str(), 0700) != 0) {
      return fail(io_error(errno, staging_path(folder)));
    }
    OpenStaging staging;
    CORVANE_ASSIGN_OR_RETURN(staging.folder_fd_, open_checked(parent_fd, name.c_str(), folder, name,
                                                              EntryKind::kFolder, parent.st_dev));
    // The folder just made was gone before it could be opened; this is reported as missing.
    if (!staging.is_open()) return fail(io_error(ENOENT, staging_path(folder)));
    CORVANE_TRY(note_identity(staging, folder));
    // If making either part fails, the half-built staging folder is removed again before the error
    // returns.
    int* const parts[] = {&staging.new_fd_, &staging.old_fd_};
    const char* const names[] = {"new", "old"};
    for (std::size_t i = 0; i < 2; ++i) {
      Result<int> part = make_part(staging, names[i], folder, parent.st_dev);
      if (!part) {
        staging.remove(parent_fd, folder);
        return fail(std::move(part.error()));
      }
      *parts[i] = *part;
    }
    return staging;
  }

 private:
  static Result<int> make_part(const OpenStaging& staging, const char* part,
                               const std::filesystem::path& folder, dev_t device) {
    const std::filesystem::path path = staging_path(folder) / part;
    // mkdirat fails on an existing part, so a part is always new when it is opened and checked.
    if (::mkdirat(staging.folder_fd_, part, 0700) != 0) return fail(io_error(errno, path));
    CORVANE_ASSIGN_OR_RETURN(const int fd, open_part(staging, part, folder, device));
    if (fd < 0) return fail(io_error(ENOENT, path));
    return fd;
  }

  static Result<int> open_part(const OpenStaging& staging, const char* part,
                               const std::filesystem::path& folder, dev_t device) {
    return open_checked(staging.folder_fd_, part, folder,
                        std::filesystem::path(kExportStagingName) / part, EntryKind::kFolder,
                        device);
  }

  static Status note_identity(OpenStaging& staging, const std::filesystem::path& folder) {
    struct stat info {};
    if (::fstat(staging.folder_fd_, &info) != 0) return fail(io_error(errno, staging_path(folder)));
    staging.device_ = info.st_dev;
    staging.inode_ = info.st_ino;
    return {};
  }
};

// A move takes the descriptors and leaves -1 in the source, so only one object ever closes each.
OpenStaging::OpenStaging(OpenStaging&& other) noexcept
    : folder_fd_(std::exchange(other.folder_fd_, -1)),
      new_fd_(std::exchange(other.new_fd_, -1)),
      old_fd_(std::exchange(other.old_fd_, -1)),
      device_(other.device_),
      inode_(other.inode_) {}

OpenStaging& OpenStaging::operator=(OpenStaging&& other) noexcept {
  if (this != &other) {
    // This object's own descriptors are closed before it takes the other's.
    close();
    folder_fd_ = std::exchange(other.folder_fd_, -1);
    new_fd_ = std::exchange(other.new_fd_, -1);
    old_fd_ = std::exchange(other.old_fd_, -1);
    device_ = other.device_;
    inode_ = other.inode_;
  }
  return *this;
}

OpenStaging::~OpenStaging() { close(); }

// Every descriptor is reset to -1, so a second close, as the destructor does after remove(),
// closes nothing twice.
void OpenStaging::close() {
  for (int* fd : {&folder_fd_, &new_fd_, &old_fd_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

Result<OpenStaging> OpenStaging::make(int parent_fd, const std::filesystem::path& folder) {
  return StagingOpener::make(parent_fd, folder);
}

void OpenStaging::remove(int parent_fd, const std::filesystem::path& folder) {
  if (!is_open()) return;
  // Emptied through its own descriptor, and its name removed only while it
  // still names this folder: a folder put at the name meanwhile stays.
  int code = remove_folder_contents(folder_fd_);
  const std::string name(kExportStagingName);
  struct stat named {};
  if (::fstatat(parent_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0) {
    if (named.st_dev == device_ && named.st_ino == inode_ &&
        ::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) != 0 && code == 0) {
      code = errno;
    }
  } else if (errno != ENOENT && code == 0) {
    // A failure to examine the name, other than its absence, counts as an error too.
    code = errno;
  }
  close();
  // Failure is only logged, not returned; undo_unfinished_export removes a leftover staging folder
  // on a later run.
  if (code != 0) {
    log_warn("{}: could not be removed ({}); the next run with this safe-export folder removes it",
             shown_path(staging_path(folder)), std::strerror(code));
  }
}

// Example: one entry with inode 42 and the name "a" gives the first line, then "42 61", then
// "end", each ending in a newline.
std::string journal_text(const std::vector<JournalEntry>& entries) {
  std::string text = fmt::format("{}\n", kFirstLine);
  for (const JournalEntry& entry : entries) {
    fmt::format_to(std::back_inserter(text), "{} {}\n", entry.new_inode, hex_of(entry.name));
  }
  fmt::format_to(std::back_inserter(text), "{}\n", kLastLine);
  return text;
}

// Every line, the last included, must end in a newline, and nothing may follow the end line; an
// empty text gives nothing because the end line was never seen.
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

Status write_export_journal(int folder_fd, const OpenStaging& staging,
                            const std::filesystem::path& folder,
                            const std::vector<JournalEntry>& entries) {
  const std::string text = journal_text(entries);
  // O_EXCL and O_NOFOLLOW make the write fail when the name already exists in the staging folder
  // or is a link, instead of reusing it.
  const int fd = ::openat(staging.folder_fd(), kStagedJournal,
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(io_error(errno, journal_path(folder)));
  int code = 0;
  // Writes until every byte is out; EINTR retries, and a write of 0 bytes ends the loop as EIO.
  for (std::size_t done = 0; done < text.size() && code == 0;) {
    const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) code = put < 0 ? errno : EIO;
    if (put > 0) done += static_cast<std::size_t>(put);
  }
  // An error from close counts only when writing went well, and EINTR from close is not taken as a
  // failure.
  if (::close(fd) != 0 && code == 0 && errno != EINTR) code = errno;
  // The rename is what makes the journal appear in the folder, already complete.
  if (code == 0 && ::renameat(staging.folder_fd(), kStagedJournal, folder_fd,
                              std::string(kExportJournalName).c_str()) != 0) {
    code = errno;
  }
  if (code != 0) {
    ::unlinkat(staging.folder_fd(), kStagedJournal, 0);
    return fail(io_error(code, journal_path(folder)));
  }
  return {};
}

// With no journal, nothing is undone; only a leftover staging folder is removed.
Status undo_unfinished_export(int folder_fd, const std::filesystem::path& folder) {
  struct stat folder_info {};
  // The folder's device is the one the journal and the staging entries must share.
  if (::fstat(folder_fd, &folder_info) != 0) return fail(io_error(errno, folder));
  const dev_t device = folder_info.st_dev;
  const std::string journal_name(kExportJournalName);

  // Everything is checked, and the journal read, before anything is changed.
  CORVANE_ASSIGN_OR_RETURN(const int journal_fd,
                           open_checked(folder_fd, journal_name.c_str(), folder, journal_name,
                                        EntryKind::kFile, device));
  struct stat journal {};
  // Starts as no text, which is what stays when there is no journal.
  Result<std::optional<std::string>> text = std::optional<std::string>();
  if (journal_fd >= 0) {
    if (::fstat(journal_fd, &journal) == 0) {
      text = read_journal(journal_fd, journal, journal_path(folder));
    } else {
      text = fail(io_error(errno, journal_path(folder)));
    }
    ::close(journal_fd);
    if (!text) return fail(std::move(text.error()));
  }
  // The staging folder is opened and checked even without a journal, so a refused leftover stops
  // the run before anything is changed.
  CORVANE_ASSIGN_OR_RETURN(OpenStaging staging, StagingOpener::open(folder_fd, folder, device));
  if (journal_fd >= 0) {
    // A journal that is too large, cut short or malformed is treated alike: nothing is undone, and
    // the user is told to move the journal and the staging folder out.
    const auto entries = *text ? parse_journal(**text) : std::nullopt;
    if (!entries) return fail(no_journal_error(folder, "is no journal of this program's"));
    // A run writes its journal in the staging folder, whose old files it names.
    if (!staging.is_open() || staging.new_fd() < 0 || staging.old_fd() < 0) {
      return fail(no_journal_error(folder, "has no staging folder with its two parts beside it"));
    }
    // The last entry is undone first. The first failure stops the walk and leaves the journal in
    // place; a later run finds a name already restored without an old copy and holding another
    // inode, so it leaves that name alone.
    for (const JournalEntry& entry : *entries | std::views::reverse) {
      CORVANE_TRY(undo_entry(folder_fd, staging, journal, entry, folder));
    }
    // The journal goes only after every entry is undone; a journal already gone counts as removed.
    if (::unlinkat(folder_fd, journal_name.c_str(), 0) != 0 && errno != ENOENT) {
      return fail(io_error(errno, journal_path(folder)));
    }
    log_warn("{}: an unfinished export was undone; the folder holds the export it held before",
             shown_path(folder));
  }
  // Reached with or without a journal, so a staging folder left by a run that stopped before
  // writing its journal is cleared too.
  staging.remove(folder_fd, folder);
  return {};
}

}  // namespace corvane
