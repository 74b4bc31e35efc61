#include "disclosure_control/apply_disclosure_controls.h"

#include <cerrno>
#include <system_error>

#include "common/atomic_file.h"
#include "common/folder_lock.h"
#include "common/logging.h"
#include "disclosure_control/csv_text_table.h"
#include "disclosure_control/disclosure_report.h"
#include "disclosure_control/export_folders.h"
#include "disclosure_control/identifier_column.h"
#include "disclosure_control/masking_plan.h"
#include "disclosure_control/output_tables.h"
#include "disclosure_control/write_safe_copy.h"

namespace corvane {
namespace {

Status create_safe_export_dir(const std::filesystem::path& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    return fail(
        PipelineError::io(IoError::from_errno(error.value() != 0 ? error.value() : EIO, dir)));
  }
  return {};
}

// Blocks the table or writes its safe copy; the whole file is read before
// anything is decided, so a malformed table fails even when it would be blocked.
Result<DisclosureCheckRow> check_table(const std::filesystem::path& path, const RunConfig& config) {
  DisclosureCheckRow row;
  row.file = file_name_or_unknown(path);
  CORVANE_ASSIGN_OR_RETURN(const CsvTextTable table, read_csv_text_table(path));

  if (auto reason = blocked_reason(table.header())) {
    row.status = "blocked_individual_level";
    row.blocked_reason = std::move(reason);
    return row;
  }
  const std::filesystem::path copy = config.safe_export_dir / row.file;
  CORVANE_ASSIGN_OR_RETURN(row.masked_cells, write_safe_copy(table, MaskingPlan(table.header()),
                                                             config.disclosure_min_cell, copy));
  row.status = row.masked_cells == 0 ? "exported" : "exported_masked";
  row.output_file = file_name_or_unknown(copy);
  return row;
}

}  // namespace

Result<std::vector<DisclosureCheckRow>> apply_disclosure_controls(const RunConfig& config) {
  if (!config.apply_disclosure) {
    log_info("disclosure stage skipped");
    return std::vector<DisclosureCheckRow>{};
  }
  CORVANE_TRY(check_export_folders(config.output_dir, config.safe_export_dir));
  CORVANE_TRY(create_safe_export_dir(config.safe_export_dir));
  // Held while the stage writes there: another run's copies must not mix with ours.
  CORVANE_ASSIGN_OR_RETURN(const FolderLock export_lock,
                           FolderLock::acquire(config.safe_export_dir, "safe-export folder"));
  remove_stale_temporaries(config.safe_export_dir);
  CORVANE_ASSIGN_OR_RETURN(const auto tables, list_output_tables(config.output_dir));

  std::vector<DisclosureCheckRow> rows;
  rows.reserve(tables.size());
  for (const std::filesystem::path& path : tables) {
    CORVANE_ASSIGN_OR_RETURN(DisclosureCheckRow row, check_table(path, config));
    rows.push_back(std::move(row));
  }
  return finish_disclosure_report(std::move(rows), config.output_dir, config.safe_export_dir);
}

}  // namespace corvane
