#pragma once
// write_csv_table: writes a list of rows as the file "{name}.csv" in the open
// folder `dir`.
//
// A row type lists its columns once, in column order, and that list drives the
// header and every record:
//
//   struct MatchedPairRow {
//     std::string pair_id;
//     std::string case_id;
//     std::string control_id;
//
//     static constexpr auto columns =
//         std::make_tuple(column("pair_id", &MatchedPairRow::pair_id),
//                         column("case_id", &MatchedPairRow::case_id),
//                         column("control_id", &MatchedPairRow::control_id));
//   };
//
// Column kinds and their text: std::string (bytes unchanged), signed and unsigned
// integers (plain decimal), double (format_table_float), bool ("true"/"false") and
// std::optional of any of them (an empty field when absent).
//
// The table is written under a new temporary name beside it and replaces
// "{name}.csv" whole when complete (CsvTableFile); after a failure the old file,
// if any, stays. The header is written together with the first row, so a table
// without rows is an empty file.
// Failures: Csv when the file cannot be created or a write fails while rows are
// written, Io when the final write of the buffered rest fails. Rows are read in
// place, in the order given.

#include <concepts>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "common/open_folder.h"
#include "common/pipeline_error.h"
#include "tables/column.h"
#include "tables/csv_table_file.h"

namespace corvane {
namespace table_detail {

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename Field>
void write_value(CsvTableFile& file, const Field& value) {
  if constexpr (IsOptional<Field>::value) {
    if (value) {
      write_value(file, *value);
    } else {
      file.empty_field();
    }
  } else if constexpr (std::same_as<Field, bool>) {
    file.bool_field(value);
  } else if constexpr (std::same_as<Field, double>) {
    file.float_field(value);
  } else if constexpr (std::signed_integral<Field>) {
    file.signed_field(value);
  } else if constexpr (std::unsigned_integral<Field>) {
    file.unsigned_field(value);
  } else if constexpr (std::same_as<Field, std::string>) {
    file.text_field(value);
  } else {
    static_assert(!sizeof(Field), "column kind without a table text");
  }
}

}  // namespace table_detail

// Writes the header and the rows into a file already started, without finishing
// it (the table's own writer, and files that must appear together with others).
template <std::ranges::input_range Rows>
[[nodiscard]] Status write_csv_rows(CsvTableFile& file, const Rows& rows) {
  using Row = std::remove_cvref_t<std::ranges::range_reference_t<const Rows>>;
  constexpr const auto& columns = Row::columns;

  bool header_pending = true;
  for (const Row& row : rows) {
    if (header_pending) {
      std::apply([&](const auto&... column) { (file.text_field(column.name), ...); }, columns);
      if (auto status = file.end_record(); !status) return status;
      header_pending = false;
    }
    std::apply(
        [&](const auto&... column) {
          (table_detail::write_value(file, column.value_of(row)), ...);
        },
        columns);
    if (auto status = file.end_record(); !status) return status;
  }
  return {};
}

template <std::ranges::input_range Rows>
[[nodiscard]] Status write_csv_table(const OpenFolder& dir, std::string_view name,
                                     const Rows& rows) {
  auto file = CsvTableFile::create(dir, std::string(name) + ".csv");
  if (!file) return fail(std::move(file.error()));
  if (auto status = write_csv_rows(*file, rows); !status) return status;
  return file->finish();
}

}  // namespace corvane
