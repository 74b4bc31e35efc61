#include "disclosure_control/disclosure_report.h"

#include <algorithm>
#include <string>

#include "common/atomic_file.h"
#include "common/logging.h"
#include "common/number_text.h"
#include "tables/table_names.h"
#include "tables/write_csv_table.h"

namespace corvane {

Result<std::vector<DisclosureCheckRow>> finish_disclosure_report(
    std::vector<DisclosureCheckRow> rows, const OpenFolder& output_dir, StagedExport& staged) {
  // std::string compares like memcmp: byte by byte, a prefix first.
  std::ranges::stable_sort(rows, {}, &DisclosureCheckRow::file);
  const std::string file_name = std::string(table_names::kDisclosureReport) + ".csv";
  CORVANE_ASSIGN_OR_RETURN(CsvTableFile output_report, CsvTableFile::create(output_dir, file_name));
  CORVANE_TRY(write_csv_rows(output_report, rows));
  CORVANE_ASSIGN_OR_RETURN(AtomicFile output_report_file, output_report.finish_unrenamed());
  CORVANE_ASSIGN_OR_RETURN(CsvTableFile safe_report, staged.start(file_name));
  CORVANE_TRY(write_csv_rows(safe_report, rows));
  CORVANE_TRY(staged.add(std::move(safe_report)));
  CORVANE_TRY(staged.commit());
  if (auto error = output_report_file.commit()) return fail(PipelineError::io(std::move(*error)));
  log_info("disclosure report written: files={}",
           format_count_with_thousands_separators(rows.size()));
  return rows;
}

}  // namespace corvane
