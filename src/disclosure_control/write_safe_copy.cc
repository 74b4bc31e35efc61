/*
 * Streams one table into its safe copy. The header goes out unchanged. Then each record is read in
 * turn, and each cell the masking plan selects is replaced by the masked text when it needs
 * masking. The count of replaced cells is returned once the reader reports no more records.
 */
#include "disclosure_control/write_safe_copy.h"

#include "common/csv_pipeline_error.h"
#include "disclosure_control/mask_cell.h"
#include "disclosure_control/masking_plan.h"

namespace corvane {

Result<std::uint64_t> write_safe_copy(platform::CsvReader& reader,
                                      const std::vector<std::string>& header,
                                      std::uint64_t min_cell, CsvTableFile& copy) {
  const MaskingPlan plan(header);
  const std::string masked_text = masked_cell_text(min_cell);
  std::uint64_t masked = 0;

  for (const std::string& name : header) copy.text_field(name);
  CORVANE_TRY(copy.end_record());
  while (true) {
    auto more = reader.read_record();
    if (!more) return fail(csv_pipeline_error(more.error()));
    // A false result marks the end of input; for example, three masked cells over the whole table
    // returns 3.
    if (!*more) return masked;
    const auto record = reader.fields();
    // Evaluated once per record and then handed to tests_cell for every column of that record.
    const bool metric_counts = plan.metric_names_count(record);
    for (std::size_t column = 0; column < record.size(); ++column) {
      const std::string_view cell = record[column];
      if (plan.tests_cell(column, metric_counts) && cell_needs_masking(cell, min_cell)) {
        copy.text_field(masked_text);
        ++masked;
      } else {
        copy.text_field(cell);
      }
    }
    CORVANE_TRY(copy.end_record());
  }
}

}  // namespace corvane
