#include "disclosure_control/disclosure_report.h"

#include <algorithm>
#include <string>

#include "common/logging.h"
#include "common/number_text.h"
#include "tables/table_names.h"
#include "tables/write_csv_table.h"

namespace corvane {

Status write_disclosure_check_csv(const std::vector<DisclosureCheckRow>& rows,
                                  const std::filesystem::path& folder) {
  return write_csv_table(folder, table_names::kDisclosureReport, rows);
}

Result<std::vector<DisclosureCheckRow>> finish_disclosure_report(
    std::vector<DisclosureCheckRow> rows, const std::filesystem::path& output_dir,
    const std::filesystem::path& safe_export_dir, StagedExport& staged) {
  // std::string compares like memcmp: byte by byte, a prefix first.
  std::ranges::stable_sort(rows, {}, &DisclosureCheckRow::file);
  CORVANE_TRY(write_disclosure_check_csv(rows, output_dir));
  CORVANE_ASSIGN_OR_RETURN(
      CsvTableFile safe_report,
      staged.start(safe_export_dir / (std::string(table_names::kDisclosureReport) + ".csv")));
  CORVANE_TRY(write_csv_rows(safe_report, rows));
  CORVANE_TRY(staged.add(std::move(safe_report)));
  CORVANE_TRY(staged.commit());
  log_info("disclosure report written: files={}",
           format_count_with_thousands_separators(rows.size()));
  return rows;
}

}  // namespace corvane
