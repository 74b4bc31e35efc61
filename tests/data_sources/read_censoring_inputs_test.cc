#include "data_sources/read_censoring_inputs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/lines.h"
#include "support/stage_input_files.h"
#include "support/temp_dir.h"
#include "support/test_dates.h"
#include "support/test_logger.h"

namespace corvane {
namespace {

using platform::Date;
using testing::civil;

const std::optional<Date> kNone;

class ReadCensoringInputs : public ::testing::Test {
 protected:
  std::filesystem::path input(std::string_view name) const { return folder_.path() / name; }
  void write(std::string_view name, std::string_view text) const {
    testing::write_bytes(input(name), text);
  }
  // "cohort_analysis.arrow" in the folder, as the committed fixture `fixture`.
  std::optional<std::filesystem::path> cohort_analysis(std::string_view fixture) const {
    testing::copy_fixture(fixture, input("cohort_analysis.arrow"));
    return input("cohort_analysis.arrow");
  }
  Result<CensoringMap> read(const std::optional<std::filesystem::path>& cohort_analysis) const {
    return read_censoring_inputs(folder_.path(), cohort_analysis);
  }

  testing::TempDir folder_;
};

void expect_entry(const CensoringMap& map, std::string_view id, const CensorDates& expected) {
  SCOPED_TRACE(std::string(id));
  const CensorDates* found = map.find(id);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->censor_date, expected.censor_date);
  EXPECT_EQ(found->death_date, expected.death_date);
  EXPECT_EQ(found->emigration_date, expected.emigration_date);
}

TEST_F(ReadCensoringInputs, NoCensoringFileGivesAnEmptyMap) {
  const auto map = read(std::nullopt);
  ASSERT_TRUE(map) << pipeline_error_display_fmt(map.error());
  EXPECT_TRUE(map->empty());
}

TEST_F(ReadCensoringInputs, CohortAnalysisAlone) {
  // Dates are Date32 and, for emigration_date, plain Int32 days; the row
  // without id is skipped, the later row of D replaces the earlier one, and an
  // entry is made even without any date.
  const auto map = read(cohort_analysis("cohort_analysis.arrow"));
  ASSERT_TRUE(map) << pipeline_error_display_fmt(map.error());
  EXPECT_EQ(map->size(), 5u);
  // The cohort-analysis censor date stands even where death and emigration are earlier.
  expect_entry(*map, "A", {civil(2016, 6, 30), civil(2015, 3, 1), civil(2014, 1, 1)});
  expect_entry(*map, "B", {kNone, kNone, kNone});
  expect_entry(*map, "D", {civil(2019, 12, 31), kNone, kNone});
  expect_entry(*map, "E", {civil(2016, 2, 1), civil(2016, 2, 1), kNone});
  expect_entry(*map, "F", {civil(2013, 5, 5), kNone, civil(2013, 5, 5)});
}

TEST_F(ReadCensoringInputs, CohortAnalysisWithoutPersonIdContributesNothing) {
  // The file's ids stand under "Person_ID" and "id" only.
  const auto map = read(cohort_analysis("cohort_analysis_no_person_id.arrow"));
  ASSERT_TRUE(map) << pipeline_error_display_fmt(map.error());
  EXPECT_TRUE(map->empty());
}

TEST_F(ReadCensoringInputs, SixtyFourBitDatesGiveNoValue) {
  // censor_date is Date64 and emigration_date a timestamp: neither is read, so
  // A's censor date is its 32-bit death date and B has an entry without dates.
  const auto map = read(cohort_analysis("cohort_analysis_64bit_dates.arrow"));
  ASSERT_TRUE(map) << pipeline_error_display_fmt(map.error());
  EXPECT_EQ(map->size(), 2u);
  expect_entry(*map, "A", {civil(2016, 1, 1), civil(2016, 1, 1), kNone});
  expect_entry(*map, "B", {kNone, kNone, kNone});
}

// The vnds and dod tables of the combination test, as CSV and as JSON.
constexpr std::string_view kVndsCsv =
    "person_id,last_emigration,last_event_date,last_event_type,n_migrations\n"
    "B,2018-01-01,,,1\n"
    "B,2017-12-01,,,1\n"
    "A,2013-01-01,,,1\n"
    "G,2019/05/01,2019-04-04,EMIGRATION,2\n"
    " G ,2001-01-01,,,1\n";
constexpr std::string_view kVndsJson = R"([
  {"person_id": "B", "last_emigration": "2018-01-01", "n_migrations": 1},
  {"person_id": "B", "last_emigration": "2017-12-01"},
  {"person_id": "A", "last_emigration": "2013-01-01"},
  {"person_id": "G", "last_emigration": "2019/05/01", "last_event_date": "2019-04-04",
   "last_event_type": "EMIGRATION"},
  {"person_id": " G ", "last_emigration": "2001-01-01"},
  {}
])";
constexpr std::string_view kDodCsv =
    "person_id,death_date\n"
    "B,2017-05-01\n"
    "E,2015-01-01\n"
    "F,2013-01-01\n"
    "H, 2020-03-01 \n"
    "H,2021-01-01\n"
    "   ,2000-01-01\n";
constexpr std::string_view kDodJson = R"([
  {"person_id": "B", "death_date": "2017-05-01"},
  {"person_id": "E", "death_date": "2015-01-01"},
  {"person_id": "F", "death_date": "2013-01-01"},
  {"person_id": "H", "death_date": " 2020-03-01 "},
  {"person_id": "H", "death_date": "2021-01-01"},
  {"person_id": "   ", "death_date": "2000-01-01"}
])";

TEST_F(ReadCensoringInputs, CombinesCohortAnalysisWithVndsAndDodInEitherForm) {
  struct Form {
    const char* name;
    const char* extension;
    std::string_view vnds;
    std::string_view dod;
  };
  for (const Form& form :
       {Form{"csv", ".csv", kVndsCsv, kDodCsv}, Form{"json", ".json", kVndsJson, kDodJson}}) {
    SCOPED_TRACE(form.name);
    const testing::TempDir folder;
    testing::copy_fixture("cohort_analysis.arrow", folder.path() / "cohort_analysis.arrow");
    testing::write_bytes(folder.path() / (std::string("vnds_person_summary") + form.extension),
                         form.vnds);
    testing::write_bytes(folder.path() / (std::string("dod_deaths") + form.extension), form.dod);

    const auto map = read_censoring_inputs(folder.path(), folder.path() / "cohort_analysis.arrow");
    ASSERT_TRUE(map) << pipeline_error_display_fmt(map.error());
    EXPECT_EQ(map->size(), 8u);
    // Cohort-analysis dates win over the vnds and dod dates.
    expect_entry(*map, "A", {civil(2016, 6, 30), civil(2015, 3, 1), civil(2014, 1, 1)});
    // Null cohort-analysis dates: the dod death, the latest vnds emigration and
    // the earlier of the two as censor date.
    expect_entry(*map, "B", {civil(2017, 5, 1), civil(2017, 5, 1), civil(2018, 1, 1)});
    expect_entry(*map, "D", {civil(2019, 12, 31), kNone, kNone});
    expect_entry(*map, "E", {civil(2016, 2, 1), civil(2016, 2, 1), kNone});
    expect_entry(*map, "F", {civil(2013, 1, 1), civil(2013, 1, 1), civil(2013, 5, 5)});
    // An unreadable last_emigration falls back to the emigration event's date;
    // an id with blanks is a key of its own.
    expect_entry(*map, "G", {civil(2019, 4, 4), kNone, civil(2019, 4, 4)});
    expect_entry(*map, " G ", {civil(2001, 1, 1), kNone, civil(2001, 1, 1)});
    // A blank-padded death date is read; the earliest death counts.
    expect_entry(*map, "H", {civil(2020, 3, 1), civil(2020, 3, 1), kNone});
    EXPECT_EQ(map->find("   "), nullptr);
  }
}

TEST_F(ReadCensoringInputs, JsonIsReadOnlyWhenTheCsvIsAbsent) {
  write("vnds_person_summary.csv", "person_id,last_emigration\nC,2015-01-01\n");
  write("vnds_person_summary.json", R"([{"person_id": "J", "last_emigration": "2016-01-01"}])");
  write("dod_deaths.json", R"([{"person_id": "K", "death_date": "2017-01-01"}])");
  const auto map = read(std::nullopt);
  ASSERT_TRUE(map) << pipeline_error_display_fmt(map.error());
  EXPECT_EQ(map->size(), 2u);
  expect_entry(*map, "C", {civil(2015, 1, 1), kNone, civil(2015, 1, 1)});
  expect_entry(*map, "K", {civil(2017, 1, 1), civil(2017, 1, 1), kNone});
  EXPECT_EQ(map->find("J"), nullptr);
}

// An empty CSV file used to be read as a file without records and left out
// without a word. It lacks every column, and says so; a header without rows is
// a file with nothing to use, and stays silent.
TEST_F(ReadCensoringInputs, AnEmptyCsvIsNotUsedWithAWarnLine) {
  constexpr std::string_view kDodJsonK = R"([{"person_id": "K", "death_date": "2017-01-01"}])";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string_view, std::string_view>> files;
    std::vector<std::string> warnings;
  };
  const std::string dod_empty =
      " WARN dod_deaths.csv: no column person_id (the file is empty); the file is not used";
  const std::vector<Case> cases = {
      {"empty dod", {{"dod_deaths.csv", ""}}, {dod_empty}},
      {"empty vnds",
       {{"vnds_person_summary.csv", ""}},
       {" WARN vnds_person_summary.csv: no column person_id (the file is empty); the file is not "
        "used"}},
      {"dod of line breaks only", {{"dod_deaths.csv", "\n\r\n\n"}}, {dod_empty}},
      {"dod of a byte order mark only", {{"dod_deaths.csv", "\xEF\xBB\xBF"}}, {dod_empty}},
      // The CSV is read when it is there, empty or not; its JSON is not read instead.
      {"empty dod beside its JSON",
       {{"dod_deaths.csv", ""}, {"dod_deaths.json", kDodJsonK}},
       {dod_empty}},
      {"dod header without rows", {{"dod_deaths.csv", "person_id,death_date\n"}}, {}},
      {"vnds header without rows", {{"vnds_person_summary.csv", "person_id,last_emigration"}}, {}},
      {"JSON array without elements", {{"dod_deaths.json", "[]"}}, {}},
  };
  testing::use_test_logger();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempDir folder;
    for (const auto& [name, text] : c.files) testing::write_bytes(folder.path() / name, text);
    ::testing::internal::CaptureStdout();
    const auto map = read_censoring_inputs(folder.path(), std::nullopt);
    const std::vector<std::string> lines =
        testing::lines_of(::testing::internal::GetCapturedStdout());
    ASSERT_TRUE(map) << pipeline_error_display_fmt(map.error());
    EXPECT_TRUE(map->empty());
    EXPECT_EQ(lines, c.warnings);
  }
}

// An empty JSON file holds no JSON value: it does not parse.
TEST_F(ReadCensoringInputs, AnEmptyJsonFileIsAJsonError) {
  for (const char* name : {"dod_deaths.json", "vnds_person_summary.json"}) {
    SCOPED_TRACE(name);
    const testing::TempDir folder;
    testing::write_bytes(folder.path() / name, "");
    const auto map = read_censoring_inputs(folder.path(), std::nullopt);
    ASSERT_FALSE(map);
    EXPECT_EQ(pipeline_error_debug_fmt(map.error()),
              "Json(Error(\"syntax error while parsing value - unexpected end of input; expected "
              "'[', '{', or a literal\", line: 1, column: 1, path: \"" +
                  (folder.path() / name).string() + "\"))");
  }
}

TEST_F(ReadCensoringInputs, MalformedCsvFailsEvenWithAJsonBesideIt) {
  write("dod_deaths.csv", "person_id,death_date\nK,2017-01-01,extra\n");
  write("dod_deaths.json", R"([{"person_id": "K", "death_date": "2017-01-01"}])");
  const auto map = read(std::nullopt);
  ASSERT_FALSE(map);
  EXPECT_EQ(map.error().kind(), PipelineError::Kind::Csv);
}

// Failures come in the order of the steps: opening "cohort_analysis.arrow",
// reading its batches, the vnds table, the dod table.
TEST_F(ReadCensoringInputs, TheFirstFailingStepGivesTheError) {
  constexpr std::string_view kBadCsv = "person_id,x\np1,1,2\n";
  constexpr std::string_view kBadJson = "[{\"person_id\": ";
  enum class Cohort { Absent, Good, Truncated, Folder, DamagedBatch };
  struct Case {
    const char* name;
    Cohort cohort;
    bool bad_vnds;
    bool bad_dod;
    PipelineError::Kind kind;
    std::string text_start;  // after the folder path, for Arrow errors
  };
  const std::vector<Case> cases = {
      {"cohort analysis cannot be read", Cohort::Truncated, true, true, PipelineError::Kind::Arrow,
       "/cohort_analysis.arrow: "},
      {"cohort analysis is a folder", Cohort::Folder, true, true, PipelineError::Kind::Io, ""},
      {"second batch cannot be read", Cohort::DamagedBatch, true, true, PipelineError::Kind::Arrow,
       "/cohort_analysis.arrow: record batch 1: "},
      {"vnds before dod", Cohort::Good, true, true, PipelineError::Kind::Csv, ""},
      {"vnds without cohort analysis", Cohort::Absent, true, true, PipelineError::Kind::Csv, ""},
      {"dod", Cohort::Good, false, true, PipelineError::Kind::Json, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempDir folder;
    const std::filesystem::path path = folder.path() / "cohort_analysis.arrow";
    switch (c.cohort) {
      case Cohort::Absent:
        break;
      case Cohort::Good:
        testing::copy_fixture("cohort_analysis.arrow", path);
        break;
      case Cohort::Truncated:
        testing::copy_truncated_fixture("cohort_analysis.arrow", path);
        break;
      case Cohort::Folder:
        std::filesystem::create_directory(path);
        break;
      case Cohort::DamagedBatch:
        testing::copy_damaged_fixture("cohort_analysis.arrow", "moved-abroad", path);
        break;
    }
    if (c.bad_vnds) testing::write_bytes(folder.path() / "vnds_person_summary.csv", kBadCsv);
    if (c.bad_dod) testing::write_bytes(folder.path() / "dod_deaths.json", kBadJson);

    const auto map = read_censoring_inputs(
        folder.path(), c.cohort == Cohort::Absent ? std::nullopt : std::optional(path));
    ASSERT_FALSE(map);
    EXPECT_EQ(map.error().kind(), c.kind) << pipeline_error_display_fmt(map.error());
    if (c.kind == PipelineError::Kind::Arrow) {
      EXPECT_THAT(map.error().text(), ::testing::StartsWith(folder.path().string() + c.text_start));
    }
  }
}

}  // namespace
}  // namespace corvane
