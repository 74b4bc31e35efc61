#pragma once
// What the end-to-end tests of the safe-export folder compare: the folder
// itself (inode, owner, group, mode, access lists, user attributes) and every
// entry below it, and what a run may have left in it or beside it.

#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e/program_runner.h"
#include "support/file_bytes.h"

namespace corvane::testing {

// The attributes that decide who may use a file or folder, as stored.
inline std::string access_attributes(const std::filesystem::path& path) {
  std::string shown;
  for (const char* name :
       {"system.posix_acl_access", "system.posix_acl_default", "user.exported_by"}) {
    std::string value(1024, '\0');
    const ssize_t size = ::lgetxattr(path.c_str(), name, value.data(), value.size());
    if (size >= 0) shown += fmt::format(" {}={}", name, value.substr(0, std::size_t(size)));
  }
  return shown;
}

// Every entry below `folder` with its kind, owner, group, permission bits,
// access attributes and bytes or link target, the folder's own attributes
// first: two equal snapshots hold the same (whether it is the same folder, its
// inode tells).
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& folder) {
  std::map<std::string, std::string> entries;
  struct stat own {};
  ::stat(folder.c_str(), &own);
  entries["."] = fmt::format("folder {}:{} {:o}{}", own.st_uid, own.st_gid, own.st_mode & 07777,
                             access_attributes(folder));
  for (const std::string& entry : folder_entries(folder)) {
    const std::filesystem::path path = folder / entry;
    struct stat info {};
    ::lstat(path.c_str(), &info);
    const std::string mode = fmt::format(" {}:{} {:o}{} ", info.st_uid, info.st_gid,
                                         info.st_mode & 07777, access_attributes(path));
    if (S_ISLNK(info.st_mode)) {
      entries[entry] = "link " + std::filesystem::read_symlink(path).string();
    } else if (S_ISDIR(info.st_mode)) {
      entries[entry] = "folder" + mode;
    } else {
      entries[entry] = "file" + mode + read_whole_file(path);
    }
  }
  return entries;
}

inline void put_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  write_bytes(path, bytes);
}

// What a run keeps only while it works: the staging folder and the journal in
// the safe-export folder, and the folders beside it of earlier versions.
inline std::vector<std::string> export_leftovers(const std::filesystem::path& safe) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(safe)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".corvane-export-") || name.find(".tmp-") != std::string::npos) {
      found.push_back(name);
    }
  }
  for (const auto& entry : std::filesystem::directory_iterator(safe.parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name.find(".export-") != std::string::npos) found.push_back("../" + name);
  }
  return found;
}

// ASAN_OPTIONS that let a preloaded library come before the sanitizer's.
inline std::string asan_options_for_preload() {
  const char* current = std::getenv("ASAN_OPTIONS");
  std::string options = current != nullptr ? current : "";
  if (!options.empty()) options += ":";
  return options + "verify_asan_link_order=0";
}

// The environment of a run with the test seams of fail_calls_preload.cc, and
// `settings` for them.
inline std::map<std::string, std::optional<std::string>> with_preload(
    const std::map<std::string, std::string>& settings) {
  std::map<std::string, std::optional<std::string>> env = {
      {"LD_PRELOAD", CORVANE_FAIL_CALLS_PRELOAD}, {"ASAN_OPTIONS", asan_options_for_preload()}};
  for (const auto& [name, value] : settings) env[name] = value;
  return env;
}

}  // namespace corvane::testing
