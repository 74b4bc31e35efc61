// libFuzzer target: the reader on arbitrary bytes. Besides crashes and sanitizer
// reports it traps when a file that reads gives unsound cells: a column whose
// length is not the batch's, or a text outside the input or not valid UTF-8.
// Built and run by scripts/test.d/fuzz-arrow-reader.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/arrow_ipc/arrow_file_reader.h"
#include "platform/text/utf8.h"

namespace {

void check(bool sound) {
  if (!sound) __builtin_trap();
}

void read_column(const platform::ArrowColumn& column, const char* begin, const char* end,
                 double& sum) {
  for (std::size_t row = 0; row < column.length(); ++row) {
    if (auto c = column.int32()) sum += c->cell(row).value_or(0);
    if (auto c = column.int64()) sum += static_cast<double>(c->cell(row).value_or(0));
    if (auto c = column.uint32()) sum += c->cell(row).value_or(0);
    if (auto c = column.float64()) sum += c->cell(row).value_or(0);
    if (auto c = column.boolean()) sum += c->cell(row).value_or(false) ? 1 : 0;
    if (auto c = column.utf8(); c && c->is_valid(row)) {
      const auto text = c->value(row);
      check(text.empty() || (text.data() >= begin && text.data() + text.size() <= end));
      check(platform::is_valid_utf8(reinterpret_cast<const unsigned char*>(text.data()),
                                    text.size()));
      sum += static_cast<double>(text.size());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = std::as_bytes(std::span(data, size));
  const auto reader = platform::ArrowFileReader::from_bytes(bytes);
  if (!reader) return 0;
  const auto* begin = reinterpret_cast<const char*>(data);
  double sum = 0;
  for (std::size_t b = 0; b < reader->batch_count(); ++b) {
    const auto batch = reader->read_batch(b);
    if (!batch) continue;
    check(batch->column_count() == reader->schema().fields.size());
    for (const auto& column : batch->columns()) {
      check(column.length() == batch->row_count());
      read_column(column, begin, begin + size, sum);
    }
  }
  volatile double keep = sum;
  (void)keep;
  return 0;
}
