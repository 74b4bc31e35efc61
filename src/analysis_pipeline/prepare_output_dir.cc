#include "analysis_pipeline/prepare_output_dir.h"

#include <cerrno>
#include <system_error>

#include "common/atomic_file.h"

namespace corvane {

Result<FolderLock> prepare_output_dir(const std::filesystem::path& output_dir) {
  std::error_code error;
  std::filesystem::create_directories(output_dir, error);
  if (error) {
    // The filesystem library reports POSIX errors with their errno values.
    const int code = error.value() != 0 ? error.value() : EIO;
    return fail(PipelineError::io(IoError::from_errno(code, output_dir)));
  }
  CORVANE_ASSIGN_OR_RETURN(FolderLock lock, FolderLock::acquire(output_dir, "output folder"));
  remove_stale_temporaries(output_dir);
  return lock;
}

}  // namespace corvane
