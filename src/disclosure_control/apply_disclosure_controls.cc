#include "disclosure_control/apply_disclosure_controls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/claim_folder.h"
#include "common/logging.h"
#include "disclosure_control/disclosure_report.h"
#include "disclosure_control/export_folders.h"
#include "disclosure_control/identifier_column.h"
#include "disclosure_control/output_tables.h"
#include "disclosure_control/staged_export.h"
#include "disclosure_control/write_safe_copy.h"
#include "tables/read_csv_table.h"

namespace corvane {
namespace {

constexpr std::size_t kReadBlockSize = 8192;

// Blocks the table or stages its safe copy. The table is read to its end either
// way, so a malformed table fails the stage even when it would be blocked.
Result<DisclosureCheckRow> check_table(const OpenFolder& output_dir, const ListedTable& table,
                                       std::uint64_t min_cell, StagedExport& staged) {
  DisclosureCheckRow row;
  row.file = shown_file_name(table.path);
  CORVANE_ASSIGN_OR_RETURN(OpenedTable opened,
                           open_listed_table(output_dir, table, kReadBlockSize));
  if (!opened.reader) {
    row.status = "blocked_unsafe_file";
    row.blocked_reason = std::move(opened.refusal);
    return row;
  }
  platform::CsvReader& reader = *opened.reader;
  CORVANE_ASSIGN_OR_RETURN(const std::vector<std::string> header, read_table_header(reader));

  if (auto reason = blocked_reason(header)) {
    CORVANE_TRY(read_remaining_records(reader));
    row.status = "blocked_individual_level";
    row.blocked_reason = std::move(reason);
    return row;
  }
  // The copy takes the table's own name, byte for byte.
  CORVANE_ASSIGN_OR_RETURN(CsvTableFile copy, staged.start(table.path.filename()));
  CORVANE_ASSIGN_OR_RETURN(row.masked_cells, write_safe_copy(reader, header, min_cell, copy));
  CORVANE_TRY(staged.add(std::move(copy)));
  row.status = row.masked_cells == 0 ? "exported" : "exported_masked";
  row.output_file = row.file;
  return row;
}

}  // namespace

Result<std::vector<DisclosureCheckRow>> apply_disclosure_controls(
    const FolderSettings& folders, const OpenFolder& output_dir,
    const DisclosureSettings& disclosure, std::optional<FolderLock>& safe_lock) {
  if (!disclosure.apply) {
    log_info("disclosure stage skipped");
    return std::vector<DisclosureCheckRow>{};
  }
  CORVANE_TRY(check_export_folders(folders.output_dir, folders.safe_export_dir));
  if (!safe_lock) {
    CORVANE_ASSIGN_OR_RETURN(FolderLock lock,
                             create_and_lock_folder(folders.safe_export_dir, "safe-export folder"));
    safe_lock.emplace(std::move(lock));
  }
  CORVANE_ASSIGN_OR_RETURN(const auto tables, list_output_tables(output_dir));

  // Dropped unfinished on any failure below, taking the new export with it.
  CORVANE_ASSIGN_OR_RETURN(StagedExport staged,
                           StagedExport::begin(folders.safe_export_dir, *safe_lock));
  std::vector<DisclosureCheckRow> rows;
  rows.reserve(tables.size());
  for (const ListedTable& table : tables) {
    // A table that fails is named in the error, whatever part of it failed.
    auto row = check_table(output_dir, table, disclosure.min_cell, staged);
    if (!row) return fail(std::move(row).error().with_path(table.path));
    rows.push_back(std::move(*row));
  }
  return finish_disclosure_report(std::move(rows), output_dir, staged);
}

Result<std::vector<DisclosureCheckRow>> apply_disclosure_controls(
    const FolderSettings& folders, const DisclosureSettings& disclosure) {
  std::optional<FolderLock> safe_lock;
  if (!disclosure.apply) {
    return apply_disclosure_controls(folders, OpenFolder{-1, folders.output_dir}, disclosure,
                                     safe_lock);
  }
  // Whether the folders may be used at all is decided before the output folder
  // is opened, as in a run, where stage 1 opens it.
  CORVANE_TRY(check_export_folders(folders.output_dir, folders.safe_export_dir));
  const int fd = ::open(folders.output_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(PipelineError::io(IoError::from_errno(errno, folders.output_dir)));
  auto rows =
      apply_disclosure_controls(folders, OpenFolder{fd, folders.output_dir}, disclosure, safe_lock);
  ::close(fd);
  return rows;
}

}  // namespace corvane
