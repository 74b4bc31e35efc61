#pragma once
// A fresh folder under the system's temporary folder, removed with its content
// at the end of the test, with files written into it and tables read back, and
// held open for the writers that write into an open folder.

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/open_folder.h"
#include "support/file_bytes.h"
#include "support/held_folder.h"

namespace corvane::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    held_.emplace(path_);
  }
  ~TempDir() {
    held_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The folder, held open since it was made.
  const OpenFolder& folder() const { return held_->folder(); }

  // Copies the committed example input folder to `relative` below the folder.
  std::filesystem::path copy_example_input(const std::string& relative) const {
    const std::filesystem::path target = path_ / relative;
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy(std::filesystem::path(CORVANE_SOURCE_DIR) / "examples" / "input", target,
                          std::filesystem::copy_options::recursive);
    return target;
  }

  // Creates (or truncates) a file below the folder, with its parents.
  std::filesystem::path write_file(const std::string& relative,
                                   const std::string& content = "") const {
    const std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    write_bytes(file, content);
    return file;
  }

  bool has_table(std::string_view name) const {
    return std::filesystem::exists(path_ / (std::string(name) + ".csv"));
  }
  // The bytes of "{name}.csv".
  std::string table(std::string_view name) const {
    return file_bytes(path_ / (std::string(name) + ".csv"));
  }

 private:
  std::filesystem::path path_;
  std::optional<HeldFolder> held_;
};

}  // namespace corvane::testing
