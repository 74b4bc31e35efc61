/*
 * Creates the file, lets fill write to it, then finishes it; an error from creating or filling
 * returns before the finish.
 */
#include "disclosure_control/export_file.h"

namespace corvane {

Status write_export_file(const std::filesystem::path& path,
                         const std::function<Status(CsvTableFile&)>& fill) {
  auto file = CsvTableFile::create(path);
  if (!file) return fail(std::move(file.error()));
  CORVANE_TRY(fill(*file));
  return file->finish();
}

}  // namespace corvane
