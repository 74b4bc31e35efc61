#include "data_sources/input_columns.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "data_sources/input_files.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBegin =
    "<!-- The tables below are written from src/data_sources/input_columns.cc: "
    "run the test InputReference.ReadmeHoldsTheReadersColumns with CORVANE_WRITE_README=1 to "
    "rewrite them. -->\n";
constexpr std::string_view kEnd = "<!-- End of the tables written from input_columns.cc. -->\n";

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The README's reference of the inputs is the one rendered from the readers'
// list. With CORVANE_WRITE_README=1 the test writes the rendering into the
// README instead (between the two markers, which must be there).
TEST(InputReference, ReadmeHoldsTheReadersColumns) {
  const fs::path readme = fs::path(CORVANE_SOURCE_DIR) / "README.md";
  std::string text = read_text(readme);
  const std::size_t begin = text.find(kBegin);
  ASSERT_NE(begin, std::string::npos) << "README.md lacks the line " << kBegin;
  const std::size_t from = begin + kBegin.size();
  const std::size_t to = text.find(kEnd, from);
  ASSERT_NE(to, std::string::npos) << "README.md lacks the line " << kEnd;
  const std::string rendered = input_reference_markdown();
  if (const char* write = std::getenv("CORVANE_WRITE_README"); write && std::string(write) == "1") {
    text.replace(from, to - from, rendered);
    std::ofstream(readme, std::ios::binary) << text;
    return;
  }
  EXPECT_EQ(text.substr(from, to - from), rendered)
      << "README.md's tables of the inputs differ from the readers' list; rewrite them with "
         "CORVANE_WRITE_README=1";
}

// Every input the program reads is listed once, under the name it is read by.
TEST(InputReference, ListsEveryInputOnce) {
  namespace files = input_files;
  const std::set<std::string_view> expected = {
      files::kCohortBase,         files::kScdResults,          files::kLprCostPlaceholder,
      files::kLmdbUsage,          files::kLmdbCostPlaceholder, files::kPrimaryCareUsage,
      files::kHospitalDrugsUsage, files::kCohortAnalysis,      files::kVndsPersonSummaryStem,
      files::kDodDeathsStem,      files::kLmdbAtcLevel1,       files::kHospitalDrugProducts,
      files::kHospitalDrugAtc};
  std::set<std::string_view> listed;
  for (const InputFile& input : input_files_read()) {
    EXPECT_TRUE(listed.insert(input.name).second) << input.name;
    std::set<std::string_view> columns;
    for (const InputColumn& column : input.columns) {
      EXPECT_TRUE(columns.insert(column.name).second) << input.name << " " << column.name;
      // A text table's cells are texts; an Arrow file's columns have storage types.
      EXPECT_EQ(input.text_table || input.name.ends_with(".csv"), column.type >= ColumnType::kText)
          << input.name << " " << column.name;
    }
  }
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(listed.size(), 13U);
}

// Which stored types each reader takes: a Date32 column is stored as Int32 and
// passes where Int32 is read, a Timestamp passes as Int64; text passes only as Utf8.
TEST(InputReference, AcceptedStorages) {
  using platform::ArrowStorage;
  struct Case {
    ColumnType type;
    ArrowStorage storage;
    bool accepted;
  };
  const Case cases[] = {
      {ColumnType::kUtf8, ArrowStorage::kUtf8, true},
      {ColumnType::kUtf8, ArrowStorage::kOther, false},  // LargeUtf8, Utf8View, dictionary
      {ColumnType::kInt32, ArrowStorage::kInt32, true},
      {ColumnType::kInt32, ArrowStorage::kInt64, false},
      {ColumnType::kInt32, ArrowStorage::kFloat64, false},
      {ColumnType::kDate, ArrowStorage::kInt32, true},
      {ColumnType::kDate, ArrowStorage::kInt64, false},  // Timestamp, Int64
      {ColumnType::kDate, ArrowStorage::kOther, false},  // Date64
      {ColumnType::kUInt32, ArrowStorage::kUInt32, true},
      {ColumnType::kUInt32, ArrowStorage::kInt32, false},
      {ColumnType::kUInt32, ArrowStorage::kFloat64, false},
      {ColumnType::kInt64, ArrowStorage::kInt64, true},
      {ColumnType::kInt64, ArrowStorage::kInt32, false},
      {ColumnType::kNumeric, ArrowStorage::kFloat64, true},
      {ColumnType::kNumeric, ArrowStorage::kInt32, true},
      {ColumnType::kNumeric, ArrowStorage::kInt64, true},
      {ColumnType::kNumeric, ArrowStorage::kUInt32, true},
      {ColumnType::kNumeric, ArrowStorage::kBool, false},
      {ColumnType::kNumeric, ArrowStorage::kOther, false},  // Float32, UInt64, decimals
      {ColumnType::kFlag, ArrowStorage::kBool, true},
      {ColumnType::kFlag, ArrowStorage::kInt64, true},
      {ColumnType::kFlag, ArrowStorage::kUtf8, false},
      {ColumnType::kDateText, ArrowStorage::kUtf8, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(column_accepts(c.type, c.storage), c.accepted)
        << static_cast<int>(c.type) << " " << static_cast<int>(c.storage);
  }
}

}  // namespace
}  // namespace corvane
