/*
 * Tests the last step on a ComponentMatrix and the year helpers around it. finish_component_matrix
 * takes the matrix, a CohortWindow with optional inclusive min and max years, and the tariff
 * weights. It keeps only entries whose year is in bounds, leaves matrix.years ascending and prices
 * what stays. It fails with MissingInput on an empty matrix and with InvalidArgument when the
 * bounds leave no year. component_years, distinct_component_years, the retain_years_ filters and
 * prepared_component_matrix_message are checked on their own.
 */
#include "data_sources/finish_component_matrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/pipeline_error.h"
#include "config/cohort_window.h"
#include "config/tariff_settings.h"
#include "data_sources/component_years.h"

namespace corvane {
namespace {

using Years = std::vector<std::int32_t>;

// Persons "a" and "b" with one LPR episode in each of `years`.
ComponentMatrix matrix_with_years(const Years& years) {
  // Two persons per year make every kept year worth exactly two entries, which the size check
  // below relies on.
  ComponentMatrix matrix;
  for (const char* id : {"a", "b"}) {
    for (const std::int32_t year : years) matrix.find_or_create(id, year).lpr_episodes = 1;
  }
  return matrix;
}

CohortWindow bounds(std::optional<std::int32_t> min_year, std::optional<std::int32_t> max_year) {
  CohortWindow window;
  window.min_year = min_year;
  window.max_year = max_year;
  return window;
}

// Default tariff weights are shared by every call; the priced total checked below depends on them.
const TariffWeights kWeights = TariffSettings{}.weights;

Years years_of_entries(const ComponentMatrix& matrix) {
  Years years;
  // for_each visits every entry, so any year left outside the bounds would show up here.
  matrix.for_each([&](std::string_view, std::int32_t year, const PersonYearComponents&) {
    years.push_back(year);
  });
  return years;
}

TEST(FinishComponentMatrix, KeepsTheYearsWithinTheBounds) {
  struct Case {
    std::string name;
    Years data;
    std::optional<std::int32_t> min_year, max_year;
    Years kept;
  };
  const std::vector<Case> cases = {
      {"no bounds", {2016, 2014, 2015}, std::nullopt, std::nullopt, {2014, 2015, 2016}},
      {"both 2015", {2014, 2015, 2016}, 2015, 2015, {2015}},
      {"only min", {2014, 2015, 2016}, 2015, std::nullopt, {2015, 2016}},
      {"only max", {2014, 2015, 2016}, std::nullopt, 2015, {2014, 2015}},
      {"gap stays a gap", {2016, 2014}, 2010, 2020, {2014, 2016}},
      {"negative years", {-5, 0, 3}, -5, 0, {-5, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComponentMatrix matrix = matrix_with_years(c.data);
    // Bounds are inclusive: with min and max both 2015 only 2015 remains, and data given as 2016,
    // 2014, 2015 still leaves matrix.years ascending.
    ASSERT_TRUE(
        finish_component_matrix(matrix, bounds(c.min_year, c.max_year), kWeights).has_value());
    EXPECT_EQ(matrix.years, c.kept);
    // There are two entries per kept year, so {2015, 2016} gives 4; dropped years take their
    // entries with them.
    EXPECT_EQ(matrix.size(), 2 * c.kept.size());
    for (const std::int32_t year : years_of_entries(matrix)) {
      EXPECT_TRUE(std::find(c.kept.begin(), c.kept.end(), year) != c.kept.end()) << year;
    }
    // Every kept entry is priced.
    EXPECT_EQ(matrix.find("b", c.kept.front())->total_cost(), 22000);
  }
}

TEST(FinishComponentMatrix, FailsWhenNoYearRemains) {
  struct Case {
    std::string name;
    std::optional<std::int32_t> min_year, max_year;
  };
  const std::vector<Case> cases = {
      {"min above the data", 2017, std::nullopt},
      {"max below the data", std::nullopt, 2013},
      {"min above max", 2016, 2015},
  };
  // Bounds that exclude all of 2014 to 2016, including a min above the max, all give the same
  // InvalidArgument text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComponentMatrix matrix = matrix_with_years({2014, 2015, 2016});
    const Status status = finish_component_matrix(matrix, bounds(c.min_year, c.max_year), kWeights);
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().kind(), PipelineError::Kind::InvalidArgument);
    EXPECT_EQ(status.error().text(), "No valid years remain after --min-year/--max-year filtering");
  }
}

TEST(FinishComponentMatrix, FailsWithoutAnyEntry) {
  ComponentMatrix matrix;
  const Status status =
      finish_component_matrix(matrix, bounds(std::nullopt, std::nullopt), kWeights);
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().kind(), PipelineError::Kind::MissingInput);
  EXPECT_EQ(status.error().text(),
            "No component person-year rows found from LPR/LMDB/primary/hospital inputs");
}

TEST(FinishComponentMatrix, EmptyMatrixFailsBeforeTheBoundsAreLookedAt) {
  ComponentMatrix matrix;
  // Reversed bounds like these fail as InvalidArgument on a filled matrix; an empty matrix reports
  // MissingInput first.
  const Status status = finish_component_matrix(matrix, bounds(2020, 2010), kWeights);
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().kind(), PipelineError::Kind::MissingInput);
}

TEST(ComponentYears, OneYearPerEntryInFirstTouchedOrder) {
  ComponentMatrix matrix;
  matrix.find_or_create("a", 2016);
  matrix.find_or_create("b", 2014);
  matrix.find_or_create("a", 2014);
  // component_years gives one year per entry, repeats included, in the order the entries were
  // created; distinct_component_years sorts and deduplicates them.
  EXPECT_EQ(component_years(matrix), (Years{2016, 2014, 2014}));
  EXPECT_EQ(distinct_component_years(matrix), (Years{2014, 2016}));
}

TEST(ComponentYears, DistinctYearsOfManyYearsMatchSortingEveryYear) {
  // More distinct years than the small set holds: the sorting path.
  ComponentMatrix matrix;
  for (std::int32_t i = 0; i < 3000; ++i) {
    // Years (i * 7919) % 2500 - 1000 spread over -1000 to 1499 and repeat across the seven
    // persons; find_or_create merges repeated person-years. The expected list is built by sort and
    // unique.
    matrix.find_or_create("p" + std::to_string(i % 7), (i * 7919) % 2500 - 1000);
  }
  Years expected = component_years(matrix);
  std::sort(expected.begin(), expected.end());
  expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
  EXPECT_EQ(distinct_component_years(matrix), expected);
}

TEST(ComponentYears, BoundsKeepTheOrderOfTheList) {
  Years years = {2020, 2010, 2015, 2012};
  // Both filters are inclusive and remove in place without sorting: 2010 goes below 2012, then
  // 2020 goes above 2015.
  retain_years_at_least(years, 2012);
  EXPECT_EQ(years, (Years{2020, 2015, 2012}));
  retain_years_at_most(years, 2015);
  EXPECT_EQ(years, (Years{2015, 2012}));
}

TEST(PreparedComponentMatrixMessage, GroupsThousandsOfRows) {
  struct Case {
    std::uint64_t rows;
    std::size_t years;
    std::string text;
  };
  // Row counts get a comma every three digits, up to the largest uint64; the year count is printed
  // ungrouped, as 1234 shows.
  const std::vector<Case> cases = {
      {1234567, 12, "person_year_rows=1,234,567 years=12"},
      {0, 0, "person_year_rows=0 years=0"},
      {999, 1, "person_year_rows=999 years=1"},
      {1000, 1234, "person_year_rows=1,000 years=1234"},
      {12000000, 12, "person_year_rows=12,000,000 years=12"},
      {18446744073709551615u, 3, "person_year_rows=18,446,744,073,709,551,615 years=3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(prepared_component_matrix_message(c.rows, c.years),
              "prepared component matrix: " + c.text);
  }
}

TEST(PreparedComponentMatrixMessage, CountsKeptEntriesAndYears) {
  ComponentMatrix matrix;
  // 100 persons over 2012 to 2024 make 1300 entries; a min year of 2013 drops 2012, leaving 100 ×
  // 12 = 1200 rows over 12 years.
  for (int p = 0; p < 100; ++p) {
    for (std::int32_t year = 2012; year <= 2024; ++year) {
      matrix.find_or_create(std::to_string(p), year).lpr_episodes = 1;
    }
  }
  ASSERT_TRUE(finish_component_matrix(matrix, bounds(2013, std::nullopt), kWeights).has_value());
  EXPECT_EQ(prepared_component_matrix_message(matrix),
            "prepared component matrix: person_year_rows=1,200 years=12");
}

}  // namespace
}  // namespace corvane
