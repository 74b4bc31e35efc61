#pragma once
// The input stages' test files (tests/data_sources/data/, written by
// tools/arrow-fixtures/write-input-stage-fixtures.js) and input folders built
// from them.

#include <filesystem>
#include <string>
#include <string_view>

#include "config/run_config.h"
#include "config/tariff_profile.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace corvane::testing {

inline std::filesystem::path input_fixture(std::string_view name) {
  return source_file("tests/data_sources/data", name);
}

// An input folder of its own; files are added under the names the stages look for.
class InputFolder {
 public:
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path file(const std::string& name) const { return dir_.path() / name; }

  // Copies a test file in as `name` (e.g. "lmdb_usage.arrow").
  std::filesystem::path add(const std::string& name, std::string_view fixture) const {
    std::filesystem::copy_file(input_fixture(fixture), file(name),
                               std::filesystem::copy_options::overwrite_existing);
    return file(name);
  }
  std::filesystem::path write(const std::string& name, const std::string& content) const {
    return dir_.write_file(name, content);
  }

  // two_batches.arrow with the only id of its second batch made invalid UTF-8:
  // the file opens, its first batch reads, its second does not.
  std::filesystem::path add_damaged_second_batch(const std::string& name) const {
    std::string bytes = file_bytes(input_fixture("two_batches.arrow"));
    const std::string_view marker = "second-batch-marker";
    damage_text(bytes, marker, marker.size());
    return write(name, bytes);
  }

  // The default run configuration, reading this folder.
  RunConfig config() const {
    RunConfig config = RunConfig::defaults();
    config.folders = FolderSettings::for_input(path());
    return config;
  }

 private:
  TempDir dir_;
};

}  // namespace corvane::testing
