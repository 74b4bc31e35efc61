/*
 * Tests the Arrow input reader: opening a file, finding a column by name, reading one cell as a
 * number, a date or a string, and walking the record batches in order. The CellReaders fixture
 * opens cell_readers.arrow and takes its first batch, so every cell test reads the same three
 * rows. ArrowInputFiles writes scratch files into a per-process temporary folder to make broken,
 * truncated or linked inputs. Failures are checked by kind and by text: Io when the path cannot be
 * opened, Arrow when what is there cannot be read, with the text starting with the path.
 */
#include "data_sources/arrow_input.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace corvane {
namespace {

// An empty name gives the fixture folder itself, which the EISDIR case below relies on; the path
// does not depend on the working folder.
std::filesystem::path fixture(std::string_view name) {
  return std::filesystem::path(CORVANE_SOURCE_DIR) / "platform/tests/data/arrow" / name;
}

// Throws instead of asserting so it can run in a member initialiser list, where ASSERT macros
// cannot be used; the value is moved out of the expected result.
ArrowFile open_fixture(std::string_view name) {
  auto file = open_arrow_file(fixture(name));
  if (!file) throw std::runtime_error(pipeline_error_display_fmt(file.error()));
  return std::move(*file);
}

// cell_readers.arrow: one batch of three rows (tools/arrow-fixtures/).
class CellReaders : public ::testing::Test {
 protected:
  // file_ is declared before batch_, and members are initialised in declaration order, so the file
  // is open before batch 0 is read from it.
  CellReaders() : file_(open_fixture("cell_readers.arrow")), batch_(*file_.read_batch(0)) {}
  // Gives nullopt for an absent name, which the cell readers accept directly as their column
  // argument.
  std::optional<std::size_t> column(std::string_view name) const {
    return find_column(file_.schema(), name);
  }
  ArrowFile file_;
  ArrowBatch batch_;
};

// The accepted storages are Int64, UInt32, Float64 and Int32; Date32 and Timestamp count through
// the storage they are kept in. 2^53 + 1 cannot be held in a double, so the stored value ending in
// 993 comes back as 9007199254740992.
TEST_F(CellReaders, NumericCellsOfTheFourAcceptedStorages) {
  EXPECT_EQ(numeric_cell(batch_, column("int64_big"), 0), 9007199254740992.0);  // ...993 rounds
  EXPECT_EQ(numeric_cell(batch_, column("int64_big"), 1), -5.0);
  EXPECT_EQ(numeric_cell(batch_, column("uint32_max"), 0), 4294967295.0);
  EXPECT_EQ(numeric_cell(batch_, column("float64"), 0), 0.1);
  EXPECT_EQ(numeric_cell(batch_, column("int32"), 1), -1.0);
  EXPECT_EQ(numeric_cell(batch_, column("date32"), 2), 18262.0);  // Date32 is stored as Int32
  EXPECT_EQ(numeric_cell(batch_, column("timestamp"), 1), -1.0);  // Timestamp as Int64
  for (const char* name : {"int64_big", "uint32_max", "float64", "timestamp"}) {
    EXPECT_EQ(numeric_cell(batch_, column(name), 2), std::nullopt) << name << ": null cell";
  }
}

// Each reader is paired with columns whose storage it refuses; every row is tried, so a refused
// column gives no value whether the cell is null or not.
TEST_F(CellReaders, OtherStoragesGiveNoValueInAnyRow) {
  const std::vector<std::pair<const char*, std::vector<const char*>>> none = {
      {"numeric",
       {"float32", "uint64", "int8", "int16", "decimal", "date64", "bool", "utf8", "large_utf8",
        "dictionary", "binary"}},
      {"date", {"date64", "int64_big", "timestamp", "uint32_max", "float64", "utf8"}},
      {"string", {"large_utf8", "dictionary", "binary", "int32"}},
  };
  for (const auto& [reader, columns] : none) {
    for (const char* name : columns) {
      // An absent column also gives no value, so without this check a renamed fixture column would
      // let the test pass without testing anything.
      ASSERT_TRUE(column(name).has_value()) << name;
      for (std::size_t row = 0; row < batch_.row_count(); ++row) {
        // The reader is chosen by its name in the table; anything not "numeric" or "date" goes to
        // string_cell.
        const bool has_value =
            reader == std::string("numeric") ? numeric_cell(batch_, column(name), row).has_value()
            : reader == std::string("date")  ? date_cell(batch_, column(name), row).has_value()
                                             : string_cell(batch_, column(name), row).has_value();
        EXPECT_FALSE(has_value) << reader << " cell of " << name << " row " << row;
      }
    }
  }
}

TEST_F(CellReaders, DateCellsCountDaysFrom1970) {
  using platform::Date;
  EXPECT_EQ(date_cell(batch_, column("date32"), 0), Date{0});
  EXPECT_EQ(date_cell(batch_, column("date32"), 1), Date{-1});
  EXPECT_EQ(date_cell(batch_, column("date32"), 2), platform::date_from_civil(2020, 1, 1));
  EXPECT_EQ(platform::to_civil(*date_cell(batch_, column("date32"), 1)),
            (platform::CivilDate{1969, 12, 31}));
  EXPECT_EQ(date_cell(batch_, column("int32"), 2), Date{18262});  // Int32 counts as days too
  // 2^31-1 days is past year 262142, -2^31 before year -262143.
  EXPECT_EQ(date_cell(batch_, column("date32_far"), 0), std::nullopt);
  EXPECT_EQ(date_cell(batch_, column("date32_far"), 1), std::nullopt);
}

TEST_F(CellReaders, StringCells) {
  EXPECT_EQ(string_cell(batch_, column("utf8"), 0), "abc");
  EXPECT_EQ(string_cell(batch_, column("utf8"), 1), "");  // empty stays empty, not none
  EXPECT_EQ(string_cell(batch_, column("utf8"), 2), std::nullopt);
}

TEST_F(CellReaders, AbsentColumnsAndRowsPastTheEndGiveNoValue) {
  EXPECT_EQ(column("no_such_column"), std::nullopt);
  EXPECT_EQ(column("UTF8"), std::nullopt);  // names are case-sensitive
  EXPECT_EQ(numeric_cell(batch_, std::nullopt, 0), std::nullopt);
  EXPECT_EQ(date_cell(batch_, std::nullopt, 0), std::nullopt);
  EXPECT_EQ(string_cell(batch_, std::nullopt, 0), std::nullopt);
  EXPECT_EQ(numeric_cell(batch_, column("float64"), 3), std::nullopt);
  // A bare index converts to the optional column argument; an index past the schema gives no value
  // instead of reading outside it.
  EXPECT_EQ(string_cell(batch_, 999, 0), std::nullopt);
}

// The column handles are built once per batch and column; row by row they must agree with the
// per-call readers, nulls included.
TEST_F(CellReaders, ColumnHandlesGiveWhatTheCellReadersGive) {
  const NumericColumn numbers(batch_, column("int64_big"));
  const DateColumn dates(batch_, column("date32"));
  const StringColumn texts(batch_, column("utf8"));
  for (std::size_t row = 0; row < batch_.row_count(); ++row) {
    EXPECT_EQ(numbers(row), numeric_cell(batch_, column("int64_big"), row));
    EXPECT_EQ(dates(row), date_cell(batch_, column("date32"), row));
    EXPECT_EQ(texts(row), string_cell(batch_, column("utf8"), row));
  }
}

// With two fields named "a", the first one, at index 0, is found; an empty schema finds nothing.
TEST(FindColumn, FirstOfTwoFieldsWithOneName) {
  const ArrowSchema schema{{{"a", "Int32", platform::ArrowStorage::kInt32},
                            {"b", "Utf8", platform::ArrowStorage::kUtf8},
                            {"a", "Utf8", platform::ArrowStorage::kUtf8}}};
  EXPECT_EQ(find_column(schema, "a"), 0U);
  EXPECT_EQ(find_column(schema, "b"), 1U);
  EXPECT_EQ(find_column(ArrowSchema{}, "a"), std::nullopt);
}

// Both paths fail before any Arrow reading, so the kind is Io and the OS code is kept: EISDIR for
// the fixture folder, ENOENT for the missing file.
TEST(OpenArrowFile, FolderAndMissingFileAreIoErrors) {
  for (const auto& [path, code] : std::vector<std::pair<std::filesystem::path, int>>{
           {fixture(""), EISDIR}, {fixture("absent.arrow"), ENOENT}}) {
    const auto file = open_arrow_file(path);
    ASSERT_FALSE(file.has_value()) << path;
    ASSERT_EQ(file.error().kind(), PipelineError::Kind::Io) << path;
    EXPECT_EQ(file.error().as_io()->os_code, code) << path;
  }
}

class ArrowInputFiles : public ::testing::Test {
 protected:
  // The process id in the folder name keeps test processes running side by side from sharing a
  // folder; TearDown removes it with all it holds.
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("corvane_arrow_input_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Written in binary so the bytes reach the file unchanged.
  std::filesystem::path write(std::string_view name, const std::string& bytes) {
    const auto path = folder_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Reads the whole fixture; a fixture that cannot be opened gives an empty string.
  static std::string fixture_bytes(std::string_view name) {
    std::ifstream in(fixture(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::filesystem::path folder_;
};

TEST_F(ArrowInputFiles, UnreadableMetadataIsAnArrowErrorNamingThePath) {
  // Comma-separated text with an .arrow name opens as a file but holds no Arrow metadata, so the
  // kind is Arrow, not Io.
  const auto path = write("cohort_base.arrow", "person_id,year\np1,2019\n");
  const auto file = open_arrow_file(path);
  ASSERT_FALSE(file.has_value());
  EXPECT_EQ(file.error().kind(), PipelineError::Kind::Arrow);
  EXPECT_THAT(file.error().text(), ::testing::StartsWith(path.string() + ": "));
}

// A link that leads nowhere is no absent file: the file cannot be read, and
// the error says so in the Arrow inputs' own variant, as for a FIFO.
TEST_F(ArrowInputFiles, ALinkThatLeadsNowhereIsAnArrowErrorSayingWhy) {
  // Relative targets resolve against the link's own folder: gone.arrow is never created, and
  // loop.arrow names itself.
  std::filesystem::create_symlink("gone.arrow", folder_ / "dangling.arrow");
  std::filesystem::create_symlink("loop.arrow", folder_ / "loop.arrow");
  const std::pair<const char*, const char*> cases[] = {
      {"dangling.arrow", "symbolic link to \"gone.arrow\" whose target does not exist"},
      {"loop.arrow", "symbolic link to \"loop.arrow\" that leads round a loop of links"}};
  for (const auto& [name, why] : cases) {
    const auto file = open_arrow_file(folder_ / name);
    ASSERT_FALSE(file.has_value()) << name;
    EXPECT_EQ(file.error().kind(), PipelineError::Kind::Arrow);
    EXPECT_EQ(file.error().text(), (folder_ / name).string() + ": " + why);
  }
}

TEST_F(ArrowInputFiles, UnreadableBatchStopsTheIterationWithAnArrowError) {
  // Break the text of the last batch of many_batches.arrow ("113" -> "\xFF13").
  std::string bytes = fixture_bytes("many_batches.arrow");
  // rfind takes the last match, which lies in the last batch; changing one byte there leaves the
  // metadata readable, so the open succeeds and the failure appears only while batches are read.
  const auto at = bytes.rfind("113114");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = '\xFF';
  const auto path = write("broken.arrow", bytes);
  const auto file = open_arrow_file(path);
  ASSERT_TRUE(file.has_value());

  std::size_t visited = 0;
  const Status status = file->for_each_batch([&](const ArrowBatch&) { ++visited; });
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().kind(), PipelineError::Kind::Arrow);
  EXPECT_THAT(status.error().text(), ::testing::StartsWith(path.string() + ": record batch 39: "));
  // Batches 0 to 38 reach the visitor, 39 of them, and the error names batch 39, so the bad batch
  // itself is never visited.
  EXPECT_EQ(visited, 39U);
}

TEST_F(ArrowInputFiles, FileTruncatedDuringTheIterationIsAnArrowErrorNamingIt) {
  const auto path = write("shrinking.arrow", fixture_bytes("many_batches.arrow"));
  const auto file = open_arrow_file(path);
  ASSERT_TRUE(file.has_value());
  std::size_t visited = 0;
  const Status status = file->for_each_batch([&](const ArrowBatch&) {
    // Another process cuts the file to half while it is being read.
    if (++visited == 2) std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
  });
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().kind(), PipelineError::Kind::Arrow);
  EXPECT_THAT(status.error().text(),
              ::testing::MatchesRegex(path.string() +
                                      ": record batch [0-9]+: the file now ends at byte [0-9]+, "
                                      "short of the 11074 bytes it had when it was opened: it "
                                      "was truncated while being read"));
  // The cut is noticed only at a later batch, so the visitor runs more than twice before the error
  // stops the iteration.
  EXPECT_GT(visited, 2U);
}

TEST_F(ArrowInputFiles, IterationVisitsEveryBatchAndStopsAtTheVisitorsError) {
  const ArrowFile file = open_fixture("many_batches.arrow");
  std::vector<std::string> texts;
  // A visitor that returns nothing is accepted as well; the rows of all batches together hold 115
  // texts, the last being "114".
  ASSERT_TRUE(file.for_each_batch([&](const ArrowBatch& batch) {
    const StringColumn text(batch, find_column(file.schema(), "text"));
    for (std::size_t row = 0; row < batch.row_count(); ++row) texts.emplace_back(*text(row));
  }));
  ASSERT_EQ(texts.size(), 115U);
  EXPECT_EQ(texts.back(), "114");

  std::size_t visited = 0;
  // A visitor returning Status stops the walk at its first failure, and that error comes back
  // unchanged, so no batch after the third is visited.
  const Status stopped = file.for_each_batch([&](const ArrowBatch&) -> Status {
    if (++visited == 3) return fail(PipelineError::arrow("stop"));
    return {};
  });
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error().text(), "stop");
  EXPECT_EQ(visited, 3U);
}

}  // namespace
}  // namespace corvane
