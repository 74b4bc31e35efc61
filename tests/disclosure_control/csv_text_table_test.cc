/*
 * Tests reading a CSV file into a table of untrimmed text fields: the exact header and field
 * values, an empty file, and paths that cannot be read as a file. A helper copies the table back
 * into nested vectors, so a whole table can be compared in one assertion.
 */
#include "disclosure_control/csv_text_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace corvane {
namespace {

std::vector<std::vector<std::string>> records_of(const CsvTextTable& table) {
  std::vector<std::vector<std::string>> records;
  // Each record is read as wide as the header, field by field through its row and column index.
  for (std::size_t r = 0; r < table.record_count(); ++r) {
    std::vector<std::string> fields;
    for (std::size_t c = 0; c < table.header().size(); ++c) {
      fields.emplace_back(table.field(r, c));
    }
    records.push_back(std::move(fields));
  }
  return records;
}

TEST(CsvTextTable, FieldsAsReadUntrimmed) {
  const testing::TempDir dir;
  // Records longer than the 8 KiB blocks cross their boundaries.
  const std::string long_field(20000, 'x');
  // The expected table shows that the byte-order mark is dropped, padding is kept, and doubled
  // quotes become one. A bare "\r" ends a record just as "\r\n" does, and the last record needs no
  // line end.
  const auto path = dir.write_file(
      "t.csv", "\xEF\xBB\xBF a ,b,\"c\"\r\n 1 ,\"x\"\"y\",\r\n,," + long_field + "\r2,\"\",z");
  auto table = read_csv_text_table(path);
  ASSERT_TRUE(table) << pipeline_error_debug_fmt(table.error());
  EXPECT_EQ(table->header(), (std::vector<std::string>{" a ", "b", "c"}));
  EXPECT_EQ(records_of(*table), (std::vector<std::vector<std::string>>{
                                    {" 1 ", "x\"y", ""}, {"", "", long_field}, {"2", "", "z"}}));
}

TEST(CsvTextTable, ZeroBytesIsATableWithoutFields) {
  const testing::TempDir dir;
  auto table = read_csv_text_table(dir.write_file("empty.csv"));
  ASSERT_TRUE(table);
  EXPECT_TRUE(table->header().empty());
  EXPECT_EQ(table->record_count(), 0u);
}

TEST(CsvTextTable, UnreadableInputIsACsvError) {
  const testing::TempDir dir;
  // Both a missing file and a folder must fail with a Csv error.
  for (const std::filesystem::path& path : {dir.path() / "missing.csv", dir.path()}) {
    auto table = read_csv_text_table(path);
    ASSERT_FALSE(table) << path;
    EXPECT_EQ(table.error().kind(), PipelineError::Kind::Csv) << path;
  }
}

}  // namespace
}  // namespace corvane
