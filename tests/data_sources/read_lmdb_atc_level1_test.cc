/*
 * Checks read_lmdb_atc_level1 against committed Arrow fixtures by turning each row it returns into
 * one text line, so a whole result can be matched in order. rows_text reports a failed Result as a
 * test failure and yields no lines, so any row expectation fails with it. The tests cover which
 * rows survive null and blank cells, how column types become numbers, inputs that give no rows
 * without an error, and the error kind and text for missing columns, a damaged batch and an absent
 * file.
 */
#include "data_sources/read_lmdb_atc_level1.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data_sources/arrow_input.h"
#include "data_sources/input_fixtures.h"

namespace corvane {
namespace {

using ::testing::ElementsAre;
using testing::input_fixture;

// Brackets around person_id and atc_code keep leading and trailing blanks visible, so an id " 12"
// shows as "[ 12]". After ADD_FAILURE it returns an empty vector rather than dereferencing the
// error, and any non-empty ElementsAre then fails too.
std::vector<std::string> rows_text(const Result<std::vector<LmdbAtcRow>>& rows) {
  if (!rows) {
    ADD_FAILURE() << pipeline_error_display_fmt(rows.error());
    return {};
  }
  std::vector<std::string> texts;
  for (const LmdbAtcRow& row : *rows) {
    texts.push_back(fmt::format("[{}] [{}] {} {} {} {}", row.person_id, row.atc_code, row.dispenses,
                                row.packages, row.volume, row.year));
  }
  return texts;
}

TEST(ReadLmdbAtcLevel1, KeepsUsableRowsInFileOrderWithTheirBlanks) {
  // Rows: (" 12", 2019, "N ", 3) twice; ("p2", 2020, null code); (null id);
  // ("p3", null year); ("p4", 2021, "B", null dispenses). No packages or volume.
  EXPECT_THAT(rows_text(read_lmdb_atc_level1(input_fixture("lmdb_atc_level1.arrow"))),
              ElementsAre("[ 12] [N ] 3 0 0 2019", "[ 12] [N ] 3 0 0 2019", "[p4] [B] 0 0 0 2021"));
}

TEST(ReadLmdbAtcLevel1, Int32DispensesGiveZeroAndPackagesAndVolumeAreNumeric) {
  // dispenses Int32 (5, 6), packages Int64 (2, null), volume Float64 (null, 0.5).
  EXPECT_THAT(rows_text(read_lmdb_atc_level1(input_fixture("atc_int32_dispenses.arrow"))),
              ElementsAre("[p1] [A] 0 2 0 2019", "[p2] [C] 0 0 0.5 2020"));
}

TEST(ReadLmdbAtcLevel1, NoRowsWithoutAnError) {
  // No path at all means no input: the result is an empty vector, not an error.
  EXPECT_THAT(rows_text(read_lmdb_atc_level1(std::nullopt)), ElementsAre());
  for (const char* fixture : {"atc_no_batches.arrow", "atc_year_int64.arrow",
                              "atc_code_large_utf8.arrow", "person_id_large_utf8.arrow"}) {
    SCOPED_TRACE(fixture);
    EXPECT_THAT(rows_text(read_lmdb_atc_level1(input_fixture(fixture))), ElementsAre());
  }
}

TEST(ReadLmdbAtcLevel1, Failures) {
  const testing::InputFolder folder;
  const auto damaged = folder.add_damaged_second_batch("lmdb_atc_level1.arrow");
  // The damaged copy still opens, so the failure expected below must come from reading its second
  // batch and not from opening the file.
  ASSERT_TRUE(open_arrow_file(damaged));
  struct Case {
    const char* name;
    std::filesystem::path path;
    PipelineError::Kind kind;
    std::string text;  // the whole text, or its start when it ends in ": "
  };
  const std::vector<Case> cases = {
      {"no columns", input_fixture("no_columns.arrow"), PipelineError::Kind::Arrow,
       "lmdb_atc_level1.arrow missing required columns"},
      {"no atc_code or dispenses", input_fixture("person_id_year.arrow"),
       PipelineError::Kind::Arrow, "lmdb_atc_level1.arrow missing required columns"},
      {"unreadable second batch", damaged, PipelineError::Kind::Arrow, damaged.string() + ": "},
      {"absent file", folder.file("absent.arrow"), PipelineError::Kind::Io, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto rows = read_lmdb_atc_level1(c.path);
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error().kind(), c.kind);
    // A text ending in ": " is a path prefix whose message after it is not pinned, so only the
    // start is compared; any other text must match whole.
    if (c.text.ends_with(": ")) {
      EXPECT_TRUE(rows.error().text().starts_with(c.text)) << rows.error().text();
    } else {
      EXPECT_EQ(rows.error().text(), c.text);
    }
  }
  // Undamaged, both batches are read.
  EXPECT_THAT(rows_text(read_lmdb_atc_level1(input_fixture("two_batches.arrow"))),
              ElementsAre("[a1] [N] 1 0 0 2019", "[a2] [N] 1 0 0 2019",
                          "[second-batch-marker] [N] 1 0 0 2019"));
}

}  // namespace
}  // namespace corvane
