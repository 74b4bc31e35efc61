// Stages 3 and 4 on small files written by apache-arrow: which cohort and
// exposure rows are kept, how the exposure rows of a person are summarised, and
// the person records built from both.
#include "data_sources/build_person_dimension.h"
#include "data_sources/load_core_cohort_data.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <omp.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "data_sources/arrow_input.h"
#include "data_sources/input_fixtures.h"
#include "support/lines.h"
#include "support/test_logger.h"

namespace corvane {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using testing::input_fixture;

std::string date_text(const std::optional<platform::Date>& date) {
  if (!date) return "-";
  const platform::CivilDate civil = platform::to_civil(*date);
  return fmt::format("{:04}-{:02}-{:02}", civil.year, civil.month, civil.day);
}

template <typename T>
std::string optional_text(const std::optional<T>& value) {
  return value ? fmt::format("{}", *value) : "-";
}

// One line per record, every field in order, so that a failure shows the whole person.
std::string person_text(const PersonRecord& p) {
  return fmt::format("{}|{}|{}|{}|{}|chapter {}|born {} ({})|scd {} ({})|dx_age {}|ref {}|{}",
                     p.person_id, p.sex, p.municipality, p.region, p.family_id,
                     optional_text(p.first_scd_chapter), date_text(p.birth_date),
                     optional_text(p.birth_year), date_text(p.first_scd_date),
                     optional_text(p.first_scd_year), optional_text(p.dx_age),
                     date_text(p.reference_date), p.is_scd ? "scd" : "non_scd");
}

std::vector<std::string> persons_text(const std::vector<PersonRecord>& persons) {
  std::vector<std::string> lines;
  for (const PersonRecord& person : persons) lines.push_back(person_text(person));
  return lines;
}

std::vector<std::string> cohort_ids(const CoreCohortData& data) {
  std::vector<std::string> ids;
  for (const CohortBaseRow& row : data.cohort_base) ids.emplace_back(row.person_id);
  return ids;
}

Result<CoreCohortData> load(std::string_view cohort, std::string_view scd) {
  return load_core_cohort_data(input_fixture(cohort), input_fixture(scd));
}

// load() with its log line kept off the test's output.
Result<CoreCohortData> load_quietly(std::string_view cohort, std::string_view scd) {
  testing::use_test_logger();
  ::testing::internal::CaptureStdout();
  auto data = load(cohort, scd);
  ::testing::internal::GetCapturedStdout();
  return data;
}

TEST(LoadCoreCohortData, KeepsRowsWithBothKeysInFileOrderAndCountsThem) {
  testing::use_test_logger();
  ::testing::internal::CaptureStdout();
  const auto data = load("cohort_base.arrow", "scd_results.arrow");
  const auto lines = testing::lines_of(::testing::internal::GetCapturedStdout());
  ASSERT_TRUE(data) << pipeline_error_display_fmt(data.error());

  // The null id and p3 (null reference date) are skipped and not counted; both
  // rows of p1 are kept; the empty id is an ordinary id; the empty batch adds nothing.
  EXPECT_THAT(cohort_ids(*data), ElementsAre("p1", "p2", "", "p1", "p4", "p5", "p6"));
  EXPECT_EQ(data->scd_results.size(), 10U);  // 11 rows, one without id
  EXPECT_THAT(
      lines,
      ElementsAre(" WARN cohort_base.arrow: 1 of 9 rows have no person_id; they are not used",
                  " WARN cohort_base.arrow: 1 of 9 rows have no reference_date; they are "
                  "not used",
                  " WARN scd_results.arrow: 1 of 11 rows have no person_id; they are not "
                  "used",
                  " INFO loaded core cohort inputs: cohort_base_rows=7 scd_rows=10"));

  const CohortBaseRow& first = data->cohort_base[0];
  EXPECT_EQ(first.municipality, "0101");
  EXPECT_EQ(first.region, "Hovedstaden");
  EXPECT_EQ(first.family_id, "f1");
  EXPECT_EQ(first.sex, 1);
  EXPECT_EQ(date_text(first.reference_date), "2010-03-01");
  EXPECT_EQ(date_text(first.birth_date), "2005-12-31");
  const CohortBaseRow& second = data->cohort_base[1];
  EXPECT_EQ(second.municipality, std::nullopt);
  EXPECT_EQ(second.region, std::nullopt);
  EXPECT_EQ(second.family_id, std::nullopt);
  EXPECT_EQ(second.birth_date, std::nullopt);
  EXPECT_EQ(data->cohort_base[2].family_id, "");  // present but empty stays empty
  EXPECT_EQ(data->cohort_base[5].sex, std::nullopt);

  const ScdResultRow& undated = data->scd_results[2];
  EXPECT_EQ(undated.person_id, "p1");
  EXPECT_TRUE(undated.is_scd);
  EXPECT_EQ(undated.first_scd_date, std::nullopt);
  EXPECT_EQ(undated.first_scd_chapter, "D58");
  EXPECT_FALSE(data->scd_results[5].is_scd);  // a null flag is false
}

TEST(BuildPersonDimension, OnePersonPerIdFirstRowWinsJoinedWithTheExposureSummary) {
  testing::use_test_logger();
  const auto data = load_quietly("cohort_base.arrow", "scd_results.arrow");
  ASSERT_TRUE(data);
  ::testing::internal::CaptureStdout();
  const std::vector<PersonRecord> persons = build_person_dimension(*data);
  const auto lines = testing::lines_of(::testing::internal::GetCapturedStdout());

  EXPECT_THAT(
      persons_text(persons),
      ElementsAre(
          // The first p1 row wins (the second has sex 2 and other areas). Earliest
          // date 2008-01-01 on a later row without chapter; the only true flag is on
          // an undated row. dx_age is a difference of calendar years.
          "p1|female|0101|Hovedstaden|f1|chapter -|born 2005-12-31 (2005)|"
          "scd 2008-01-01 (2008)|dx_age 3|ref 2010-03-01|scd",
          // No areas or family: "unknown" and the own id. A tie whose first row has
          // no chapter keeps none. No birth date, so no dx_age.
          "p2|male|unknown|unknown|p2|chapter -|born - (-)|scd 2012-01-01 (2012)|dx_age -|"
          "ref 2011-01-01|non_scd",
          // Sex code 0; undated rows only: no date or chapter, but the flag counts.
          "|unknown|0202|Sjaelland||chapter -|born 2012-06-15 (2012)|scd - (-)|dx_age -|"
          "ref 2012-06-15|scd",
          // Sex code 3; born 2005-12-31, diagnosed 2006-01-01: dx_age 1.
          "p4|unknown|0303|unknown|f4|chapter D57|born 2005-12-31 (2005)|"
          "scd 2006-01-01 (2006)|dx_age 1|ref 2013-02-02|scd",
          // No sex code; a tie on the earliest date: the earlier row's chapter.
          "p5|unknown|unknown|Syd|f5|chapter C|born 2008-02-29 (2008)|scd 2009-09-09 (2009)|"
          "dx_age 1|ref 2014-04-04|non_scd",
          // No exposure rows at all.
          "p6|male|0606|Nord|p6|chapter -|born 2016-06-06 (2016)|scd - (-)|dx_age -|"
          "ref 2016-06-06|non_scd"));
  EXPECT_THAT(lines, ElementsAre(" INFO built person dimension: persons=6"));
}

TEST(BuildPersonDimension, ExposureRowsWithoutCohortRowChangeNothing) {
  CoreCohortData data;
  data.cohort_base.push_back(CohortBaseRow{"a", {}, {}, {}, 1, platform::Date{0}, {}});
  data.scd_results.push_back(ScdResultRow{"ghost", "D57", platform::Date{10}, true});
  testing::use_test_logger();
  ::testing::internal::CaptureStdout();
  const auto persons = build_person_dimension(data);
  ::testing::internal::GetCapturedStdout();
  EXPECT_THAT(persons_text(persons),
              ElementsAre("a|female|unknown|unknown|a|chapter -|born - (-)|scd - (-)|dx_age -|"
                          "ref 1970-01-01|non_scd"));
}

TEST(LoadCoreCohortData, ExposureFlagsOfIntegerAndTextColumns) {
  // Rows "two", "zero", "null" hold 2, 0 and null; the text column "true", "1", null.
  struct Case {
    const char* file;
    std::vector<bool> flags;
  };
  for (const Case& c : {Case{"scd_flag_int32.arrow", {true, false, false}},
                        Case{"scd_flag_int64.arrow", {true, false, false}},
                        Case{"scd_flag_utf8.arrow", {false, false, false}}}) {
    SCOPED_TRACE(c.file);
    const auto data = load_quietly("cohort_base.arrow", c.file);
    ASSERT_TRUE(data);
    std::vector<bool> flags;
    for (const ScdResultRow& row : data->scd_results) flags.push_back(row.is_scd);
    EXPECT_EQ(flags, c.flags);
  }
}

TEST(LoadCoreCohortData, ColumnsOfAnotherStorageGiveNoValueAndNoError) {
  struct Case {
    const char* file;
    std::vector<std::string> persons;  // person_text of each, without the common tail
  };
  const std::vector<Case> cases = {
      // A LargeUtf8 id or a Date64 reference date: every row lacks a key.
      {"cohort_id_large_utf8.arrow", {}},
      {"cohort_reference_date64.arrow", {}},
      // Sex codes 1 and 2 stored as Int64 or as text are no codes.
      {"cohort_sex_int64.arrow", {"a|unknown", "b|unknown"}},
      {"cohort_sex_utf8.arrow", {"a|unknown", "b|unknown"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    testing::use_test_logger();
    ::testing::internal::CaptureStdout();
    const auto data = load(c.file, "scd_results.arrow");
    ASSERT_TRUE(data) << pipeline_error_display_fmt(data.error());
    const auto persons = build_person_dimension(*data);
    const auto lines = testing::lines_of(::testing::internal::GetCapturedStdout());
    std::vector<std::string> got;
    for (const PersonRecord& person : persons) got.push_back(person.person_id + "|" + person.sex);
    EXPECT_EQ(got, c.persons);
    EXPECT_THAT(lines, Contains(fmt::format(
                           " INFO loaded core cohort inputs: cohort_base_rows={} scd_rows=10",
                           c.persons.size())));
    EXPECT_THAT(
        lines, Contains(fmt::format(" INFO built person dimension: persons={}", c.persons.size())));
  }
}

TEST(LoadCoreCohortData, MissingRequiredColumns) {
  struct Case {
    const char* cohort;
    const char* scd;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"no_columns.arrow", "scd_results.arrow", "cohort_base.arrow missing person_id"},
      {"reference_date_only.arrow", "scd_results.arrow", "cohort_base.arrow missing person_id"},
      {"person_id_only.arrow", "scd_results.arrow", "cohort_base.arrow missing reference_date"},
      // The cohort file is read first: its error wins.
      {"person_id_only.arrow", "no_columns.arrow", "cohort_base.arrow missing reference_date"},
      {"cohort_base.arrow", "no_columns.arrow", "scd_results.arrow missing person_id"},
      {"cohort_base.arrow", "reference_date_only.arrow", "scd_results.arrow missing person_id"},
      {"cohort_base.arrow", "person_id_only.arrow", "scd_results.arrow missing is_scd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cohort) + " / " + c.scd);
    testing::use_test_logger();
    ::testing::internal::CaptureStdout();
    const auto data = load(c.cohort, c.scd);
    const std::string output = ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(data);
    EXPECT_EQ(data.error().kind(), PipelineError::Kind::Arrow);
    EXPECT_EQ(data.error().text(), c.text);
    // No summary line on failure (the cohort file's WARN lines may come before).
    EXPECT_EQ(output.find("loaded core cohort inputs"), std::string::npos);
  }
}

TEST(LoadCoreCohortData, UnreadableFilesAndBatches) {
  const testing::InputFolder folder;
  const auto damaged = folder.add_damaged_second_batch("damaged.arrow");
  ASSERT_TRUE(open_arrow_file(damaged));  // the file opens; its second batch is bad
  const auto good = input_fixture("two_batches.arrow");
  const auto not_arrow = folder.write("not_arrow.arrow", "person_id,reference_date\n");
  const auto absent = folder.file("absent.arrow");

  struct Case {
    const char* name;
    std::filesystem::path cohort, scd;
    PipelineError::Kind kind;
    std::string text_prefix;
  };
  const std::vector<Case> cases = {
      {"cohort batch", damaged, good, PipelineError::Kind::Arrow, damaged.string() + ": "},
      {"exposure batch", good, damaged, PipelineError::Kind::Arrow, damaged.string() + ": "},
      {"not an Arrow file", not_arrow, good, PipelineError::Kind::Arrow, not_arrow.string() + ": "},
      {"absent cohort", absent, good, PipelineError::Kind::Io, ""},
      {"a folder", good, folder.path(), PipelineError::Kind::Io, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto data = load_core_cohort_data(c.cohort, c.scd);
    ASSERT_FALSE(data);
    EXPECT_EQ(data.error().kind(), c.kind) << pipeline_error_display_fmt(data.error());
    EXPECT_TRUE(data.error().text().starts_with(c.text_prefix)) << data.error().text();
  }

  // The undamaged file reads as both inputs: both batches.
  testing::use_test_logger();
  ::testing::internal::CaptureStdout();
  const auto data = load_core_cohort_data(good, good);
  const auto lines = testing::lines_of(::testing::internal::GetCapturedStdout());
  ASSERT_TRUE(data);
  // The file lacks the optional columns: a WARN line each, then the summary.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), " INFO loaded core cohort inputs: cohort_base_rows=3 scd_rows=3");
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_THAT(lines[i], ::testing::MatchesRegex(" WARN [a-z_]+\\.arrow: no column .*"));
  }
  EXPECT_THAT(cohort_ids(*data), ElementsAre("a1", "a2", "second-batch-marker"));
}

// The rows of the many-block files as one plain pass over each batch's cells
// gives them: a row per kept row, every field, in file order.
std::string cohort_row_text(std::string_view id, std::optional<std::string_view> municipality,
                            std::optional<std::string_view> region,
                            std::optional<std::string_view> family, std::optional<std::int32_t> sex,
                            platform::Date reference, std::optional<platform::Date> birth) {
  return fmt::format("{}|{}|{}|{}|{}|{}|{}", id, optional_text(municipality), optional_text(region),
                     optional_text(family), optional_text(sex), date_text(reference),
                     date_text(birth));
}

std::string scd_row_text(std::string_view id, std::optional<std::string_view> chapter,
                         std::optional<platform::Date> date, bool flag) {
  return fmt::format("{}|{}|{}|{}", id, optional_text(chapter), date_text(date), flag);
}

struct PlainRows {
  std::vector<std::string> cohort, scd;
  std::vector<CohortBaseRow> cohort_rows;
  std::vector<ScdResultRow> scd_rows;
  std::vector<ArrowBatch> batches;  // what the rows' texts point into
};

PlainRows read_plainly(const std::filesystem::path& cohort, const std::filesystem::path& scd) {
  PlainRows out;
  const auto cohort_file = open_arrow_file(cohort);
  const auto scd_file = open_arrow_file(scd);
  EXPECT_TRUE(cohort_file && scd_file);
  if (!cohort_file || !scd_file) return out;
  for (std::size_t index = 0; index < cohort_file->batch_count(); ++index) {
    auto batch = cohort_file->read_batch(index);
    EXPECT_TRUE(batch);
    if (!batch) return out;
    const ArrowSchema& schema = cohort_file->schema();
    const StringColumn ids(*batch, find_column(schema, "person_id"));
    const DateColumn references(*batch, find_column(schema, "reference_date"));
    const DateColumn births(*batch, find_column(schema, "birth_date"));
    const StringColumn municipalities(*batch, find_column(schema, "municipality"));
    const StringColumn regions(*batch, find_column(schema, "region"));
    const StringColumn families(*batch, find_column(schema, "family_id"));
    const auto sexes = column_at(*batch, find_column(schema, "sex"))->int32();
    for (std::size_t row = 0; row < batch->row_count(); ++row) {
      if (!ids(row) || !references(row)) continue;
      const CohortBaseRow kept{*ids(row),        municipalities(row), regions(row), families(row),
                               sexes->cell(row), *references(row),    births(row)};
      out.cohort_rows.push_back(kept);
      out.cohort.push_back(cohort_row_text(kept.person_id, kept.municipality, kept.region,
                                           kept.family_id, kept.sex, kept.reference_date,
                                           kept.birth_date));
    }
    out.batches.push_back(std::move(*batch));
  }
  for (std::size_t index = 0; index < scd_file->batch_count(); ++index) {
    auto batch = scd_file->read_batch(index);
    EXPECT_TRUE(batch);
    if (!batch) return out;
    const ArrowSchema& schema = scd_file->schema();
    const StringColumn ids(*batch, find_column(schema, "person_id"));
    const DateColumn dates(*batch, find_column(schema, "first_scd_date"));
    const StringColumn chapters(*batch, find_column(schema, "first_scd_chapter"));
    const auto flags = column_at(*batch, find_column(schema, "is_scd"))->boolean();
    for (std::size_t row = 0; row < batch->row_count(); ++row) {
      if (!ids(row)) continue;
      const ScdResultRow kept{*ids(row), chapters(row), dates(row),
                              flags->cell(row).value_or(false)};
      out.scd_rows.push_back(kept);
      out.scd.push_back(
          scd_row_text(kept.person_id, kept.first_scd_chapter, kept.first_scd_date, kept.is_scd));
    }
    out.batches.push_back(std::move(*batch));
  }
  return out;
}

// The persons as a join through ordered maps gives them.
std::vector<std::string> persons_by_maps(const PlainRows& rows) {
  struct Exposure {
    std::optional<platform::Date> date;
    std::optional<std::string> chapter;
    bool flag = false;
  };
  std::map<std::string, Exposure, std::less<>> exposures;
  for (const ScdResultRow& row : rows.scd_rows) {
    Exposure& exposure = exposures[std::string(row.person_id)];
    exposure.flag = exposure.flag || row.is_scd;
    if (row.first_scd_date && (!exposure.date || *row.first_scd_date < *exposure.date)) {
      exposure.date = row.first_scd_date;
      exposure.chapter.reset();
      if (row.first_scd_chapter) exposure.chapter = std::string(*row.first_scd_chapter);
    }
  }
  std::set<std::string, std::less<>> seen;
  std::vector<std::string> lines;
  for (const CohortBaseRow& row : rows.cohort_rows) {
    if (!seen.emplace(row.person_id).second) continue;
    const auto found = exposures.find(row.person_id);
    const Exposure exposure = found == exposures.end() ? Exposure{} : found->second;
    PersonRecord person;
    person.person_id = std::string(row.person_id);
    person.sex = row.sex == 1 ? "female" : row.sex == 2 ? "male" : "unknown";
    person.municipality = std::string(row.municipality.value_or("unknown"));
    person.region = std::string(row.region.value_or("unknown"));
    person.family_id = std::string(row.family_id.value_or(row.person_id));
    person.first_scd_chapter = exposure.chapter;
    if (row.birth_date) person.birth_year = platform::to_civil(*row.birth_date).year;
    if (exposure.date) person.first_scd_year = platform::to_civil(*exposure.date).year;
    if (person.birth_year && person.first_scd_year) {
      person.dx_age = *person.first_scd_year - *person.birth_year;
    }
    person.birth_date = row.birth_date;
    person.reference_date = row.reference_date;
    person.first_scd_date = exposure.date;
    person.is_scd = exposure.flag;
    lines.push_back(person_text(person));
  }
  return lines;
}

// The rows are shared out among threads in blocks and the ids joined in
// partitions: at any number of threads the result is that of one plain pass.
TEST(CoreCohortStages, RowsAndPersonsOfManyBlocksAreThoseOfOnePlainPass) {
  const auto cohort = input_fixture("cohort_many_blocks.arrow");
  const auto scd = input_fixture("scd_many_blocks.arrow");
  const PlainRows plain = read_plainly(cohort, scd);
  const std::vector<std::string> persons = persons_by_maps(plain);
  // The files are what the test needs: rows skipped, ids repeated, tied dates.
  ASSERT_EQ(plain.cohort.size(), 2544U);
  ASSERT_EQ(plain.scd.size(), 3217U);
  ASSERT_EQ(persons.size(), 900U);

  const int threads_before = omp_get_max_threads();
  for (const int threads : {1, 3, 8}) {
    SCOPED_TRACE(fmt::format("{} threads", threads));
    omp_set_num_threads(threads);
    const auto data = load_quietly("cohort_many_blocks.arrow", "scd_many_blocks.arrow");
    ASSERT_TRUE(data) << pipeline_error_display_fmt(data.error());
    std::vector<std::string> cohort_rows, scd_rows;
    for (const CohortBaseRow& row : data->cohort_base) {
      cohort_rows.push_back(cohort_row_text(row.person_id, row.municipality, row.region,
                                            row.family_id, row.sex, row.reference_date,
                                            row.birth_date));
    }
    for (const ScdResultRow& row : data->scd_results) {
      scd_rows.push_back(
          scd_row_text(row.person_id, row.first_scd_chapter, row.first_scd_date, row.is_scd));
    }
    EXPECT_EQ(cohort_rows, plain.cohort);
    EXPECT_EQ(scd_rows, plain.scd);

    ::testing::internal::CaptureStdout();
    const std::vector<PersonRecord> built = build_person_dimension(*data);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(persons_text(built), persons);
  }
  omp_set_num_threads(threads_before);
}

}  // namespace
}  // namespace corvane
