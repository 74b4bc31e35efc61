/*
 * Stage 1 keeps the lock taken before the run while the path still names that folder, or else
 * makes and locks the folder, and then clears old temporaries from it.
 */
#include "analysis_pipeline/prepare_output_dir.h"

#include <utility>

#include "common/atomic_file.h"
#include "common/claim_folder.h"
#include "tables/table_names.h"

namespace corvane {

Result<FolderLock> prepare_output_dir(const std::filesystem::path& output_dir,
                                      std::optional<FolderLock> held) {
  if (held) {
    // A lock counts only while the path names the locked folder.
    CORVANE_ASSIGN_OR_RETURN(const bool still_there, held->is_at(output_dir));
    if (!still_there) held.reset();
  }
  if (!held) {
    CORVANE_ASSIGN_OR_RETURN(FolderLock lock, create_and_lock_folder(output_dir, "output folder"));
    held.emplace(std::move(lock));
  }
  // This goes through the lock's descriptor, so the folder cleared is the one locked even if the
  // path has moved.
  remove_stale_temporaries(OpenFolder{held->fd(), output_dir}, table_names::is_output_file);
  return std::move(*held);
}

}  // namespace corvane
