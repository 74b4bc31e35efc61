#include "disclosure_control/write_safe_copy.h"

#include <string>

#include "disclosure_control/export_file.h"
#include "disclosure_control/mask_cell.h"

namespace corvane {

Result<std::uint64_t> write_safe_copy(const CsvTextTable& table, const MaskingPlan& plan,
                                      std::uint64_t min_cell, const std::filesystem::path& path) {
  const std::string masked_text = masked_cell_text(min_cell);
  std::uint64_t masked = 0;
  const auto fill = [&](CsvTableFile& file) -> Status {
    for (const std::string& name : table.header()) file.text_field(name);
    CORVANE_TRY(file.end_record());
    const std::size_t width = table.header().size();
    for (std::size_t record = 0; record < table.record_count(); ++record) {
      for (std::size_t column = 0; column < width; ++column) {
        const std::string_view cell = table.field(record, column);
        if (plan.tests_cell(table, record, column) && cell_needs_masking(cell, min_cell)) {
          file.text_field(masked_text);
          ++masked;
        } else {
          file.text_field(cell);
        }
      }
      CORVANE_TRY(file.end_record());
    }
    return {};
  };
  CORVANE_TRY(write_export_file(path, fill));
  return masked;
}

}  // namespace corvane
