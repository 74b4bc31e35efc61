#pragma once
// The run's three folders: inputs read, tables written, masked copies.

#include <filesystem>
#include <optional>

namespace corvane {

struct FolderSettings {
  std::filesystem::path input_dir = ".";
  std::filesystem::path output_dir = std::filesystem::path(".") / "descriptive_native";
  std::filesystem::path safe_export_dir = output_dir / "safe_download";

  // The folders of a run on `input_dir`: an output folder not given is
  // "descriptive_native" inside the input folder, a safe-export folder not
  // given is "safe_download" inside the output folder.
  static FolderSettings for_input(
      std::filesystem::path input_dir,
      std::optional<std::filesystem::path> output_dir = std::nullopt,
      std::optional<std::filesystem::path> safe_export_dir = std::nullopt);

  bool operator==(const FolderSettings&) const = default;
};

}  // namespace corvane
