// The four Arrow accumulators of stage 5 on small files written by apache-arrow:
// the key test, the column-type rules and the failures.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <omp.h>

#include <functional>
#include <string>
#include <vector>

#include "data_sources/arrow_component_inputs.h"
#include "data_sources/input_fixtures.h"

namespace corvane {
namespace {

using testing::input_fixture;

using Accumulator = std::function<Status(const std::filesystem::path&, ComponentMatrix&)>;

struct NamedAccumulator {
  const char* input;
  Accumulator accumulate;
};

const std::vector<NamedAccumulator>& arrow_accumulators() {
  static const std::vector<NamedAccumulator> all = {
      {"lpr_cost_placeholder.arrow", accumulate_lpr_cost_placeholder},
      {"lmdb_usage.arrow", accumulate_lmdb_usage},
      {"lmdb_cost_placeholder.arrow", accumulate_lmdb_cost_placeholder},
      {"hospital_drugs_usage.arrow",
       [](const std::filesystem::path& path, ComponentMatrix& matrix) {
         return accumulate_hospital_drugs_usage(path, matrix);
       }},
  };
  return all;
}

ComponentMatrix accumulated(const Accumulator& accumulate, std::string_view fixture) {
  ComponentMatrix matrix;
  const Status status = accumulate(input_fixture(fixture), matrix);
  if (!status) ADD_FAILURE() << fixture << ": " << pipeline_error_display_fmt(status.error());
  return matrix;
}

// The entry of a key, or an all-zero stand-in after a failure.
const PersonYearSums& entry(const ComponentMatrix& matrix, std::string_view id, std::int32_t year) {
  static const PersonYearSums kNoSums;
  const PersonYearSums* found = matrix.find_sums(id, year);
  if (found == nullptr) ADD_FAILURE() << "no entry (" << id << ", " << year << ")";
  return found ? *found : kNoSums;
}

TEST(AccumulateLprCostPlaceholder, EveryKeyedRowIsAnEpisodeWithItsInt64Contacts) {
  // Contact counts 2, null and 5 and no cost column.
  const ComponentMatrix matrix =
      accumulated(accumulate_lpr_cost_placeholder, "lpr_three_rows.arrow");
  ASSERT_EQ(matrix.size(), 1U);
  const PersonYearSums& p1 = entry(matrix, "p1", 2019);
  EXPECT_EQ(p1.lpr_episodes, 3);
  EXPECT_EQ(p1.lpr_contacts, 7);
  EXPECT_FALSE(p1.lpr_cost_observed);
  EXPECT_EQ(p1.lpr_observed_cost, 0);
}

TEST(AccumulateLprCostPlaceholder, OneRowWithCostZeroIsOneObservedCostRow) {
  const ComponentMatrix matrix =
      accumulated(accumulate_lpr_cost_placeholder, "lpr_three_rows_zero_cost.arrow");
  const PersonYearSums& p1 = entry(matrix, "p1", 2019);
  EXPECT_EQ(p1.lpr_episodes, 3);
  EXPECT_TRUE(p1.lpr_cost_observed);
  EXPECT_EQ(p1.lpr_observed_cost, 0);
}

TEST(AccumulateLprCostPlaceholder, Int32ContactCountsAddNothing) {
  const ComponentMatrix matrix =
      accumulated(accumulate_lpr_cost_placeholder, "lpr_int32_contacts.arrow");
  const PersonYearSums& p1 = entry(matrix, "p1", 2019);
  EXPECT_EQ(p1.lpr_episodes, 2);
  EXPECT_EQ(p1.lpr_contacts, 0);
}

TEST(ArrowComponentInputs, KeyTestTakesIdsUnchangedAndSkipsNullKeys) {
  // Ids " P1", "P1", null, "" and "P1" with years 2019 four times and a null last.
  const ComponentMatrix matrix = accumulated(accumulate_lpr_cost_placeholder, "lpr_keys.arrow");
  EXPECT_EQ(matrix.size(), 3U);
  EXPECT_EQ(entry(matrix, " P1", 2019).lpr_episodes, 1);  // the blank is kept
  EXPECT_EQ(entry(matrix, "P1", 2019).lpr_episodes, 1);   // the null-year row adds nothing
  EXPECT_EQ(entry(matrix, "", 2019).lpr_episodes, 1);     // an empty id is an id
}

TEST(AccumulateLmdbUsage, SumsDispensesPackagesAndVolume) {
  // p1 2019: (3, 10, 1.5) and (null, null, 2.5); p2 2020: (4294967295, 1, null).
  const ComponentMatrix matrix = accumulated(accumulate_lmdb_usage, "lmdb_usage.arrow");
  ASSERT_EQ(matrix.size(), 2U);
  const PersonYearSums& p1 = entry(matrix, "p1", 2019);
  EXPECT_EQ(p1.lmdb_dispenses, 3);
  EXPECT_EQ(p1.lmdb_packages, 10);  // an Int32 column is numeric
  EXPECT_EQ(p1.lmdb_volume, 4.0);
  const PersonYearSums& p2 = entry(matrix, "p2", 2020);
  EXPECT_EQ(p2.lmdb_dispenses, 4294967295.0);
  EXPECT_EQ(p2.lmdb_packages, 1);
  EXPECT_EQ(p2.lmdb_volume, 0);
}

TEST(AccumulateLmdbUsage, BatchLongerThanABlockOfRows) {
  // 600 rows: person "p" + r % 7, year 2000 + r % 3, dispenses r, packages 1,
  // volume 0.5; the id of every 100th row is null.
  const ComponentMatrix matrix = accumulated(accumulate_lmdb_usage, "lmdb_usage_long_batch.arrow");
  ComponentMatrix expected;
  for (int r = 0; r < 600; ++r) {
    if (r % 100 == 99) continue;
    PersonYearSums& e = expected.find_or_create("p" + std::to_string(r % 7), 2000 + r % 3);
    e.lmdb_dispenses += r;
    e.lmdb_packages += 1;
    e.lmdb_volume += 0.5;
  }
  ASSERT_EQ(matrix.size(), expected.size());
  expected.for_each_sums([&](std::string_view id, std::int32_t year, const PersonYearSums& e) {
    const PersonYearSums& got = entry(matrix, id, year);
    EXPECT_EQ(got.lmdb_dispenses, e.lmdb_dispenses) << id << " " << year;
    EXPECT_EQ(got.lmdb_packages, e.lmdb_packages) << id << " " << year;
    EXPECT_EQ(got.lmdb_volume, e.lmdb_volume) << id << " " << year;
  });
}

TEST(AccumulateLmdbUsage, Int64DispensesStillCreateEntries) {
  const ComponentMatrix matrix =
      accumulated(accumulate_lmdb_usage, "lmdb_usage_int64_dispenses.arrow");
  ASSERT_EQ(matrix.size(), 2U);
  for (const auto& [id, year] : {std::pair{"p1", 2019}, std::pair{"p2", 2020}}) {
    const PersonYearSums& e = entry(matrix, id, year);
    EXPECT_EQ(e.lmdb_dispenses, 0);
    EXPECT_EQ(e.lmdb_packages, 0);  // no packages or volume column
    EXPECT_EQ(e.lmdb_volume, 0);
  }
}

TEST(AccumulateLmdbCostPlaceholder, OnlyRowsWithACostCreateEntries) {
  // p1 2019 120.5; p2 2019 null; p3 2020 0.25 and 0.
  const ComponentMatrix matrix =
      accumulated(accumulate_lmdb_cost_placeholder, "lmdb_cost_placeholder.arrow");
  EXPECT_EQ(matrix.size(), 2U);
  EXPECT_EQ(matrix.find_sums("p2", 2019), nullptr);
  EXPECT_EQ(entry(matrix, "p1", 2019).lmdb_observed_cost, 120.5);
  EXPECT_TRUE(entry(matrix, "p1", 2019).lmdb_cost_observed);
  EXPECT_EQ(entry(matrix, "p1", 2019).lmdb_dispenses, 0);
  EXPECT_EQ(entry(matrix, "p3", 2020).lmdb_observed_cost, 0.25);
  EXPECT_TRUE(entry(matrix, "p3", 2020).lmdb_cost_observed);
}

TEST(AccumulateLmdbCostPlaceholder, BatchesSharedOutAmongThreadsAddAsRowByRow) {
  // Two batches of 6000 rows with null ids, years and costs here and there (see
  // the fixture): at any thread count every kept row is added in row order, so
  // the entries, their order and the rounding of every sum are those of
  // adding the rows one by one.
  ComponentMatrix expected(1);
  for (int r = 0; r < 12000; ++r) {
    if (r % 97 == 5 || r % 89 == 7 || r % 83 == 11) continue;
    PersonYearSums& e =
        expected.find_or_create("p" + std::to_string(r * 7919 % 1500), 2000 + r % 4);
    e.lmdb_observed_cost += (r % 1000) / 10.0;
    e.lmdb_cost_observed = true;
  }
  const auto texts = [](const ComponentMatrix& matrix) {
    std::vector<std::string> lines;
    matrix.for_each_sums([&](std::string_view id, std::int32_t year, const PersonYearSums& e) {
      lines.push_back(
          fmt::format("{} {} {:a} {}", id, year, e.lmdb_observed_cost, e.lmdb_cost_observed));
    });
    return lines;
  };
  const std::vector<std::string> want = texts(expected);
  ASSERT_EQ(want.size(), 1500U);  // a person has one year, of some eight rows
  const int before = omp_get_max_threads();
  for (const int threads : {1, 3, 8}) {
    SCOPED_TRACE(fmt::format("{} threads", threads));
    omp_set_num_threads(threads);
    const ComponentMatrix matrix =
        accumulated(accumulate_lmdb_cost_placeholder, "lmdb_cost_many_rows.arrow");
    omp_set_num_threads(before);
    EXPECT_EQ(texts(matrix), want);
  }
}

TEST(AccumulateHospitalDrugsUsage, SumsDispensesAndAdministrationPrices) {
  ComponentMatrix matrix;
  ASSERT_TRUE(accumulate_hospital_drugs_usage(input_fixture("hospital_drugs_usage.arrow"), matrix));
  ASSERT_EQ(matrix.size(), 2U);
  EXPECT_EQ(entry(matrix, "p1", 2019).hospital_drug_dispenses, 2);  // 2 and null
  EXPECT_EQ(entry(matrix, "p1", 2019).hospital_drug_cost, 1000.25);
  EXPECT_EQ(entry(matrix, "p2", 2020).hospital_drug_dispenses, 1);
  EXPECT_EQ(entry(matrix, "p2", 2020).hospital_drug_cost, 99.5);

  ComponentMatrix untouched;
  ASSERT_TRUE(accumulate_hospital_drugs_usage(std::nullopt, untouched));  // no path, no read
  EXPECT_TRUE(untouched.empty());
}

TEST(ArrowComponentInputs, KeyColumnsOfAnotherStorageMakeTheInputAddNothing) {
  // Both files hold every column the four inputs want; one has an Int64 year,
  // the other a LargeUtf8 person_id.
  for (const char* fixture : {"year_int64.arrow", "person_id_large_utf8.arrow"}) {
    for (const NamedAccumulator& input : arrow_accumulators()) {
      SCOPED_TRACE(std::string(input.input) + " from " + fixture);
      ComponentMatrix matrix;
      const Status status = input.accumulate(input_fixture(fixture), matrix);
      EXPECT_TRUE(status) << pipeline_error_display_fmt(status.error());
      EXPECT_TRUE(matrix.empty());
    }
  }
}

TEST(ArrowComponentInputs, MissingRequiredColumns) {
  struct Case {
    const char* input;
    const char* fixture;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"lpr_cost_placeholder.arrow", "no_columns.arrow",
       "lpr_cost_placeholder.arrow missing person_id/year"},
      {"lpr_cost_placeholder.arrow", "person_id_only.arrow",
       "lpr_cost_placeholder.arrow missing person_id/year"},
      {"lmdb_usage.arrow", "no_columns.arrow", "lmdb_usage.arrow missing person_id/year/dispenses"},
      {"lmdb_usage.arrow", "person_id_year.arrow",
       "lmdb_usage.arrow missing person_id/year/dispenses"},
      {"lmdb_cost_placeholder.arrow", "no_columns.arrow",
       "lmdb_cost_placeholder.arrow missing person_id/year/cost"},
      {"lmdb_cost_placeholder.arrow", "person_id_year.arrow",
       "lmdb_cost_placeholder.arrow missing person_id/year/cost"},
      {"hospital_drugs_usage.arrow", "no_columns.arrow",
       "hospital_drugs_usage.arrow missing required columns"},
      // person_id, year and dispenses but no adm_price.
      {"hospital_drugs_usage.arrow", "lmdb_usage.arrow",
       "hospital_drugs_usage.arrow missing required columns"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " from " + c.fixture);
    for (const NamedAccumulator& input : arrow_accumulators()) {
      if (std::string_view(input.input) != c.input) continue;
      ComponentMatrix matrix;
      const Status status = input.accumulate(input_fixture(c.fixture), matrix);
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error().kind(), PipelineError::Kind::Arrow);
      EXPECT_EQ(status.error().text(), c.text);
      EXPECT_TRUE(matrix.empty());
    }
  }
  // Only person_id and year are required of the LPR input.
  const ComponentMatrix lpr = accumulated(accumulate_lpr_cost_placeholder, "person_id_year.arrow");
  EXPECT_EQ(entry(lpr, "p1", 2019).lpr_episodes, 1);
}

TEST(ArrowComponentInputs, UnreadableFilesAndBatches) {
  const testing::InputFolder folder;
  const auto damaged = folder.add_damaged_second_batch("damaged.arrow");
  const auto not_arrow = folder.write("not_arrow.arrow", "ARROW1 but not really");
  for (const NamedAccumulator& input : arrow_accumulators()) {
    SCOPED_TRACE(input.input);
    ComponentMatrix matrix;
    // The undamaged file reads whole: the second batch adds its own entry.
    ASSERT_TRUE(input.accumulate(input_fixture("two_batches.arrow"), matrix));
    EXPECT_NE(matrix.find_sums("second-batch-marker", 2019), nullptr);

    const auto batch_error = input.accumulate(damaged, matrix);
    ASSERT_FALSE(batch_error);
    EXPECT_EQ(batch_error.error().kind(), PipelineError::Kind::Arrow);
    EXPECT_TRUE(batch_error.error().text().starts_with(damaged.string() + ": "))
        << batch_error.error().text();

    const auto open_error = input.accumulate(not_arrow, matrix);
    ASSERT_FALSE(open_error);
    EXPECT_EQ(open_error.error().kind(), PipelineError::Kind::Arrow);
    EXPECT_TRUE(open_error.error().text().starts_with(not_arrow.string() + ": "));

    for (const auto& unopenable : {folder.file("absent.arrow"), folder.path()}) {
      const auto io_error = input.accumulate(unopenable, matrix);
      ASSERT_FALSE(io_error);
      EXPECT_EQ(io_error.error().kind(), PipelineError::Kind::Io);
    }
  }
}

}  // namespace
}  // namespace corvane
