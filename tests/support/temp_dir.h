#pragma once
// A fresh folder under the system's temporary folder, removed with its content.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace corvane::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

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
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace corvane::testing
