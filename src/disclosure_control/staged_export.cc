#include "disclosure_control/staged_export.h"

#include <utility>

namespace corvane {

Result<CsvTableFile> StagedExport::start(const std::filesystem::path& path) {
  // Its temporary has the same name as the new one's; it must go before that is made.
  files_.remove_if([&](const AtomicFile& file) { return file.final_path() == path; });
  return CsvTableFile::create(path);
}

Status StagedExport::add(CsvTableFile file) {
  CORVANE_ASSIGN_OR_RETURN(AtomicFile closed, file.finish_unrenamed());
  files_.push_back(std::move(closed));
  return {};
}

Status StagedExport::commit() {
  while (!files_.empty()) {
    if (auto error = files_.front().commit()) {
      files_.clear();
      return fail(PipelineError::io(std::move(*error)));
    }
    files_.pop_front();
  }
  return {};
}

}  // namespace corvane
