/*
 * Renders the analysis summary text from the run's inputs and results, then writes it in one go to
 * protocol_analysis_summary.md in the output folder, replacing any earlier file of that name.
 */
#include "disclosure_control/write_summary.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "disclosure_control/analysis_summary_text.h"

namespace corvane {
namespace {

// Creates or truncates `path` and writes all of `text`, repeating interrupted
// and partial writes.
[[nodiscard]] Status write_text_file(const std::filesystem::path& path, std::string_view text) {
  // Mode 0666 is reduced by the process umask, and O_TRUNC drops the contents of an earlier
  // summary.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(PipelineError::io(IoError::from_errno(errno)));
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    // A write interrupted by a signal before any byte moved is simply retried.
    if (written < 0 && errno == EINTR) continue;
    // A zero-byte write is treated as a failure, because looping on it would never end.
    if (written <= 0) {
      const IoError error = written < 0
                                ? IoError::from_errno(errno)
                                : IoError::other("WriteZero", "failed to write whole buffer");
      ::close(fd);
      return fail(PipelineError::io(error));
    }
    // Partial writes advance the pointer and shrink the remainder. For example, 4096 bytes of
    // 10000 leaves 5904 for the next call.
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  ::close(fd);  // a failing close is ignored, as for the tables
  return {};
}

}  // namespace

Status write_summary(const RunConfig& config, const std::vector<PersonRecord>& persons,
                     const MatchingStageOutput& matched, const ModelingOutputs& models,
                     const std::vector<DisclosureCheckRow>& disclosure_rows) {
  const std::string text = analysis_summary_text(config, persons, matched, models, disclosure_rows);
  return write_text_file(config.output_dir / "protocol_analysis_summary.md", text);
}

}  // namespace corvane
