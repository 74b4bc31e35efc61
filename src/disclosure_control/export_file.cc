#include "disclosure_control/export_file.h"

#include <cerrno>
#include <system_error>

namespace corvane {

Status replace_link(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) return {};
  if (std::filesystem::remove(path, error); error) {
    const int code = error.value() != 0 ? error.value() : EIO;
    return fail(PipelineError::csv(CsvError::from_io(IoError::from_errno(code))));
  }
  return {};
}

Status write_export_file(const std::filesystem::path& path,
                         const std::function<Status(CsvTableFile&)>& fill) {
  CORVANE_TRY(replace_link(path));
  auto file = CsvTableFile::create(path);
  if (!file) return fail(std::move(file.error()));
  CORVANE_TRY(fill(*file));
  return file->finish();
}

}  // namespace corvane
