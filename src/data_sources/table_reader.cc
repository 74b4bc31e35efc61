/*
 * Reads a table from CSV or JSON into TextRows, rows that map sorted, unique column names to
 * texts. For a CSV file, the header is sorted and each name keeps its last column; each record's
 * fields are then copied into rows that share one key list. For a JSON file, the parser's events
 * go to JsonRowCollector, which turns each object element of a top-level array into a row: scalar
 * members become text and nested values become compact JSON. The collector also records the shape
 * used for warnings. After a failed JSON parse, the file is reread to place the error at a line
 * and column.
 */
#include "data_sources/table_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "common/csv_pipeline_error.h"
#include "data_sources/input_paths.h"
#include "data_sources/json_error_text.h"
#include "data_sources/json_input_bytes.h"
#include "platform/file/open_regular_file.h"

namespace corvane {
namespace {

// ---- rows ----------------------------------------------------------------

// Sorts the cells by name and keeps the last cell of each name; reuses
// `keys` when the names equal it (rows of one table usually share them).
TextRow row_from_cells(std::vector<std::pair<std::string, std::string>>& cells,
                       std::shared_ptr<const TextRow::Keys>& keys,
                       std::vector<std::string_view>& values) {
  // A stable sort keeps equal names in input order, so the loop below, which skips a cell whenever
  // the next one has the same name, keeps the last one; for example, (b,1),(a,2),(b,3) becomes
  // (a,2),(b,3).
  std::stable_sort(cells.begin(), cells.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::size_t count = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i + 1 < cells.size() && cells[i + 1].first == cells[i].first) continue;
    if (count != i) cells[count] = std::move(cells[i]);
    ++count;
  }
  cells.resize(count);

  // The names are compared with the key list of the previous row, which is null before the first
  // row; a match lets the rows share one list instead of each holding copies.
  const bool same_keys =
      keys && keys->size() == count &&
      std::equal(cells.begin(), cells.end(), keys->begin(),
                 [](const auto& cell, const std::string& key) { return cell.first == key; });
  if (!same_keys) {
    auto fresh = std::make_shared<TextRow::Keys>();
    fresh->reserve(count);
    for (const auto& cell : cells) fresh->push_back(cell.first);
    keys = std::move(fresh);
  }
  // The views point into `cells`, which outlive the TextRow constructor, and that constructor
  // copies the texts into the row's own buffer.
  values.clear();
  for (const auto& cell : cells) values.push_back(cell.second);
  return TextRow(keys, values);
}

// ---- CSV -----------------------------------------------------------------

[[nodiscard]] Result<std::vector<TextRow>> read_csv_table(const std::filesystem::path& path,
                                                          TableShape& shape) {
  auto reader = platform::CsvReader::open(path);
  if (!reader) return fail(csv_pipeline_error(reader.error()));

  std::vector<TextRow> rows;
  auto header = reader->read_record();
  if (!header) return fail(csv_pipeline_error(header.error()));
  if (!*header) {
    shape.empty = true;
    return rows;
  }
  // shape.columns keeps the header as written, with repeats and in file order, while the keys
  // built below are sorted and unique.
  shape.columns.assign(reader->fields().begin(), reader->fields().end());

  // Header texts sorted, each with the column it takes its value from: the
  // last column of that text.
  std::vector<std::pair<std::string, std::size_t>> columns;
  const auto names = reader->fields();
  for (std::size_t i = 0; i < names.size(); ++i) columns.emplace_back(names[i], i);
  // For the header "id,x,id", the keys become {id, x} with sources {2, 1}, so id takes the third
  // field.
  std::stable_sort(columns.begin(), columns.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  auto keys = std::make_shared<TextRow::Keys>();
  std::vector<std::size_t> sources;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i + 1 < columns.size() && columns[i + 1].first == columns[i].first) continue;
    keys->push_back(columns[i].first);
    sources.push_back(columns[i].second);
  }
  const std::shared_ptr<const TextRow::Keys> shared_keys = std::move(keys);

  // This buffer is reused for every record; its views only need to last through emplace_back,
  // because TextRow copies the texts.
  std::vector<std::string_view> values(sources.size());
  while (true) {
    auto more = reader->read_record();
    if (!more) return fail(csv_pipeline_error(more.error()));
    if (!*more) break;
    const auto fields = reader->fields();
    for (std::size_t k = 0; k < sources.size(); ++k) values[k] = fields[sources[k]];
    rows.emplace_back(shared_keys, values);
  }
  return rows;
}

// ---- JSON ----------------------------------------------------------------

using Json = nlohmann::json;

// open() refuses a container once 128 are already open, so level 129 stops the parse.
constexpr std::size_t kMaxJsonDepth = 128;

// Builds rows from the parser's events as they come, so only the rows and the
// value of one member are ever held; the document itself is never built.
class JsonRowCollector {
 public:
  bool null() {
    // A null member becomes an empty text, and a null document records the root kind "null".
    return scalar([] { return std::string(); }, [] { return Json(nullptr); });
  }
  bool boolean(bool value) {
    return scalar([&] { return std::string(value ? "true" : "false"); },
                  [&] { return Json(value); });
  }
  bool number_integer(Json::number_integer_t value) {
    return scalar([&] { return std::to_string(value); }, [&] { return Json(value); });
  }
  bool number_unsigned(Json::number_unsigned_t value) {
    return scalar([&] { return std::to_string(value); }, [&] { return Json(value); });
  }
  bool number_float(Json::number_float_t value, const std::string& /*text*/) {
    // The text comes from dumping the parsed double, not from the source spelling, so 1.50 becomes
    // "1.5".
    return scalar([&] { return Json(value).dump(); }, [&] { return Json(value); });
  }
  bool string(std::string& value) {
    return scalar([&] { return std::move(value); }, [&] { return Json(std::move(value)); });
  }
  bool binary(Json::binary_t& /*value*/) { return true; }  // never produced by JSON text

  bool start_object(std::size_t /*elements*/) {
    if (depth_ == 0) root_kind_ = "an object";
    return open(true);
  }
  bool start_array(std::size_t /*elements*/) {
    if (depth_ == 0) root_kind_ = "an array";
    return open(false);
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(std::string& name) {
    // At depth 2 inside a row, the key names a row member; deeper keys name members of nested
    // objects, and keys outside a row are dropped.
    if (row_open_ && depth_ == 2) {
      member_key_ = std::move(name);
    } else if (row_open_) {
      nested_key_ = std::move(name);
    }
    return true;
  }

  bool parse_error(std::size_t position, const std::string& last_token,
                   const nlohmann::detail::exception& error) {
    // Returning false makes sax_parse stop and return false. The position is the parser's count of
    // characters read.
    error_position_ = position;
    error_message_ = json_error_text(error.what(), error.id, last_token);
    return false;
  }

  std::vector<TextRow> take_rows() { return std::move(rows_); }
  void describe(TableShape& shape) const {
    shape.columns.assign(names_.begin(), names_.end());
    // A root that is an array leaves not_an_array unset.
    if (root_kind_ != "an array") shape.not_an_array = root_kind_;
    shape.elements = elements_;
    shape.non_objects = non_objects_;
  }
  bool too_deep() const { return too_deep_; }
  std::size_t error_position() const { return error_position_; }
  const std::string& error_message() const { return error_message_; }

 private:
  // A value inside an open row: a member's text, or a part of a nested value.
  template <typename MakeText, typename MakeJson>
  bool scalar(MakeText text, MakeJson json) {
    // Reached only when the whole document is one scalar, which is recorded as the root kind.
    if (depth_ == 0) root_kind_ = scalar_kind(json());
    // A scalar directly inside the top-level array counts as an element that is no object, and it
    // opens no row.
    if (depth_ == 1 && root_is_array_) {
      ++elements_;
      ++non_objects_;
    }
    if (!row_open_) return true;
    // A direct member becomes a cell under the last row key, while a value at depth 3 or more
    // joins the nested value being built.
    if (depth_ == 2) {
      cells_.emplace_back(std::move(member_key_), text());
    } else {
      add_nested(json());
    }
    return true;
  }

  bool open(bool is_object) {
    if (depth_ == kMaxJsonDepth) {
      // Setting this flag lets read_json_table tell this stop from a syntax error, since no
      // parse_error call follows.
      too_deep_ = true;
      return false;
    }
    ++depth_;
    // Every container directly inside the root array counts as an element, and arrays count as
    // non-objects too.
    if (depth_ == 2 && root_is_array_) {
      ++elements_;
      if (!is_object) ++non_objects_;
    }
    if (depth_ == 1) {
      root_is_array_ = !is_object;
    } else if (depth_ == 2 && root_is_array_ && is_object) {
      row_open_ = true;
      cells_.clear();
    } else if (row_open_) {
      // The first container opened inside a row member becomes nested_root_, and each deeper one
      // is pushed as a pointer onto the stack of open containers.
      Json fresh = is_object ? Json::object() : Json::array();
      if (nested_.empty()) {
        nested_root_ = std::move(fresh);
        nested_.push_back(&nested_root_);
      } else {
        // The returned pointer stays valid while the child is open, because its parent gets no new
        // element until that child closes and is popped.
        nested_.push_back(add_nested(std::move(fresh)));
      }
    }
    return true;
  }

  bool close() {
    // Closing the outermost nested container empties the stack and stores the value under the
    // member's key, as compact JSON with invalid UTF-8 replaced.
    if (row_open_ && depth_ >= 3) {
      nested_.pop_back();
      if (nested_.empty()) {
        cells_.emplace_back(std::move(member_key_),
                            nested_root_.dump(-1, ' ', false, Json::error_handler_t::replace));
      }
    } else if (row_open_ && depth_ == 2) {
      // row_from_cells replaces keys_ only when the names differ, so names_ is updated once for a
      // run of rows with the same members; 1000 such rows insert their names once.
      const TextRow::Keys* before = keys_.get();
      rows_.push_back(row_from_cells(cells_, keys_, values_));
      if (keys_.get() != before) names_.insert(keys_->begin(), keys_->end());
      row_open_ = false;
    }
    --depth_;
    return true;
  }

  // Places a value in the innermost open nested container; returns it.
  Json* add_nested(Json value) {
    Json& parent = *nested_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    Json& slot = parent[nested_key_];  // a repeated name keeps its last value
    slot = std::move(value);
    return &slot;
  }

  // This kind feeds shape.not_an_array when the document is a lone scalar.
  static std::string scalar_kind(const Json& value) {
    if (value.is_null()) return "null";
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    if (value.is_string()) return "a string";
    return "a number";
  }

  // depth_ counts the containers that are open: 1 is the root, 2 a row element, and 3 or more a
  // nested value.
  std::size_t depth_ = 0;
  bool root_is_array_ = false;
  std::string root_kind_;
  std::uint64_t elements_ = 0;
  std::uint64_t non_objects_ = 0;
  std::set<std::string> names_;
  // Set from the opening to the closing of an object element of a top-level array, and only there.
  bool row_open_ = false;
  bool too_deep_ = false;

  std::string member_key_;
  std::vector<std::pair<std::string, std::string>> cells_;
  std::string nested_key_;
  // nested_root_ holds the nested value under construction, and nested_ points to its containers
  // that are still open, the innermost last.
  Json nested_root_;
  std::vector<Json*> nested_;

  std::vector<TextRow> rows_;
  std::shared_ptr<const TextRow::Keys> keys_;
  // A scratch buffer reused by row_from_cells for every row.
  std::vector<std::string_view> values_;

  std::size_t error_position_ = 0;
  std::string error_message_;
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// 1-based line and column of the byte at `index` (0-based), read from the start
// of the file again.
std::pair<std::uint64_t, std::uint64_t> line_and_column(std::FILE* file, std::size_t index) {
  // The parse has moved the stream position, so counting starts again from byte 0. For "ab\ncd"
  // and index 4, line is 2, line_start is 3 and column is 2; columns count bytes.
  std::rewind(file);
  std::uint64_t line = 1;
  std::size_t line_start = 0;
  std::vector<char> block(std::size_t{1} << 16);
  for (std::size_t offset = 0; offset < index;) {
    const std::size_t got =
        std::fread(block.data(), 1, std::min(block.size(), index - offset), file);
    // A file shorter than `index` ends the count at its last byte.
    if (got == 0) break;
    const char* const begin = block.data();
    const char* const end = begin + got;
    for (const char* c = begin;
         (c = static_cast<const char*>(std::memchr(c, '\n', static_cast<std::size_t>(end - c))));
         ++c) {
      ++line;
      line_start = offset + static_cast<std::size_t>(c - begin) + 1;
    }
    offset += got;
  }
  return {line, index - line_start + 1};
}

// Index of the bracket that opens nesting level kMaxJsonDepth + 1; brackets
// inside strings do not count.
std::size_t find_too_deep_bracket(std::FILE* file) {
  // Rescans from the start because the parser gives no position for a stop caused by the depth
  // limit. It returns the end-of-file index when no bracket goes too deep.
  std::rewind(file);
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (std::size_t i = 0;; ++i) {
    const int c = std::fgetc(file);
    if (c == EOF) return i;
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Given 129 opening brackets in a row, the last one, at index 128, is returned.
      if (++depth > kMaxJsonDepth) return i;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
}

[[nodiscard]] Result<std::vector<TextRow>> read_json_table(const std::filesystem::path& path,
                                                           TableShape& shape) {
  auto opened = platform::open_regular_file(path);
  if (!opened) {
    return fail(PipelineError::io(
        IoError::from_reader(opened.error().os_error, platform::describe_refusal(opened.error()))));
  }
  // On success, fdopen takes over the descriptor; on failure, FilePtr holds nothing, so the
  // descriptor is closed by hand.
  FilePtr file(::fdopen(opened->fd, "rb"));
  if (!file) {
    const int code = errno;
    ::close(opened->fd);
    return fail(PipelineError::io(IoError::from_errno(code)));
  }

  JsonRowCollector collector;
  JsonInputBytes bytes(file.get());
  // Cleared so that a read error after the parse reports the errno of the read, or EIO when none
  // was set.
  errno = 0;
  bool parsed = false;
  try {
    // Strict mode requires the input to end after the single value, and comments are not allowed.
    parsed = Json::sax_parse(bytes.begin(), bytes.end(), &collector, Json::input_format_t::json,
                             true, false);
  } catch (const Json::exception& error) {
    // Position 0, 0 marks a failure with no known line or column.
    return fail(PipelineError::json(JsonError{json_error_text(error.what(), error.id, {}), 0, 0}));
  }
  // A parser that stopped early at an error has not seen the rest of the file.
  const std::optional<std::size_t> nul = parsed ? bytes.nul_offset() : bytes.find_nul();
  if (std::ferror(file.get())) {
    return fail(PipelineError::io(IoError::from_errno(errno != 0 ? errno : EIO)));
  }
  if (parsed && !nul) {
    collector.describe(shape);
    return collector.take_rows();
  }

  // A NUL byte is the error wherever it stands, whatever else is wrong.
  std::string message = "unexpected NUL byte (U+0000)";
  // A NUL byte wins; otherwise the depth limit, and then the parser's own message.
  std::size_t index = nul.value_or(0);
  if (!nul) {
    if (collector.too_deep()) {
      message = "recursion limit exceeded";
      index = find_too_deep_bracket(file.get());
    } else {
      message = collector.error_message();
      // The parser reports how many characters it had read: the failing one is the last.
      index = collector.error_position() > 0 ? collector.error_position() - 1 : 0;
    }
  }
  const auto [line, column] = line_and_column(file.get(), index);
  return fail(PipelineError::json(JsonError{std::move(message), line, column}));
}

}  // namespace

// ---- TextRow -------------------------------------------------------------

TextRow::TextRow(std::shared_ptr<const Keys> keys, std::span<const std::string_view> values)
    : keys_(std::move(keys)) {
  // The buffer starts with one end offset per value, followed by the texts joined together. For
  // "ab", "" and "c", the ends are 2, 2 and 3, and the buffer size is 3 * sizeof(size_t) + 3;
  // offsets are only read and written through memcpy.
  const std::size_t count = values.size();
  std::size_t bytes = count * sizeof(std::size_t);
  for (const auto value : values) bytes += value.size();
  values_ = std::make_unique_for_overwrite<char[]>(bytes);
  std::size_t end = 0;
  char* text = values_.get() + count * sizeof(std::size_t);
  for (std::size_t i = 0; i < count; ++i) {
    std::memcpy(text + end, values[i].data(), values[i].size());
    end += values[i].size();
    std::memcpy(values_.get() + i * sizeof(std::size_t), &end, sizeof end);
  }
}

// Sorts and removes repeated names as for JSON rows, with a fresh key list for each call.
TextRow TextRow::from_cells(std::vector<std::pair<std::string, std::string>> cells) {
  std::shared_ptr<const Keys> keys;
  std::vector<std::string_view> values;
  return row_from_cells(cells, keys, values);
}

// The key list is shared, not copied, and the size of the byte copy comes from the last end
// offset; a source without a buffer gives a copy without one.
TextRow::TextRow(const TextRow& other) : keys_(other.keys_) {
  if (other.values_) {
    const std::size_t count = other.size();
    const std::size_t bytes =
        count * sizeof(std::size_t) + (count ? other.value_end(count - 1) : 0);
    values_ = std::make_unique_for_overwrite<char[]>(bytes);
    std::memcpy(values_.get(), other.values_.get(), bytes);
  }
}

TextRow& TextRow::operator=(const TextRow& other) {
  // Copies into a temporary and then move-assigns it, so the row is never left half-copied.
  if (this != &other) *this = TextRow(other);
  return *this;
}

std::size_t TextRow::value_end(std::size_t i) const {
  std::size_t end;
  std::memcpy(&end, values_.get() + i * sizeof(std::size_t), sizeof end);
  return end;
}

std::string_view TextRow::value(std::size_t i) const {
  // Value i runs from the end of value i-1, or from 0 for the first value, to its own end.
  const std::size_t begin = i == 0 ? 0 : value_end(i - 1);
  const char* text = values_.get() + size() * sizeof(std::size_t);
  return std::string_view(text + begin, value_end(i) - begin);
}

std::optional<std::string_view> TextRow::find(std::string_view column) const {
  if (!keys_) return std::nullopt;
  // The binary search needs sorted, unique keys, which row_from_cells and the CSV key building
  // both give; a row without keys finds nothing.
  const auto it = std::lower_bound(keys_->begin(), keys_->end(), column,
                                   [](const std::string& key, std::string_view wanted) {
                                     return std::string_view(key) < wanted;
                                   });
  if (it == keys_->end() || *it != column) return std::nullopt;
  return value(static_cast<std::size_t>(it - keys_->begin()));
}

// ---- reading -------------------------------------------------------------

Result<TextTable> read_text_table(const std::optional<std::filesystem::path>& csv_path,
                                  const std::optional<std::filesystem::path>& json_path) {
  TextTable table;
  // The CSV is read whenever it is present, and the JSON only when it is not; with neither, the
  // table is empty and has the default shape.
  if (csv_path && input_present(*csv_path)) {
    table.shape.file = *csv_path;
    auto rows = read_csv_table(*csv_path, table.shape);
    // The error gets the path of the file that failed.
    if (!rows) return fail(std::move(rows).error().with_path(*csv_path));
    table.rows = std::move(*rows);
  } else if (json_path && input_present(*json_path)) {
    table.shape.file = *json_path;
    auto rows = read_json_table(*json_path, table.shape);
    if (!rows) return fail(std::move(rows).error().with_path(*json_path));
    table.rows = std::move(*rows);
  }
  return table;
}

Result<std::vector<TextRow>> read_table_csv_or_json(
    const std::optional<std::filesystem::path>& csv_path,
    const std::optional<std::filesystem::path>& json_path) {
  CORVANE_ASSIGN_OR_RETURN(TextTable table, read_text_table(csv_path, json_path));
  // Returns the rows alone and drops the shape, so callers lose what the warnings would use.
  return std::move(table.rows);
}

}  // namespace corvane
