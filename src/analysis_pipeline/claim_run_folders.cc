#include "analysis_pipeline/claim_run_folders.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "common/claim_folder.h"
#include "disclosure_control/export_folders.h"
#include "disclosure_control/export_journal.h"

namespace corvane {
namespace {

constexpr std::string_view kOutputRole = "output folder";
constexpr std::string_view kSafeRole = "safe-export folder";

bool is_busy(const PipelineError& error) {
  return error.kind() == PipelineError::Kind::Io && error.as_io()->kind == "ResourceBusy";
}

std::filesystem::path resolved(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return path;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
  return (error ? absolute : canonical).lexically_normal();
}

// Whether `inner` lies below `outer`, by their resolved paths.
bool lies_below(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  const std::filesystem::path relative = resolved(inner).lexically_relative(resolved(outer));
  return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

bool is_folder(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_directory(path, ignored);
}

Status undo_unfinished_export_in(const std::optional<FolderClaim>& claim,
                                 const std::filesystem::path& folder) {
  if (!claim) return {};
  return undo_unfinished_export(claim->lock.fd(), folder);
}

}  // namespace

Result<RunFolderLocks> claim_run_folders(const FolderSettings& folders,
                                         const DisclosureSettings& disclosure) {
  std::optional<FolderClaim> output;
  std::optional<FolderClaim> safe;
  // The output folder: a failure other than another run's lock is stage 1's to say.
  const auto claim_output = [&]() -> Status {
    auto claim = claim_folder(folders.output_dir, kOutputRole);
    if (claim) {
      output.emplace(std::move(*claim));
    } else if (is_busy(claim.error())) {
      return fail(std::move(claim.error()));
    }
    return {};
  };
  // A safe folder below an output folder that cannot be made cannot be made
  // either: stage 1 names the output folder, which is what the user must change.
  const auto claim_safe = [&]() -> Status {
    auto claim = claim_folder(folders.safe_export_dir, kSafeRole);
    if (claim) {
      safe.emplace(std::move(*claim));
    } else if (is_busy(claim.error()) || !lies_below(folders.safe_export_dir, folders.output_dir) ||
               is_folder(folders.output_dir)) {
      return fail(std::move(claim.error()));
    }
    return {};
  };

  Status claimed;
  if (!disclosure.apply) {
    claimed = claim_output();
  } else {
    // Said plainly before the folders are compared, which would stop at the link.
    CORVANE_TRY(check_no_broken_link(folders.output_dir, kOutputRole));
    CORVANE_TRY(check_no_broken_link(folders.safe_export_dir, kSafeRole));
    CORVANE_TRY(check_export_folders(folders.output_dir, folders.safe_export_dir));
    if (resolved(folders.safe_export_dir) < resolved(folders.output_dir)) {
      claimed = claim_safe();
      if (claimed) claimed = claim_output();
    } else {
      claimed = claim_output();
      if (claimed) claimed = claim_safe();
    }
  }
  if (claimed) claimed = undo_unfinished_export_in(output, folders.output_dir);
  if (claimed) claimed = undo_unfinished_export_in(safe, folders.safe_export_dir);
  if (!claimed) {
    // A refused run leaves nothing behind: the folders it made go again.
    if (safe) give_up_claim(std::move(*safe));
    if (output) give_up_claim(std::move(*output));
    return fail(std::move(claimed.error()));
  }
  RunFolderLocks locks;
  if (output) locks.output.emplace(std::move(output->lock));
  if (safe) {
    locks.safe_export.emplace(std::move(safe->lock));
    locks.safe_export_made = std::move(safe->made);
  }
  return locks;
}

}  // namespace corvane
