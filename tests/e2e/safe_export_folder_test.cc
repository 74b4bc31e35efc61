// The safe-export folder stays the same folder, and a run changes nothing in
// it but its own copies and report: the folder keeps its inode, owner, group,
// mode, access lists and attributes, a copy gets what any file made there gets,
// and mounts in it, flagged and linked files, files other processes write there
// meanwhile, another run's folder in it, a watcher on it and a bind mount of it
// find it as they left it, with the new copies in it; a run by another user
// leaves nothing in or beside it.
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

// The regular files directly in `folder`, each with its inode.
std::string files_with_inodes(const fs::path& folder) {
  std::map<std::string, ino_t> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file() && !entry.is_symlink()) {
      files[entry.path().filename().string()] = status_of(entry.path()).st_ino;
    }
  }
  std::string text;
  for (const auto& [name, inode] : files) text += fmt::format("{} {}\n", name, inode);
  return text;
}

// What a child process saw, by name, sent back to the test.
using Seen = std::map<std::string, std::string>;

std::string encode(const Seen& seen) {
  std::string bytes;
  for (const auto& [name, value] : seen) {
    bytes += fmt::format("{}\n{}{}\n{}", name.size(), name, value.size(), value);
  }
  return bytes;
}

Seen decode(const std::string& bytes) {
  Seen seen;
  std::istringstream in(bytes);
  const auto read_part = [&] {
    std::size_t size = 0;
    in >> size;
    in.get();
    std::string part(size, '\0');
    in.read(part.data(), static_cast<std::streamsize>(size));
    return part;
  };
  while (in.peek() != std::char_traits<char>::eof()) {
    std::string name = read_part();
    seen[name] = read_part();
  }
  return seen;
}

// Adds each entry of a snapshot under "`name`/entry".
void add_snapshot(Seen& seen, const std::string& name,
                  const std::map<std::string, std::string>& s) {
  for (const auto& [entry, value] : s) seen[name + "/" + entry] = value;
}

std::map<std::string, std::string> snapshot_in(const Seen& seen, const std::string& name) {
  std::map<std::string, std::string> found;
  for (const auto& [key, value] : seen) {
    if (key.starts_with(name + "/")) found[key.substr(name.size() + 1)] = value;
  }
  return found;
}

constexpr int kNoMountNamespace = 77;

// Runs `body` in a child process with a mount namespace of its own, where it
// may mount without touching the rest of the machine, and returns what it saw;
// none when no such namespace can be made here. The child ends with _exit, so
// nothing of the test process's is finished twice.
std::optional<Seen> in_private_mounts(const std::function<Seen()>& body) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::close(pipe_fds[0]);
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      ::_exit(kNoMountNamespace);
    }
    Seen seen;
    try {
      seen = body();
    } catch (const std::exception& error) {
      seen = {{"exception", error.what()}};
    }
    const std::string bytes = encode(seen);
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t put = ::write(pipe_fds[1], bytes.data() + done, bytes.size() - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) ::_exit(1);
      done += static_cast<std::size_t>(put);
    }
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNoMountNamespace) return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(fmt::format("the child process ended with status {}", status));
  }
  return decode(bytes);
}

// The mount points below `root` in this process's mount namespace, one a line.
std::string mount_points_below(const fs::path& root) {
  std::ifstream mountinfo("/proc/self/mountinfo");
  std::vector<std::string> found;
  for (std::string line; std::getline(mountinfo, line);) {
    std::istringstream fields(line);
    std::string field;
    for (int i = 0; i < 5; ++i) fields >> field;  // the fifth: where it is mounted
    const fs::path point(field);
    if (point.string().starts_with(root.string() + "/")) {
      found.push_back(point.lexically_relative(root).string());
    }
  }
  std::sort(found.begin(), found.end());
  std::string text;
  for (const std::string& point : found) text += point + "\n";
  return text;
}

bool bind(const fs::path& from, const fs::path& to) {
  return ::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

struct MountCase {
  std::string what;
  // Mounts a file system at `archive` that is also reached at `source`, from
  // where the test sees what is on it whatever becomes of `archive`; false
  // when it cannot be done here.
  std::function<bool(const fs::path& archive, const fs::path& source)> mount;
  int files;
};

// A file system mounted inside the safe-export folder is no file of the run's:
// after a run it is still mounted there, with every file on it as the same
// file, and nothing is left under another name. The folder bound elsewhere,
// where reviewers may look, shows the new copies, as the same files.
TEST(SafeExportFolder, MountsInTheFolderStayAndABindMountOfItShowsTheNewCopies) {
  const std::vector<MountCase> cases = {
      {"a folder bound at safe_download/archive",
       [](const fs::path& archive, const fs::path& source) { return bind(source, archive); }, 51},
      {"a tmpfs at safe_download/archive",
       [](const fs::path& archive, const fs::path& source) {
         return ::mount("corvane-test", archive.c_str(), "tmpfs", 0, "size=4m") == 0 &&
                bind(archive, source);
       },
       20},
  };
  const ExampleRunFolder folder;
  const fs::path root = folder.path("in").parent_path();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const MountCase& c = cases[i];
    SCOPED_TRACE(c.what);
    const std::string out = fmt::format("out-{}", i);
    ASSERT_EQ(folder.run("in", out, kQuick).exit_status, 0);
    const fs::path safe = folder.path(out + "/safe_download");
    const fs::path archive = safe / "archive";
    const fs::path source = folder.path(fmt::format("archive-source-{}", i));
    const fs::path view = folder.path(fmt::format("view-{}", i));
    for (const fs::path& made : {archive, source, view}) fs::create_directory(made);

    const std::optional<Seen> seen = in_private_mounts([&] {
      if (!c.mount(archive, source) || !bind(safe, view)) {
        return Seen{{"cannot mount", std::strerror(errno)}};
      }
      for (int f = 0; f < c.files; ++f) {
        put_file(archive / fmt::format("{}f{:02}.csv", f % 3 == 0 ? "2019/" : "", f),
                 fmt::format("archived,{}\n", f));
      }
      Seen found = {{"mounts before", mount_points_below(root)},
                    {"inode before", std::to_string(status_of(safe).st_ino)}};
      add_snapshot(found, "archive before", snapshot(archive));
      add_snapshot(found, "archived before", identities(archive));
      const ProgramRun run =
          testing::run_program(run_args(out), ProgramOptions{root, {{"NO_COLOR", "1"}}});
      found["run"] = fmt::format("exit {} {}", run.exit_status, run.err);
      found["mounts after"] = mount_points_below(root);
      found["inode after"] = std::to_string(status_of(safe).st_ino);
      add_snapshot(found, "archive after", snapshot(archive));
      add_snapshot(found, "archived after", identities(archive));
      add_snapshot(found, "mounted after", snapshot(source));
      found["files in the folder"] = files_with_inodes(safe);
      found["files in the view"] = files_with_inodes(view);
      found["report in the view"] = report_of(view);
      for (const std::string& left : export_leftovers(safe)) found["left"] += left + "\n";
      return found;
    });
    if (!seen) GTEST_SKIP() << "no private mount namespace can be made here";
    if (seen->contains("cannot mount")) {
      GTEST_SKIP() << c.what << " cannot be mounted here: " << seen->at("cannot mount");
    }
    ASSERT_FALSE(seen->contains("exception")) << seen->at("exception");
    EXPECT_EQ(seen->at("run"), "exit 0 ");
    EXPECT_EQ(seen->at("inode after"), seen->at("inode before"));
    EXPECT_THAT(seen->at("mounts before"), HasSubstr(out + "/safe_download/archive\n"));
    EXPECT_EQ(seen->at("mounts after"), seen->at("mounts before"));
    const auto archived = snapshot_in(*seen, "archive before");
    EXPECT_EQ(archived.size(), static_cast<std::size_t>(c.files) + 2);  // "." and "2019"
    EXPECT_EQ(snapshot_in(*seen, "archive after"), archived);
    EXPECT_EQ(snapshot_in(*seen, "archived after"), snapshot_in(*seen, "archived before"));
    EXPECT_EQ(snapshot_in(*seen, "mounted after"), archived);
    EXPECT_FALSE(seen->contains("left")) << seen->at("left");
    // The same files under the bind mount, the new report among them.
    EXPECT_THAT(seen->at("files in the folder"), HasSubstr("disclosure_download_check.csv"));
    EXPECT_EQ(seen->at("files in the view"), seen->at("files in the folder"));
    EXPECT_EQ(seen->at("report in the view"), report_of(folder.path(out)));
  }
}

std::vector<std::string> first_few(const std::vector<std::string>& all) {
  return {all.begin(), all.begin() + std::ptrdiff_t(std::min<std::size_t>(all.size(), 5))};
}

// Writes `count` small tables into `out`, one masked cell in some.
void put_small_tables(const fs::path& out, int count) {
  for (int i = 0; i < count; ++i) {
    put_file(out / fmt::format("extra_{:04}.csv", i),
             fmt::format("group,persons\na,{}\nb,{}\n", i % 9, 10 + i));
  }
}

// Another writer in the folder (a thread here; to the program, as any other
// process) that writes files while stage 12 stages and commits thousands of
// copies loses none of them: each file written anywhere in the folder, or
// renamed into it, is there afterwards with its bytes.
TEST(SafeExportFolder, FilesWrittenIntoTheFolderDuringTheStageAllStay) {
  constexpr int kTables = 3000;
  // Enough to outlast the stage; few enough to keep the disk use small.
  constexpr int kMostFiles = 30000;
  const ExampleRunFolder folder;
  put_small_tables(folder.path("out"), kTables);
  ASSERT_EQ(folder.run("in", "out", kQuick).exit_status, 0);
  const fs::path safe = folder.path("out/safe_download");
  fs::create_directory(safe / "incoming");
  const ino_t inode = status_of(safe).st_ino;

  // Stage 12 is the only stage to read the tables the run did not write.
  testing::CreationWatch stage_12(folder.path("out"), IN_OPEN);
  const auto started =
      testing::start_program(run_args("out"), ProgramOptions{folder.path(""), {{"NO_COLOR", "1"}}});
  ASSERT_TRUE(stage_12.wait_for(
      1, started.pid, [](const std::string& name) { return name.starts_with("extra_"); }));
  std::vector<std::pair<std::string, std::string>> written;  // name, bytes
  std::vector<std::string> refused;  // what the folder did not let the writer do
  int while_staging = 0;
  std::jthread writer([&](std::stop_token stop) {
    const auto put = [](const fs::path& path, const std::string& bytes) {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) return false;
      const bool whole = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
      return ::close(fd) == 0 && whole;
    };
    for (int i = 0; !stop.stop_requested() && i < kMostFiles; ++i) {
      const std::string name = fmt::format("{}w-{:05}.txt", i % 3 == 1 ? "incoming/" : "", i);
      const std::string bytes = fmt::format("written {}\n", i);
      bool done = false;
      if (i % 3 == 2) {
        // As an export service delivers: written under a hidden name, renamed in.
        const fs::path part = safe / fmt::format("incoming/.w-{:05}.part", i);
        done = put(part, bytes) && ::rename(part.c_str(), (safe / name).c_str()) == 0;
      } else {
        done = put(safe / name, bytes);
      }
      if (done) {
        written.emplace_back(name, bytes);
      } else {
        refused.push_back(name + ": " + std::strerror(errno));
      }
      std::error_code ignored;
      while_staging += fs::exists(safe / kStagingName, ignored);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  const ProgramRun run = testing::finish_program(started);
  writer.request_stop();
  writer.join();
  ASSERT_EQ(run.exit_status, 0) << run.err;

  ::testing::Test::RecordProperty("files_written", static_cast<int>(written.size()));
  ::testing::Test::RecordProperty("files_written_while_staging", while_staging);
  // Else the files came after the stage, and the test shows nothing.
  EXPECT_GT(while_staging, 0);
  std::vector<std::string> lost;
  for (const auto& [name, bytes] : written) {
    if (testing::read_whole_file(safe / name) != bytes) lost.push_back(name);
  }
  EXPECT_EQ(lost.size(), 0u) << "of " << written.size() << ", among them "
                             << ::testing::PrintToString(first_few(lost));
  EXPECT_EQ(refused.size(), 0u) << ::testing::PrintToString(first_few(refused));
  EXPECT_EQ(status_of(safe).st_ino, inode);
  EXPECT_EQ(testing::read_whole_file(safe / "extra_0002.csv"), "group,persons\na,<5\nb,12\n");
  EXPECT_EQ(report_of(safe), report_of(folder.path("out")));
  EXPECT_THAT(export_leftovers(safe), IsEmpty());
}

// Continues a stopped run at the end of the scope, whatever happened.
class Paused {
 public:
  explicit Paused(pid_t pid) : pid_(pid) { ::kill(pid_, SIGSTOP); }
  ~Paused() { resume(); }
  Paused(const Paused&) = delete;
  Paused& operator=(const Paused&) = delete;
  void resume() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
    pid_ = 0;
  }

 private:
  pid_t pid_;
};

std::map<std::string, std::string> tables_of(const fs::path& folder) {
  auto files = testing::file_tree(folder);
  std::erase_if(files, [](const auto& entry) { return !entry.first.ends_with(".csv"); });
  return files;
}

struct InnerRun {
  std::string what;
  std::string output;  // run Y's output folder, whose tables the test waits for
  std::string safe;    // run Y's safe-export folder; empty: the default
  std::string inside;  // Y's folder inside X's safe-export folder "x-safe"
};

// Run X's safe-export folder holds a folder that run Y uses. While Y holds it,
// X's stage 12 leaves it alone: the same folder with Y's files and Y's lock, so
// a third run into it is refused; Y then completes with its own tables.
TEST(SafeExportFolder, AnotherRunsFolderInsideStaysThatRunsFolder) {
  const std::vector<InnerRun> cases = {
      {"Y's output folder", "x-safe/y-out", "", "x-safe/y-out"},
      {"Y's safe-export folder", "y-out", "x-safe/y-safe", "x-safe/y-safe"},
  };
  for (const InnerRun& c : cases) {
    SCOPED_TRACE(c.what);
    const ExampleRunFolder folder;
    const std::vector<std::string> x_args =
        run_args("x-out", {"--safe-export-dir", "x-safe", "--bootstrap-iter", "2"});
    const auto y_args = [&](const std::string& prefix) {
      std::vector<std::string> extra = kQuick;
      if (!c.safe.empty()) extra.insert(extra.end(), {"--safe-export-dir", prefix + c.safe});
      return run_args(prefix + c.output, extra);
    };
    const ProgramOptions options{folder.path(""), {{"NO_COLOR", "1"}}};
    ASSERT_EQ(testing::run_program(y_args("reference/"), options).exit_status, 0);
    ASSERT_EQ(testing::run_program(x_args, options).exit_status, 0);

    fs::create_directories(folder.path(c.output));
    testing::CreationWatch watch(folder.path(c.output));
    const auto y = testing::start_program(y_args(""), options);
    // Y holds its folders before its first stage and is writing its tables.
    ASSERT_TRUE(
        watch.wait_for(1, y.pid, [](const std::string& name) { return name != "safe_download"; }));
    Paused paused(y.pid);
    const fs::path inside = folder.path(c.inside);
    const ino_t inode = status_of(inside).st_ino;
    const auto held = snapshot(inside);

    const ProgramRun x = testing::run_program(
        run_args("x-out",
                 {"--safe-export-dir", "x-safe", "--bootstrap-iter", "2", "--bootstrap-seed", "7"}),
        options);
    EXPECT_EQ(x.exit_status, 0) << x.err;
    EXPECT_EQ(report_of(folder.path("x-safe")), report_of(folder.path("x-out")));
    EXPECT_EQ(status_of(inside).st_ino, inode);
    EXPECT_EQ(snapshot(inside), held);
    EXPECT_THAT(export_leftovers(folder.path("x-safe")), IsEmpty());

    const ProgramRun third = testing::run_program(run_args(c.inside, kQuick), options);
    EXPECT_EQ(third.exit_status, 1);
    EXPECT_THAT(third.err,
                HasSubstr("the output folder " + c.inside + " is in use by another run"));

    paused.resume();
    const ProgramRun y_run = testing::finish_program(y);
    EXPECT_EQ(y_run.exit_status, 0) << y_run.err;
    for (const std::string& own : {c.output, c.safe}) {
      if (own.empty()) continue;
      EXPECT_EQ(tables_of(folder.path(own)), tables_of(folder.path("reference/" + own))) << own;
    }
  }
}

// Gives `root` and everything below it to `uid` and `gid`.
void give_tree_to(const fs::path& root, uid_t uid, gid_t gid) {
  if (::lchown(root.c_str(), uid, gid) != 0) throw std::runtime_error("lchown failed");
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (::lchown(entry.path().c_str(), uid, gid) != 0) throw std::runtime_error("lchown failed");
  }
}

// The command that runs the binary as uid and gid 65534 with no other groups;
// none when there is no setpriv.
std::optional<std::vector<std::string>> as_other_user() {
  for (const char* setpriv : {"/usr/bin/setpriv", "/bin/setpriv"}) {
    if (::access(setpriv, X_OK) == 0) {
      return std::vector<std::string>{setpriv, fmt::format("--reuid={}", kOtherUser),
                                      fmt::format("--regid={}", kOtherUser), "--clear-groups"};
    }
  }
  return std::nullopt;
}

struct FailedRun {
  std::string what;
  std::string error;  // a part of the error line
  // Makes the run fail; returns the errno of a setting the machine does not
  // allow. What it sets is undone after the run.
  std::function<int(FlagsSet& flags)> prepare;
};

// A run as another user than root, whose safe-export folder holds a read-only
// folder, root's own file and a copy of root's earlier run (which it may not
// link, so sets it aside by renaming it), leaves nothing in or beside the
// folder, whether it fails or succeeds, and adds no link to any file.
TEST(SafeExportFolder, ARunAsAnotherUserLeavesNothingBehind) {
  if (::geteuid() != 0) GTEST_SKIP() << "handing the working folder to uid 65534 needs root";
  const auto prefix = as_other_user();
  if (!prefix) GTEST_SKIP() << "setpriv is not installed";
  const ExampleRunFolder folder;
  const fs::path root = folder.path("in").parent_path();
  const ProgramOptions as_other{root, {{"NO_COLOR", "1"}}, *prefix};
  ASSERT_EQ(folder.run("in", "out", kQuick).exit_status, 0);
  const fs::path safe = folder.path("out/safe_download");
  put_file(safe / "readonly/kept.txt", "kept by the reviewer\n");
  give_tree_to(root, kOtherUser, kOtherUser);
  const ProgramRun probe = testing::run_program({"--help"}, as_other);
  if (probe.exit_status != 0) {
    GTEST_SKIP() << "the binary cannot be run as uid 65534 here: " << probe.err;
  }
  fs::permissions(safe / "readonly", fs::perms(0555));
  put_file(safe / "root-notes.txt", "root's own\n");
  fs::permissions(safe / "root-notes.txt", fs::perms(0600));
  ASSERT_EQ(::lchown((safe / "descriptive_annual_by_scd.csv").c_str(), 0, 0), 0);
  const auto before = snapshot(safe);
  const auto identities_before = identities(safe);

  const fs::path malformed = folder.path("out/zz_malformed.csv");
  const std::vector<FailedRun> failures = {
      {"a malformed table, the last one read", "Csv(",
       [&](FlagsSet&) {
         put_file(malformed, "a,b\n1,2,3\n");
         return ::lchown(malformed.c_str(), kOtherUser, kOtherUser) == 0 ? 0 : errno;
       }},
      // After root's copy, which comes earlier, has been set aside.
      {"an old copy that cannot be replaced (immutable), in the commit",
       "protocol_two_part_cumulative_models.csv",
       [&](FlagsSet& flags) {
         return flags.add(safe / "protocol_two_part_cumulative_models.csv", FS_IMMUTABLE_FL);
       }},
  };
  std::vector<std::string> not_here;
  for (const FailedRun& c : failures) {
    SCOPED_TRACE(c.what);
    std::optional<ProgramRun> ran;
    {
      FlagsSet flags;
      if (const int code = c.prepare(flags)) {
        not_here.push_back(c.what + ": " + std::strerror(code));
        continue;
      }
      ran = testing::run_program(run_args("out"), as_other);
    }
    fs::remove(malformed);
    const ProgramRun& failed = *ran;
    EXPECT_EQ(failed.exit_status, 1) << failed.err;
    EXPECT_THAT(failed.err, HasSubstr(c.error));
    EXPECT_THAT(failed.out, HasSubstr("[12/14] apply disclosure controls failed"));
    EXPECT_EQ(snapshot(safe), before);
    EXPECT_EQ(identities(safe), identities_before);
    EXPECT_THAT(export_leftovers(safe), IsEmpty());
  }

  const ProgramRun run = testing::run_program(run_args("out"), as_other);
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_THAT(export_leftovers(safe), IsEmpty());
  const auto after = snapshot(safe);
  const auto identities_after = identities(safe);
  for (const char* kept : {".", "readonly", "readonly/kept.txt", "root-notes.txt"}) {
    SCOPED_TRACE(kept);
    ASSERT_TRUE(after.contains(kept));
    EXPECT_EQ(after.at(kept), before.at(kept));
    EXPECT_EQ(identities_after.at(kept), identities_before.at(kept));
  }
  EXPECT_EQ(status_of(safe / "readonly/kept.txt").st_nlink, 1u);
  // Root's old copy gave way to the run's own.
  EXPECT_EQ(status_of(safe / "descriptive_annual_by_scd.csv").st_uid, kOtherUser);
  EXPECT_EQ(report_of(safe), report_of(folder.path("out")));
  if (!not_here.empty()) {
    GTEST_SKIP() << "not allowed here: " << ::testing::PrintToString(not_here);
  }
}

}  // namespace
}  // namespace corvane
