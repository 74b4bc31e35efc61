// The safe-export folder stays the same folder, and a run changes nothing in
// it but its own copies and report: the folder keeps its inode, owner, group,
// mode, access lists and attributes, a copy gets what any file made there gets,
// and flagged and linked files and a watcher on the folder find it as they left
// it, with the new copies in it.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "e2e/creation_watch.h"
#include "e2e/example_run.h"
#include "e2e/expected_outputs.h"
#include "e2e/export_snapshot.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::ExampleRunFolder;
using testing::export_leftovers;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::ProgramOptions;
using testing::ProgramRun;
using testing::put_file;
using testing::snapshot;

constexpr uid_t kOtherUser = 65534;
constexpr gid_t kExportGroup = 1234;
constexpr std::string_view kStagingName = ".corvane-export-staging";

const std::vector<std::string> kQuick = {"--bootstrap-iter", "2"};
// Another seed: the second run's copies differ from the first run's.
const std::vector<std::string> kQuickOtherSeed = {"--bootstrap-iter", "2", "--bootstrap-seed", "7"};

std::vector<std::string> run_args(const std::string& output,
                                  const std::vector<std::string>& extra = kQuickOtherSeed) {
  std::vector<std::string> args = {"--input-dir", "in", "--output-dir", output};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

struct stat status_of(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    throw std::runtime_error(path.string() + ": " + std::strerror(errno));
  }
  return info;
}

// The flags of FS_IOC_GETFLAGS (immutable, append-only, ...), or -1.
int flags_of(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = -1;
  ::close(fd);
  return flags;
}

// What stays as it is while a file stays the same file: its inode, link count
// and flags, and for a regular file its size and the blocks it takes (so a
// sparse file stays sparse).
std::string identity(const fs::path& path) {
  const struct stat info = status_of(path);
  std::string text = fmt::format("inode {} links {}", info.st_ino, info.st_nlink);
  if (S_ISLNK(info.st_mode)) return text;
  text += fmt::format(" flags {:x}", flags_of(path));
  if (S_ISREG(info.st_mode)) {
    text += fmt::format(" size {} blocks {}", info.st_size, info.st_blocks);
  }
  return text;
}

// The identity of the folder and of everything below it.
std::map<std::string, std::string> identities(const fs::path& folder) {
  std::map<std::string, std::string> found = {{".", identity(folder)}};
  for (const std::string& entry : testing::folder_entries(folder)) {
    found[entry] = identity(folder / entry);
  }
  return found;
}

// Owner, group, permission bits and access attributes, as snapshot shows them.
std::string permissions_of(const fs::path& path) {
  const struct stat info = status_of(path);
  return fmt::format("{}:{} {:o}{}", info.st_uid, info.st_gid, info.st_mode & 07777,
                     testing::access_attributes(path));
}

// The errno of setting an attribute, 0 when it is set.
int set_attribute(const fs::path& path, const char* name, const std::string& value) {
  return ::lsetxattr(path.c_str(), name, value.data(), value.size(), 0) == 0 ? 0 : errno;
}

struct AccessEntry {
  std::uint16_t tag;
  std::uint16_t perms;
  std::uint32_t id = 0xFFFFFFFF;  // for a named user or group only
};
enum : std::uint16_t {
  kOwner = 0x01,
  kUser = 0x02,
  kOwningGroup = 0x04,
  kMask = 0x10,
  kOthers = 0x20
};

// An access list as system.posix_acl_access and system.posix_acl_default hold
// it: version 2, then tag, permissions and id of each entry, little-endian.
std::string access_list(std::initializer_list<AccessEntry> entries) {
  std::string bytes;
  const auto put = [&](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  put(2, 4);
  for (const AccessEntry& entry : entries) {
    put(entry.tag, 2);
    put(entry.perms, 2);
    put(entry.id, 4);
  }
  return bytes;
}

std::string report_of(const fs::path& folder) {
  return testing::read_whole_file(folder / "disclosure_download_check.csv");
}

struct PermissionCase {
  std::string what;
  // Sets the permissions of the safe-export folder and of the folder above it;
  // returns the errno of a setting the file system refuses.
  std::function<int(const fs::path& safe)> prepare;
  std::string copies;  // what `permissions_of` gives for every copy
};

// The copies are made in the safe-export folder, so each gets what any file
// made there gets: the group of a set-group-ID folder, the folder's default
// access list, and nothing of the folder above. The folder itself keeps its
// inode, owner, group, mode, access lists and attributes.
TEST(SafeExportFolder, CopiesTakeTheFoldersPermissionsAndTheFolderKeepsItsOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving the folder to group 1234 needs root";
  const mode_t process_umask = ::umask(0);
  ::umask(process_umask);
  const std::string root_group = std::to_string(::getegid());

  const std::vector<PermissionCase> cases = {
      {"a set-group-ID folder (2750, group 1234) below a folder whose default access list grants "
       "uid 65534 rwx",
       [](const fs::path& safe) {
         if (::chown(safe.c_str(), 0, kExportGroup) != 0 || ::chmod(safe.c_str(), 02750) != 0) {
           return errno;
         }
         return set_attribute(safe.parent_path(), "system.posix_acl_default",
                              access_list({{kOwner, 7},
                                           {kUser, 7, kOtherUser},
                                           {kOwningGroup, 5},
                                           {kMask, 7},
                                           {kOthers, 5}}));
       },
       fmt::format("0:{} {:o}", kExportGroup, 0666 & ~process_umask)},
      {"a folder whose default access list is u::rwx,g::r-x,o::---",
       [](const fs::path& safe) {
         if (::chmod(safe.c_str(), 0755) != 0) return errno;
         return set_attribute(safe, "system.posix_acl_default",
                              access_list({{kOwner, 7}, {kOwningGroup, 5}, {kOthers, 0}}));
       },
       fmt::format("0:{} 640", root_group)},
  };
  const ExampleRunFolder folder;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const PermissionCase& c = cases[i];
    SCOPED_TRACE(c.what);
    const std::string out = fmt::format("out-{}", i);
    const std::string safe_arg = fmt::format("shared-{}/safe", i);
    // An earlier export, whose copies were made before the permissions were set.
    ASSERT_EQ(
        folder.run("in", out, {"--safe-export-dir", safe_arg, "--bootstrap-iter", "2"}).exit_status,
        0);
    const fs::path safe = folder.path(safe_arg);
    const int refused = c.prepare(safe);
    if (refused == EOPNOTSUPP) GTEST_SKIP() << "this file system keeps no access lists";
    ASSERT_EQ(refused, 0) << std::strerror(refused);
    const int no_attributes = set_attribute(safe, "user.exported_by", "team-a");
    if (no_attributes == EOPNOTSUPP) GTEST_SKIP() << "this file system keeps no user attributes";
    ASSERT_EQ(no_attributes, 0) << std::strerror(no_attributes);
    const std::string safe_before = snapshot(safe).at(".");
    const std::string above_before = snapshot(safe.parent_path()).at(".");
    const ino_t inode = status_of(safe).st_ino;

    const ProgramRun run = testing::run_program(
        run_args(out, {"--safe-export-dir", safe_arg, "--bootstrap-iter", "2"}),
        ProgramOptions{folder.path(""), {{"NO_COLOR", "1"}}});
    ASSERT_EQ(run.exit_status, 0) << run.err;

    // The same folder, with no access of the folder above taken over.
    EXPECT_EQ(status_of(safe).st_ino, inode);
    EXPECT_EQ(snapshot(safe).at("."), safe_before);
    EXPECT_EQ(snapshot(safe.parent_path()).at("."), above_before);
    // What a file made in the folder gets, which every copy must have got too.
    const fs::path probe = safe / "probe";
    const int probe_fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(probe_fd, 0) << std::strerror(errno);
    ::close(probe_fd);
    EXPECT_EQ(permissions_of(probe), c.copies);
    fs::remove(probe);
    std::map<std::string, std::vector<std::string>> copies_by_permissions;
    for (const auto& entry : fs::directory_iterator(safe)) {
      copies_by_permissions[permissions_of(entry.path())].push_back(
          entry.path().filename().string());
    }
    ASSERT_EQ(copies_by_permissions.size(), 1u) << ::testing::PrintToString(copies_by_permissions);
    EXPECT_EQ(copies_by_permissions.begin()->first, c.copies);
    EXPECT_GT(copies_by_permissions.begin()->second.size(), 20u);
    EXPECT_EQ(report_of(safe), report_of(folder.path(out)));
    EXPECT_THAT(export_leftovers(safe), IsEmpty());
  }
}

// Sets flags with FS_IOC_SETFLAGS and clears them at the end, so that the
// working folder can be removed.
class FlagsSet {
 public:
  FlagsSet() = default;
  FlagsSet(const FlagsSet&) = delete;
  FlagsSet& operator=(const FlagsSet&) = delete;
  ~FlagsSet() {
    for (auto at = set_.rbegin(); at != set_.rend(); ++at) change(at->first, 0, at->second);
  }

  // The errno of setting them, 0 when they are set.
  int add(const fs::path& path, int flags) {
    const int code = change(path, flags, 0);
    if (code == 0) set_.emplace_back(path, flags);
    return code;
  }

 private:
  static int change(const fs::path& path, int add, int remove) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    int flags = 0;
    int code = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
      code = errno;
    } else {
      flags = (flags | add) & ~remove;
      if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) code = errno;
    }
    ::close(fd);
    return code;
  }

  std::vector<std::pair<fs::path, int>> set_;
};

struct FlaggedEntry {
  std::string name;
  int flags;
};

// Files in the folder that cannot be hard-linked (immutable, append-only) are
// not the run's: each stays the same file, with its bytes, owner, access list,
// attributes and flags, its link to a file outside the folder, and, sparse, no
// more blocks than it took.
TEST(SafeExportFolder, ImmutableAndAppendOnlyFilesStayTheSameFiles) {
  if (::geteuid() != 0) GTEST_SKIP() << "the flags, and a file of another owner, need root";
  const ExampleRunFolder folder;
  ASSERT_EQ(folder.run("in", "out", kQuick).exit_status, 0);
  const fs::path safe = folder.path("out/safe_download");
  // Another owner's file, readable by a named user only, marked by its exporter.
  put_file(safe / "sealed.txt", "sealed by the archive\n");
  ASSERT_EQ(::chown((safe / "sealed.txt").c_str(), 4242, 4242), 0) << std::strerror(errno);
  for (const auto& [name, value] :
       {std::pair{"user.exported_by", std::string("team-a")},
        {"system.posix_acl_access",
         access_list(
             {{kOwner, 6}, {kUser, 4, 4243}, {kOwningGroup, 0}, {kMask, 4}, {kOthers, 0}})}}) {
    const int code = set_attribute(safe / "sealed.txt", name, value);
    if (code == EOPNOTSUPP) GTEST_SKIP() << "this file system keeps no " << name;
    ASSERT_EQ(code, 0) << name << ": " << std::strerror(code);
  }
  // A log kept with a link outside the export.
  put_file(folder.path("audit.log"), "2024-01-02 export reviewed\n");
  fs::create_hard_link(folder.path("audit.log"), safe / "audit.log");
  // A sealed disk image, 8 MiB long, with one block written.
  {
    std::ofstream image(safe / "disk.img", std::ios::binary);
    image.seekp(8 << 20);
    image << "end\n";
  }
  if (status_of(safe / "disk.img").st_blocks * 512 >= (1 << 20)) {
    GTEST_SKIP() << "this file system keeps no sparse files";
  }
  put_file(safe / "sealed-folder/inner.txt", "inside a sealed folder\n");

  const std::vector<FlaggedEntry> flagged = {
      {"sealed.txt", FS_IMMUTABLE_FL},
      {"audit.log", FS_APPEND_FL},
      {"disk.img", FS_IMMUTABLE_FL},
      {"sealed-folder", FS_IMMUTABLE_FL},
  };
  FlagsSet flags;
  for (const FlaggedEntry& entry : flagged) {
    const int code = flags.add(safe / entry.name, entry.flags);
    if (code == EPERM) {
      GTEST_SKIP() << "setting the immutable and append-only flags is not allowed here";
    }
    if (code == ENOTTY || code == EOPNOTSUPP || code == EINVAL) {
      GTEST_SKIP() << "this file system has no immutable or append-only flags";
    }
    ASSERT_EQ(code, 0) << entry.name << ": " << std::strerror(code);
  }
  const auto before = snapshot(safe);
  const auto identities_before = identities(safe);

  const ProgramRun run =
      testing::run_program(run_args("out"), ProgramOptions{folder.path(""), {{"NO_COLOR", "1"}}});
  ASSERT_EQ(run.exit_status, 0) << run.err;

  const auto after = snapshot(safe);
  const auto identities_after = identities(safe);
  EXPECT_NE(after, before);  // the copies are new
  for (const char* kept :
       {".", "sealed.txt", "audit.log", "disk.img", "sealed-folder", "sealed-folder/inner.txt"}) {
    SCOPED_TRACE(kept);
    ASSERT_TRUE(after.contains(kept));
    EXPECT_EQ(after.at(kept), before.at(kept));
    EXPECT_EQ(identities_after.at(kept), identities_before.at(kept));
  }
  for (const FlaggedEntry& entry : flagged) {
    EXPECT_NE(flags_of(safe / entry.name) & entry.flags, 0) << entry.name;
  }
  EXPECT_EQ(status_of(folder.path("audit.log")).st_ino, status_of(safe / "audit.log").st_ino);
  EXPECT_EQ(report_of(safe), report_of(folder.path("out")));
  EXPECT_THAT(export_leftovers(safe), IsEmpty());
}

// A watcher on the folder and a process inside it (an open handle, as a
// shell's working folder is) keep the folder: the watcher sees it neither
// moved nor deleted and sees every copy arrive, and the handle finds the new
// copies in it.
TEST(SafeExportFolder, AWatcherAndAProcessInsideKeepTheFolderAndSeeEveryCopy) {
  const ExampleRunFolder folder;
  ASSERT_EQ(folder.run("in", "out", kQuick).exit_status, 0);
  // A table exported for the first time: a copy that replaces nothing.
  put_file(folder.path("out/first_time.csv"), "group,persons\na,2\n");
  const fs::path safe = folder.path("out/safe_download");
  const auto before = snapshot(safe);
  const ino_t inode = status_of(safe).st_ino;
  const int inside = ::open(safe.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(inside, 0);
  const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watcher, 0);
  ASSERT_GE(::inotify_add_watch(watcher, safe.c_str(), IN_ALL_EVENTS), 0);

  const ProgramRun run =
      testing::run_program(run_args("out"), ProgramOptions{folder.path(""), {{"NO_COLOR", "1"}}});

  std::map<std::string, std::uint32_t> events;  // by name; "" for the folder itself
  alignas(inotify_event) char buffer[65536];
  for (;;) {
    const ssize_t length = ::read(watcher, buffer, sizeof buffer);
    if (length <= 0) break;
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      events[event->len > 0 ? std::string(event->name) : std::string()] |= event->mask;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(watcher);
  ASSERT_EQ(run.exit_status, 0) << run.err;

  EXPECT_EQ(events[""] & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT | IN_Q_OVERFLOW),
            0u)
      << std::hex << events[""];
  int copies = 0;
  for (const auto& entry : fs::directory_iterator(safe)) {
    const std::string name = entry.path().filename().string();
    ++copies;
    EXPECT_NE(events[name] & (IN_MOVED_TO | IN_CREATE), 0u) << name;
  }
  EXPECT_GT(copies, 20);
  EXPECT_EQ(status_of(safe).st_ino, inode);
  EXPECT_EQ(snapshot(safe).at("."), before.at("."));
  EXPECT_THAT(export_leftovers(safe), IsEmpty());

  struct stat held {};
  ASSERT_EQ(::fstat(inside, &held), 0);
  EXPECT_EQ(held.st_ino, inode);
  EXPECT_GT(held.st_nlink, 0u);
  const auto read_inside = [&](const char* name) {
    const int fd = ::openat(inside, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string("cannot open: ") + std::strerror(errno);
    std::string bytes;
    char chunk[4096];
    for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;) {
      bytes.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
  };
  EXPECT_EQ(read_inside("disclosure_download_check.csv"), report_of(folder.path("out")));
  EXPECT_EQ(read_inside("first_time.csv"), "group,persons\na,<5\n");
  ::close(inside);
}

}  // namespace
}  // namespace corvane
