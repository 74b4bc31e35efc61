#include "disclosure_control/disclosure_report.h"

#include <algorithm>
#include <string>

#include "common/atomic_file.h"
#include "common/logging.h"
#include "common/number_text.h"
#include "common/path_text.h"
#include "disclosure_control/exchange_into_place.h"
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
  CORVANE_TRY(staged.put_in_place());
  // The output folder's report goes in place while the journal can still undo
  // the export, and the export is committed while the old report can still be
  // put back: a failure of either leaves both as they were. A failure here
  // drops `staged` uncommitted, which undoes the export.
  CORVANE_ASSIGN_OR_RETURN(ExchangedFile placed, ExchangedFile::put_in_place(output_report_file));
  if (auto committed = staged.commit(); !committed) {
    if (auto back = placed.take_back(); !back) {
      log_warn("{}: the earlier report could not be put back ({})",
               shown_path(output_report_file.final_path()), pipeline_error_log_fmt(back.error()));
    }
    return fail(std::move(committed.error()));
  }
  log_info("disclosure report written: files={}",
           format_count_with_thousands_separators(rows.size()));
  return rows;
}

}  // namespace corvane
