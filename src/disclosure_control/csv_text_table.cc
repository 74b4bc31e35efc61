/*
 * Reads a CSV file record by record into a CsvTextTable: the first record becomes the header, and
 * each later one is appended to one shared text buffer with its start offset and one end offset
 * per field. field() then slices a view back out of that buffer.
 */
#include "disclosure_control/csv_text_table.h"

#include <sys/stat.h>

#include "data_sources/table_reader.h"
#include "platform/csv/csv_reader.h"

namespace corvane {

std::string_view CsvTextTable::field(std::size_t record, std::size_t column) const {
  // Field ends are stored row by row, the header's size being the width; the first field of a
  // record starts at offset 0 and any other where the field before it ended. Example: width 3,
  // record 1, column 2 gives index 5 and start field_ends_[4].
  const std::size_t index = record * header_.size() + column;
  const std::size_t start = column == 0 ? 0 : field_ends_[index - 1];
  return std::string_view(text_).substr(record_starts_[record] + start, field_ends_[index] - start);
}

void CsvTextTable::add_record(std::span<const std::string_view> fields) {
  if (!has_header_) {
    has_header_ = true;
    header_.assign(fields.begin(), fields.end());
    return;
  }
  // The reader caps a record far below 4 GiB, so offsets inside one fit 32 bits.
  const std::size_t start = text_.size();
  record_starts_.push_back(start);
  for (const std::string_view field : fields) {
    text_.append(field);
    field_ends_.push_back(static_cast<std::uint32_t>(text_.size() - start));
  }
}

Result<CsvTextTable> read_csv_text_table(const std::filesystem::path& path) {
  constexpr std::size_t kBlockSize = 8192;
  auto reader = platform::CsvReader::open(path, kBlockSize);
  if (!reader) return fail(csv_pipeline_error(reader.error()).with_path(path));

  CsvTextTable table;
  struct stat info {};
  // The file size only sizes the buffer in advance; a failed stat just skips reserving.
  if (::stat(path.c_str(), &info) == 0 && info.st_size > 0) {
    table.reserve_text(static_cast<std::size_t>(info.st_size));
  }
  while (true) {
    auto more = reader->read_record();
    if (!more) return fail(csv_pipeline_error(more.error()).with_path(path));
    if (!*more) break;
    table.add_record(reader->fields());
  }
  return table;
}

}  // namespace corvane
