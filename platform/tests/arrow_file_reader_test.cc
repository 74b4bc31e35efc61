// The reader on files written by apache-arrow (tools/arrow-fixtures/).
#include "platform/arrow_ipc/arrow_file_reader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "arrow_test_files.h"

namespace platform {
namespace {

using testing::arrow_fixture;
using testing::Bytes;
using testing::read_file_bytes;

// Turns a failed open into an exception that carries the fixture name, so a test stops with the
// reader's own message instead of dereferencing an empty result.
ArrowFileReader open_fixture(std::string_view name) {
  auto reader = ArrowFileReader::open(arrow_fixture(name));
  if (!reader) throw std::runtime_error(std::string(name) + ": " + reader.error().message);
  return std::move(*reader);
}

// Works the same way for one batch: an index at or past batch_count() throws with the reader's
// error.
ArrowRecordBatch batch_of(const ArrowFileReader& reader, std::size_t index) {
  auto batch = reader.read_batch(index);
  if (!batch) throw std::runtime_error(batch.error().message);
  return std::move(*batch);
}

// Looks a column up by name so the tests don't depend on field order. The first match wins, and a
// missing name throws.
std::size_t column_index(const ArrowSchema& schema, std::string_view name) {
  for (std::size_t i = 0; i < schema.fields.size(); ++i) {
    if (schema.fields[i].name == name) return i;
  }
  throw std::runtime_error("no column " + std::string(name));
}

// The formulas of accepted_types.arrow, per file row r.
std::string text_of_row(int r) {
  // The empty-text rule is checked first, so it wins when both rules apply. For r from 0 to 12
  // this gives empty text at rows 2, 7 and 12, the accented text at rows 1, 5 and 9, and "row6" at
  // r = 6.
  if (r % 5 == 2) return "";
  if (r % 4 == 1) return "\xC3\xA5" + std::to_string(r) + "\xE2\x82\xAC";  // å{r}€
  return "row" + std::to_string(r);
}
// In the _nulls columns, rows 1, 4, 7 and 10 of the 13 file rows are null. The plain columns have
// no nulls.
bool null_in_nulls_columns(int r) { return r % 3 == 1; }

TEST(ArrowFileReader, SchemaNamesTypesAndStorage) {
  const ArrowFileReader reader = open_fixture("accepted_types.arrow");
  struct Expected {
    std::string name;
    std::string type;
    ArrowStorage storage;
  };
  const std::vector<Expected> expected = {
      {"int32", "Int32", ArrowStorage::kInt32},
      {"int32_nulls", "Int32", ArrowStorage::kInt32},
      {"int64", "Int64", ArrowStorage::kInt64},
      {"int64_nulls", "Int64", ArrowStorage::kInt64},
      {"uint32", "UInt32", ArrowStorage::kUInt32},
      {"uint32_nulls", "UInt32", ArrowStorage::kUInt32},
      {"float64", "Float64", ArrowStorage::kFloat64},
      {"float64_nulls", "Float64", ArrowStorage::kFloat64},
      {"bool", "Bool", ArrowStorage::kBool},
      {"bool_nulls", "Bool", ArrowStorage::kBool},
      {"utf8", "Utf8", ArrowStorage::kUtf8},
      {"utf8_nulls", "Utf8", ArrowStorage::kUtf8},
      {"date32", "Date32", ArrowStorage::kInt32},
      {"date32_nulls", "Date32", ArrowStorage::kInt32},
      {"timestamp", "Timestamp", ArrowStorage::kInt64},
      {"timestamp_nulls", "Timestamp", ArrowStorage::kInt64},
  };
  // ASSERT rather than EXPECT, so the loop below never indexes past the fields.
  ASSERT_EQ(reader.schema().fields.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const ArrowField& field = reader.schema().fields[i];
    EXPECT_EQ(field.name, expected[i].name);
    EXPECT_EQ(field.type, expected[i].type) << field.name;
    EXPECT_EQ(field.storage, expected[i].storage) << field.name;
  }
}

// Checks one column against its formula over all batches, nulls included.
template <typename View, typename Value>
void expect_column(const ArrowFileReader& reader, std::string_view name,
                   std::optional<View> (ArrowColumn::*view)() const, Value (*formula)(int)) {
  // Each formula is checked twice. On the plain column every row must match it, and on the _nulls
  // column the same holds except at the null rows.
  for (const bool with_nulls : {false, true}) {
    const std::string column_name = std::string(name) + (with_nulls ? "_nulls" : "");
    const std::size_t column = column_index(reader.schema(), column_name);
    int r = 0;
    for (std::size_t b = 0; b < reader.batch_count(); ++b) {
      const ArrowRecordBatch batch = batch_of(reader, b);
      // Calls the typed view through the member pointer. The view comes back empty when the column
      // has another storage, as TypedViewsOfAnotherStorageAreNone shows.
      const auto cells = (batch.column(column).*view)();
      ASSERT_TRUE(cells.has_value()) << column_name;
      // row restarts in each batch while r keeps counting across batches, so the formulas are
      // written in file rows.
      for (std::size_t row = 0; row < batch.row_count(); ++row, ++r) {
        if (with_nulls && null_in_nulls_columns(r)) {
          EXPECT_EQ(cells->cell(row), std::nullopt) << column_name << " row " << r;
        } else {
          EXPECT_EQ(cells->cell(row), formula(r)) << column_name << " row " << r;
        }
      }
    }
    // 13 rows in all: the four batches hold 3, 0, 10 and 0 rows.
    EXPECT_EQ(r, 13);
  }
}

TEST(ArrowFileReader, ReadsEveryAcceptedTypeWithAndWithoutNulls) {
  const ArrowFileReader reader = open_fixture("accepted_types.arrow");
  ASSERT_EQ(reader.batch_count(), 4U);
  // The empty batches between full ones check that a zero-row batch neither fails nor shifts the
  // row numbering of the next batch.
  const std::vector<std::size_t> rows = {3, 0, 10, 0};
  for (std::size_t b = 0; b < rows.size(); ++b) EXPECT_EQ(batch_of(reader, b).row_count(), rows[b]);

  // The unary plus turns each captureless lambda into a plain function pointer. Template deduction
  // would not apply that conversion itself, and Value is then deduced from the pointer's return
  // type.
  expect_column<Int32Column>(
      reader, "int32", &ArrowColumn::int32, +[](int r) { return 7 * r - 20; });
  expect_column<Int64Column>(
      reader, "int64", &ArrowColumn::int64,
      +[](int r) { return std::int64_t{r} * 1'000'000'000'000 - 3; });
  expect_column<UInt32Column>(
      reader, "uint32", &ArrowColumn::uint32,
      +[](int r) { return 4294967295U - static_cast<std::uint32_t>(r); });
  expect_column<Float64Column>(
      reader, "float64", &ArrowColumn::float64, +[](int r) { return r / 2.0 - 1.25; });
  expect_column<BoolColumn>(
      reader, "bool", &ArrowColumn::boolean, +[](int r) { return r % 3 == 0; });
  // Date32 and timestamp columns have int32 and int64 storage (see the schema test), so they are
  // read through those views.
  expect_column<Int32Column>(
      reader, "date32", &ArrowColumn::int32, +[](int r) { return 1000 * r - 5000; });
  expect_column<Int64Column>(
      reader, "timestamp", &ArrowColumn::int64,
      +[](int r) { return std::int64_t{r} * 86'400'000; });
  expect_column<Utf8Column>(
      reader, "utf8", &ArrowColumn::utf8, +[](int r) {
        static std::string keep;  // the view must outlive the comparison only
        keep = text_of_row(r);
        return std::string_view(keep);
      });
}

TEST(ArrowFileReader, TypedViewsOfAnotherStorageAreNone) {
  const ArrowFileReader reader = open_fixture("accepted_types.arrow");
  const ArrowRecordBatch batch = batch_of(reader, 0);
  const ArrowColumn& int32 = batch.column(column_index(reader.schema(), "int32"));
  EXPECT_TRUE(int32.int32().has_value());
  EXPECT_FALSE(int32.int64().has_value());
  EXPECT_FALSE(int32.uint32().has_value());
  EXPECT_FALSE(int32.float64().has_value());
  EXPECT_FALSE(int32.boolean().has_value());
  EXPECT_FALSE(int32.utf8().has_value());
  // Batch 0 has 3 rows, so index 3 is one past the end and yields no value rather than an error.
  EXPECT_EQ(int32.int32()->cell(3), std::nullopt);  // past the end
}

TEST(ArrowFileReader, StepsOverEveryOtherTypeAndReadsTheColumnsAround) {
  const ArrowFileReader reader = open_fixture("stepped_over.arrow");
  const std::vector<std::pair<std::string, std::string>> stepped = {
      {"large_utf8", "LargeUtf8"},
      {"binary", "Binary"},
      {"large_binary", "LargeBinary"},
      {"dictionary", "Dictionary<Utf8>"},
      {"list", "List"},
      {"large_list", "LargeList"},
      {"fixed_size_list", "FixedSizeList"},
      {"struct", "Struct"},
      {"map", "Map"},
      {"sparse_union", "SparseUnion"},
      {"dense_union", "DenseUnion"},
      {"float32", "Float32"},
      {"float16", "Float16"},
      {"date64", "Date64"},
      {"int8", "Int8"},
      {"int16", "Int16"},
      {"uint8", "UInt8"},
      {"uint16", "UInt16"},
      {"uint64", "UInt64"},
      {"decimal", "Decimal"},
      {"time32", "Time"},
      {"duration", "Duration"},
      {"interval", "Interval"},
      {"fixed_size_binary", "FixedSizeBinary"},
      {"null", "Null"},
      {"utf8_view", "Utf8View"},
      {"binary_view", "BinaryView"},
  };
  const ArrowSchema& schema = reader.schema();
  // One id column plus, for each stepped-over column, an "after_" int32 column: 1 + 2 × 27 = 55
  // fields.
  ASSERT_EQ(schema.fields.size(), 1 + 2 * stepped.size());
  ASSERT_EQ(reader.batch_count(), 2U);
  int r = 0;
  for (std::size_t b = 0; b < reader.batch_count(); ++b) {
    const ArrowRecordBatch batch = batch_of(reader, b);
    const auto ids = batch.column(0).utf8();
    ASSERT_TRUE(ids.has_value());
    for (std::size_t row = 0; row < batch.row_count(); ++row) {
      // The ids run across batches: with r rows before this batch, row i holds "id" followed by r
      // + i.
      EXPECT_EQ(ids->cell(row), "id" + std::to_string(r + static_cast<int>(row)));
    }
    for (std::size_t k = 0; k < stepped.size(); ++k) {
      const auto& [name, type] = stepped[k];
      const std::size_t skipped = column_index(schema, name);
      EXPECT_EQ(schema.fields[skipped].type, type);
      EXPECT_EQ(schema.fields[skipped].storage, ArrowStorage::kOther) << name;
      // A stepped-over column keeps its length even though none of its typed views is usable.
      EXPECT_EQ(batch.column(skipped).storage(), ArrowStorage::kOther) << name;
      EXPECT_EQ(batch.column(skipped).length(), batch.row_count()) << name;
      // The int32 column named after each stepped-over one proves the reader found where that
      // column's buffers end. Its value at file row n is 100 × k + n; for example, k = 2 and n = 5
      // give 205.
      const auto after = batch.column(column_index(schema, "after_" + name)).int32();
      ASSERT_TRUE(after.has_value()) << name;
      for (std::size_t row = 0; row < batch.row_count(); ++row) {
        EXPECT_EQ(after->cell(row), 100 * static_cast<int>(k) + r + static_cast<int>(row))
            << "after_" << name;
      }
    }
    r += static_cast<int>(batch.row_count());
  }
  // The two batches hold 7 rows together.
  EXPECT_EQ(r, 7);
}

TEST(ArrowFileReader, ManyBatchesWithEmptyOnesInFileOrder) {
  const ArrowFileReader reader = open_fixture("many_batches.arrow");
  ASSERT_EQ(reader.batch_count(), 40U);
  int next = 0;
  for (std::size_t b = 0; b < reader.batch_count(); ++b) {
    const ArrowRecordBatch batch = batch_of(reader, b);
    // Batch b holds b % 7 rows, so every seventh batch, starting with batch 0, is empty.
    EXPECT_EQ(batch.row_count(), b % 7);
    const auto rows = batch.column(0).int32();
    const auto texts = batch.column(1).utf8();
    ASSERT_TRUE(rows && texts);
    for (std::size_t row = 0; row < batch.row_count(); ++row, ++next) {
      EXPECT_EQ(rows->cell(row), next);
      EXPECT_EQ(texts->cell(row), std::to_string(next));
    }
  }
  // Rows summed over the 40 batches: five full cycles of 0+…+6 give 105, and batches 35 to 39 add
  // 0+1+2+3+4 = 10, making 115.
  EXPECT_EQ(next, 115);
}

TEST(ArrowFileReader, SchemaOnlyInTheFooter) {
  // apache-arrow writes no schema message after the leading magic: every fixture
  // has its schema in the footer only (a file without batches too).
  for (const char* name : {"accepted_types.arrow", "many_batches.arrow", "no_batches.arrow"}) {
    // Header type 1 is a schema message, so each fixture passes when its first message is anything
    // else.
    EXPECT_NE(testing::first_message_type(read_file_bytes(arrow_fixture(name))), 1) << name;
  }
  const ArrowFileReader empty = open_fixture("no_batches.arrow");
  EXPECT_EQ(empty.batch_count(), 0U);
  ASSERT_EQ(empty.schema().fields.size(), 2U);
  EXPECT_EQ(empty.schema().fields[1].name, "text");
  EXPECT_EQ(empty.schema().fields[1].storage, ArrowStorage::kUtf8);

  // Files with the schema message in front read the same.
  for (const bool leading : {false, true}) {
    testing::FileSpec layout = testing::int32_file({4, 5, 6});
    layout.leading_schema = leading;
    const Bytes bytes = testing::build_arrow_file(layout);
    // Without the leading schema, the first message is the record batch, header type 3.
    EXPECT_EQ(testing::first_message_type(bytes), leading ? 1 : 3);
    const auto reader = ArrowFileReader::from_bytes(bytes);
    ASSERT_TRUE(reader.has_value()) << reader.error().message;
    const auto batch = reader->read_batch(0);
    ASSERT_TRUE(batch.has_value()) << batch.error().message;
    // This is index 2 of the values {4, 5, 6}.
    EXPECT_EQ(batch->column(0).int32()->cell(2), 6);
  }
}

TEST(ArrowFileReader, BytesInMemoryReadLikeTheFile) {
  const Bytes bytes = read_file_bytes(arrow_fixture("accepted_types.arrow"));
  auto reader = ArrowFileReader::from_bytes(bytes);
  ASSERT_TRUE(reader.has_value());
  auto batch = reader->read_batch(2);
  ASSERT_TRUE(batch.has_value());
  // Batch 2 follows 3 + 0 rows, so its row 9 is file row 12, and column 0 (int32) holds 7 × 12 −
  // 20 = 64.
  EXPECT_EQ(batch->column(0).int32()->cell(9), 7 * 12 - 20);
  const auto past_the_end = reader->read_batch(4);
  ASSERT_FALSE(past_the_end.has_value());
  // With 4 batches the valid indices are 0 to 3, so index 4 must fail with exactly this message.
  EXPECT_EQ(past_the_end.error().message, "record batch 4 does not exist");
}

TEST(ArrowFileReader, OpenFailuresOfTheSystemAreIoErrors) {
  // An empty name leaves the fixture folder itself, so opening a directory must report EISDIR as
  // an I/O error.
  const auto folder = ArrowFileReader::open(arrow_fixture(""));
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error().kind, ArrowError::Kind::kIo);
  EXPECT_EQ(folder.error().os_error, EISDIR);

  const auto missing = ArrowFileReader::open(arrow_fixture("no_such_file.arrow"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, ArrowError::Kind::kIo);
  EXPECT_EQ(missing.error().os_error, ENOENT);
}

TEST(ArrowFileReader, EmptyAndNonArrowFilesAreFormatErrors) {
  // An empty file and a text file both open fine at the system level, so the failure must be a
  // format error with a message.
  for (const char* path : {"/dev/null", CORVANE_SOURCE_DIR "/CMakeLists.txt"}) {
    const auto reader = ArrowFileReader::open(path);
    ASSERT_FALSE(reader.has_value()) << path;
    EXPECT_EQ(reader.error().kind, ArrowError::Kind::kFormat) << path;
    EXPECT_FALSE(reader.error().message.empty());
  }
}

// Another process truncates the file while the reader holds it open: the batches
// that no longer lie in the file fail with a format error (reading a memory
// mapping past the new end would end the process with SIGBUS instead), and the
// batches read before stay intact.
TEST(ArrowFileReader, FileTruncatedWhileReadGivesErrorsNotACrash) {
  // The process id in the name keeps concurrent test runs from truncating each other's copy.
  const std::filesystem::path copy = std::filesystem::temp_directory_path() /
                                     ("arrow_truncated_" + std::to_string(::getpid()) + ".arrow");
  std::filesystem::copy_file(arrow_fixture("many_batches.arrow"), copy,
                             std::filesystem::copy_options::overwrite_existing);
  // copy is an absolute path. Joining an absolute path with the std::filesystem / operator
  // replaces the base, so arrow_fixture returns copy unchanged.
  const ArrowFileReader reader = open_fixture(copy.string());
  ASSERT_GT(reader.batch_count(), 20U);
  // Batch 1 (one row, text "0") is read before the cut and checked again at the end.
  const ArrowRecordBatch first = batch_of(reader, 1);

  // The file is truncated first to 4096 bytes, then to nothing, while the same reader stays open.
  for (const std::uintmax_t size : {std::uintmax_t{4096}, std::uintmax_t{0}}) {
    SCOPED_TRACE(size);
    std::filesystem::resize_file(copy, size);
    std::size_t failed = 0;
    for (std::size_t b = 0; b < reader.batch_count(); ++b) {
      const auto batch = reader.read_batch(b);
      if (batch) continue;
      ++failed;
      EXPECT_EQ(batch.error().kind, ArrowError::Kind::kFormat);
      EXPECT_NE(batch.error().message.find("it was truncated while being read"), std::string::npos)
          << batch.error().message;
    }
    // At 4096 bytes, more than 10 batches must fail. At 0 bytes, failures must exceed
    // batch_count() − 1, meaning every batch fails.
    EXPECT_GT(failed, size == 0 ? reader.batch_count() - 1 : 10U);
  }
  // The batch read before the cut still holds its own bytes.
  EXPECT_EQ(first.row_count(), 1U);
  EXPECT_EQ(first.column(1).utf8()->cell(0), "0");
  std::filesystem::remove(copy);
}

}  // namespace
}  // namespace platform
