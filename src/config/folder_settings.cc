/*
 * Fills a run's folder settings from the input folder and whichever other folders were given.
 */
#include "config/folder_settings.h"

namespace corvane {

FolderSettings FolderSettings::for_input(std::filesystem::path input_dir,
                                         std::optional<std::filesystem::path> output_dir,
                                         std::optional<std::filesystem::path> safe_export_dir) {
  FolderSettings folders;
  folders.input_dir = std::move(input_dir);
  folders.output_dir =
      output_dir ? std::move(*output_dir) : folders.input_dir / "descriptive_native";
  // Uses the output folder just resolved, so a given output folder also moves the default
  // safe-export folder: output /out gives /out/safe_download.
  folders.safe_export_dir =
      safe_export_dir ? std::move(*safe_export_dir) : folders.output_dir / "safe_download";
  return folders;
}

}  // namespace corvane
