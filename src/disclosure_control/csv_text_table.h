#pragma once
// A CSV table held whole in memory as texts, exactly as read (nothing trimmed):
// the header and every record, each with as many fields as the header.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/pipeline_error.h"

namespace corvane {

class CsvTextTable {
 public:
  const std::vector<std::string>& header() const { return header_; }
  std::size_t record_count() const { return record_starts_.size(); }
  // The text of one field of a record (records counted from 0 after the header).
  std::string_view field(std::size_t record, std::size_t column) const;

  // Adds the header (first call) or a record (every later call).
  void add_record(std::span<const std::string_view> fields);

  // Room for about `bytes` of field text, so a large table is not copied as it grows.
  void reserve_text(std::size_t bytes) { text_.reserve(bytes); }

 private:
  std::vector<std::string> header_;
  bool has_header_ = false;
  // All record fields back to back; a record starts at record_starts_[r] and its
  // fields end at the offsets field_ends_[r * width + c], counted from that start.
  // Four bytes a field instead of a string each keeps a large table near its size.
  std::string text_;
  std::vector<std::uint64_t> record_starts_;
  std::vector<std::uint32_t> field_ends_;
};

// Reads a whole table: comma-separated, double quotes for quoting, CR, LF or CR LF
// record ends, a leading byte-order mark skipped, the first record the header,
// every record as wide as the header, every field valid UTF-8. A file of zero
// bytes is a table without header fields and records. Reading goes through
// 8 KiB blocks. Errors: Csv with the reader's error (opening included).
[[nodiscard]] Result<CsvTextTable> read_csv_text_table(const std::filesystem::path& path);

}  // namespace corvane
