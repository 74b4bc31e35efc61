// The cost-cell lists over panels of many row blocks, on several threads, with
// buffers reused from list to list, against a plain one-pass reference.

#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "analytics/descriptive/annual_costs.h"
#include "analytics/descriptive/cost_cells.h"
#include "analytics/descriptive/guarded_division.h"
#include "analytics/descriptive/median.h"
#include "analytics/descriptive/panel_fixture.h"
#include "analytics/descriptive/panel_id_numbers.h"

namespace corvane {
namespace {

using fixtures::FixtureRow;
using fixtures::PanelFixture;

// More rows than three blocks of the collection, each cell spread over all of
// them. Costs mix magnitudes so that any change in the order of a sum shows.
void add_many_rows(PanelFixture& panel, int persons) {
  const char* sexes[] = {"female", "male", "unknown"};
  for (int i = 0; i < persons; ++i) {
    // Every eleventh person, from person 0 on, goes to the matched cohort, and the panel id prefix
    // follows its cohort.
    const bool matched = i % 11 == 0;
    const std::string panel_id = (matched ? "matched:" : "full:") + std::to_string(i);
    const int index_year = 2010 + i % 5;
    // Each person has 4 to 6 consecutive years from the index year: person 2, for example, starts
    // in 2012 and runs to 2017, six rows.
    for (int year = index_year; year < index_year + 4 + i % 3; ++year) {
      // Every seventeenth person costs about 1e15 a year, so adding small costs before or after it
      // rounds differently and any reordered sum shows; year - 2005 is at least 5, so the division
      // never meets zero.
      const double cost = i % 17 == 0 ? 1e15 + 0.3 * i : 0.1 * (i % 29) + 1.0 / (year - 2005);
      // Only the index year is partial: its fraction is 0.25, about 0.417 or about 0.583 by i % 3,
      // which keeps weighted and unweighted means apart.
      panel.add(FixtureRow{.cohort = matched ? CohortType::Matched : CohortType::Full,
                           .panel_id = panel_id,
                           .is_scd = i % 7 == 0,
                           .year = year,
                           .total_cost = cost,
                           .year_fraction = year == index_year ? 0.25 + 0.5 * (i % 3) / 3 : 1.0,
                           .sex = sexes[i % 3],
                           .index_year = index_year});
    }
  }
}

// One reference cell: every sum added row by row, in row order.
struct ReferenceCell {
  // Unweighted per-row costs are kept for the median; their count is the person-year count.
  std::vector<double> costs;
  // Distinct panel ids give the person count, so a person with many years counts once.
  std::set<std::string> panel_ids;
  double total = 0;
  // Sum of year fractions, the denominator of the mean cost.
  double weight = 0;
};

using YearKey = std::tuple<CohortType, std::int32_t, bool>;

// The annual list (or, with `followup`, the follow-up list) by one plain pass.
std::vector<AnnualCostRow> reference_year_list(const std::vector<PersonYearPanelRow>& rows,
                                               bool followup) {
  // Keys order by cohort, year and then is_scd, so non_scd cells precede scd ones; EXPECT_EQ on
  // whole vectors requires the stage to emit its rows in this same order.
  std::map<YearKey, ReferenceCell> cells;
  // Cohort-year totals over both groups, the denominator of each group's share.
  std::map<std::pair<CohortType, std::int32_t>, double> shares;
  for (const PersonYearPanelRow& row : rows) {
    const CohortType cohort = row.panel_person->cohort_type;
    // The follow-up list keys cells on the follow-up year instead of the calendar year; all sums
    // are formed the same way.
    const std::int32_t year = followup ? row.followup_year() : row.year;
    // Costs are weighted by the year fraction: a cost of 100 at fraction 0.25 adds 25.
    const double cost = row.total_cost() * row.year_fraction;
    ReferenceCell& cell = cells[{cohort, year, row.is_scd()}];
    cell.costs.push_back(cost);
    cell.panel_ids.insert(row.panel_id());
    cell.total += cost;
    cell.weight += row.year_fraction;
    shares[{cohort, year}] += cost;
  }
  std::vector<AnnualCostRow> out;
  for (auto& [key, cell] : cells) {
    const auto [cohort, year, is_scd] = key;
    AnnualCostRow& row = out.emplace_back();
    row.cohort_type = std::string(cohort_type_text(cohort));
    row.year = year;
    row.group = is_scd ? "scd" : "non_scd";
    row.persons = cell.panel_ids.size();
    row.person_years = cell.costs.size();
    row.total_cost = cell.total;
    // Mean per weighted person-year: costs 25 and 100 at fractions 0.25 and 1 give 125 / 1.25 =
    // 100.
    row.mean_cost = divide_if_positive(cell.total, cell.weight);
    row.mean_cost_per_person = divide_if_positive(cell.total, row.persons);
    row.median_cost = median_in_place(cell.costs);
    // Share within the cohort-year: 300 of a 400 cohort-year total gives 0.75.
    row.share_of_total = divide_if_positive(cell.total, shares[{cohort, year}]);
  }
  return out;
}

// The sex list's sums by one plain pass: (persons, person-years, total, share) per cell.
std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t, double, double>>
reference_sex_sums(const std::vector<PersonYearPanelRow>& rows) {
  // Sex is the last key part, so within one group the sexes come in text order.
  std::map<std::tuple<CohortType, std::int32_t, bool, std::string>, ReferenceCell> cells;
  // Unlike the annual list, shares here are of the cohort, year and group total, not of the
  // cohort-year.
  std::map<YearKey, double> shares;
  for (const PersonYearPanelRow& row : rows) {
    const YearKey group{row.panel_person->cohort_type, row.year, row.is_scd()};
    const double cost = row.total_cost() * row.year_fraction;
    ReferenceCell& cell =
        cells[{std::get<0>(group), std::get<1>(group), std::get<2>(group), row.sex()}];
    cell.costs.push_back(cost);
    cell.panel_ids.insert(row.panel_id());
    cell.total += cost;
    shares[group] += cost;
  }
  std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t, double, double>> out;
  for (const auto& [key, cell] : cells) {
    const auto& [cohort, year, is_scd, sex] = key;
    out.emplace_back(sex, cell.panel_ids.size(), cell.costs.size(), cell.total,
                     divide_if_positive(cell.total, shares[{cohort, year, is_scd}]));
  }
  return out;
}

// Projects the stage's sex rows onto the same five fields, in order, for exact comparison with the
// reference.
std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t, double, double>> sex_sums(
    const std::vector<AnnualSexCostRow>& rows) {
  std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t, double, double>> out;
  for (const AnnualSexCostRow& row : rows) {
    out.emplace_back(row.sex, row.persons, row.person_years, row.total_cost, row.share_of_total);
  }
  return out;
}

// Runs `build` on `threads` OpenMP threads, as the stage does.
template <typename Build>
auto on_threads(int threads, Build build) {
  // Needs a default-constructible result; it is shared and written only by the thread that runs
  // build.
  decltype(build()) result;
#pragma omp parallel num_threads(threads) default(none) shared(result, build)
#pragma omp single
  // Only one thread calls build; the others wait at the implicit barrier ending the single
  // construct, where they can run tasks build creates, and that barrier makes the result visible
  // after the region.
  result = build();
  return result;
}

TEST(CostCells, ListsOverManyBlocksMatchAPlainPassAtAnyThreadCount) {
  PanelFixture panel;
  // 60,000 persons at 4 to 6 years each give roughly 300,000 rows.
  add_many_rows(panel, 60'000);
  const std::vector<PersonYearPanelRow>& rows = panel.rows();
  // With three or fewer blocks of rows, cells would not spread over the many blocks the test is
  // meant to cover.
  ASSERT_GT(rows.size(), 3 * cost_cells_detail::kRowsPerBlock);
  const auto annual = reference_year_list(rows, false);
  const auto followup = reference_year_list(rows, true);
  const auto sexes = reference_sex_sums(rows);

  // Results are compared exactly, so every sum must come out bit for bit as the row-order pass
  // gives it, whatever the thread count.
  for (const int threads : {1, 3, 8}) {
    SCOPED_TRACE(threads);
    const PanelIdNumbers panel_ids(rows);
    // One buffer set serves all three lists in turn, so leftovers from one list kind must not
    // change the next.
    CostCellBuffers buffers;
    EXPECT_EQ(on_threads(threads, [&] { return build_annual_by_scd(rows, panel_ids, buffers); }),
              annual);
    EXPECT_EQ(
        on_threads(threads, [&] { return build_followup_annual_by_scd(rows, panel_ids, buffers); }),
        followup);
    EXPECT_EQ(sex_sums(on_threads(
                  threads, [&] { return build_annual_sex_by_scd(rows, panel_ids, buffers); })),
              sexes);
  }
}

// Builds without buffers give the baselines; shared buffers then serve a large list, a small one,
// the large one again and an empty one, each matching its baseline.
TEST(CostCells, BuffersLeftByALargerOrSmallerListChangeNothing) {
  PanelFixture large;
  add_many_rows(large, 20'000);
  // All three rows fall in the full cohort in 2019 by default; a costs 3 at fraction 0.5, a
  // weighted 1.5.
  const PanelFixture small{
      {.panel_id = "full:a", .total_cost = 3, .year_fraction = 0.5},
      {.panel_id = "full:b", .total_cost = 1},
      {.panel_id = "full:c", .is_scd = true, .total_cost = 8},
  };
  const PanelIdNumbers large_ids(large.rows());
  const PanelIdNumbers small_ids(small.rows());
  const auto large_alone = build_annual_by_scd(large.rows(), large_ids);
  const auto small_alone = build_annual_by_scd(small.rows(), small_ids);

  CostCellBuffers buffers;
  EXPECT_EQ(build_annual_by_scd(large.rows(), large_ids, buffers), large_alone);
  EXPECT_EQ(build_annual_by_scd(small.rows(), small_ids, buffers), small_alone);
  EXPECT_EQ(build_annual_by_scd(large.rows(), large_ids, buffers), large_alone);
  // Both empty fixtures are temporaries that live to the end of the statement, so their rows stay
  // valid during the build.
  EXPECT_EQ(
      build_annual_by_scd(PanelFixture{}.rows(), PanelIdNumbers(PanelFixture{}.rows()), buffers),
      std::vector<AnnualCostRow>{});
}

TEST(PanelIdNumbers, EqualTextsShareANumberAndNumbersGrowByFirstAppearance) {
  struct Case {
    const char* name;
    std::vector<FixtureRow> rows;
    std::size_t distinct;
  };
  // The third case sets new_person, so two panel persons share one text and must still share one
  // number; the fourth has texts differing only in a last byte or a trailing space, which must
  // stay apart.
  const std::vector<Case> cases = {
      {"one person, two rows", {{.panel_id = "full:a"}, {.panel_id = "full:a", .year = 2020}}, 1},
      {"a text again after another",
       {{.panel_id = "full:a"}, {.panel_id = "full:b"}, {.panel_id = "full:a"}},
       2},
      {"two persons with one text, side by side",
       {{.panel_id = "full:a"}, {.panel_id = "full:a", .new_person = true}},
       1},
      {"texts differing in their last byte or their length",
       {{.panel_id = "matched:p-001:case"},
        {.panel_id = "matched:p-001:casf"},
        {.panel_id = "matched:p-001:case "},
        {.panel_id = "matched:p-001:case"}},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PanelFixture panel;
    for (const FixtureRow& row : c.rows) panel.add(row);
    const PanelIdNumbers numbers(panel.rows());
    EXPECT_EQ(numbers.distinct_count(), c.distinct);
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      for (std::size_t j = 0; j < c.rows.size(); ++j) {
        // For every pair of rows: equal numbers exactly when the texts are equal.
        EXPECT_EQ(numbers.of_row(i) == numbers.of_row(j),
                  panel.rows()[i].panel_id() == panel.rows()[j].panel_id())
            << i << " " << j;
      }
      // Growth is checked only where the text changes from the row before and was never seen
      // earlier.
      if (i > 0 && panel.rows()[i].panel_id() != panel.rows()[i - 1].panel_id()) {
        // A text seen for the first time gets a larger number than all before it.
        const bool first = std::none_of(panel.rows().begin(), panel.rows().begin() + i,
                                        [&](const PersonYearPanelRow& earlier) {
                                          return earlier.panel_id() == panel.rows()[i].panel_id();
                                        });
        if (first) {
          EXPECT_GT(numbers.of_row(i), numbers.of_row(i - 1));
        }
      }
    }
  }
}

TEST(PanelIdNumbers, ManyPersonsNumberedAsOnePassAtAnyThreadCount) {
  // Every fifth person repeats the text of one far before it.
  PanelFixture panel;
  for (int i = 0; i < 40'000; ++i) {
    // For i % 5 == 4 the id is i / 7: person 49, for example, takes id 7, the text of person 7,
    // whose rows lie 126 rows back, so numbering by neighbouring rows alone would fail.
    const int id = i % 5 == 4 ? i / 7 : i;
    for (int year = 2015; year < 2018; ++year) {
      panel.add(
          {.panel_id = "full:" + std::to_string(id), .year = year, .new_person = year == 2015});
    }
  }
  const std::vector<PersonYearPanelRow>& rows = panel.rows();
  // try_emplace leaves an existing entry alone, so first_row keeps each text's first row and
  // expected[i] is that row for row i.
  std::map<std::string, std::size_t> first_row;
  std::vector<std::size_t> expected;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    expected.push_back(first_row.try_emplace(std::string(rows[i].panel_id()), i).first->second);
  }
  // omp_set_num_threads changes the default for later parallel regions, so the old value is
  // restored after the loop.
  const int threads_before = omp_get_max_threads();
  for (const int threads : {1, 8}) {
    SCOPED_TRACE(threads);
    // PanelIdNumbers is built from rows alone, so the thread count is set as the default rather
    // than through on_threads.
    omp_set_num_threads(threads);
    const PanelIdNumbers numbers(rows);
    EXPECT_EQ(numbers.distinct_count(), first_row.size());
    // Counting distinct numbers over all rows checks that no two texts collide.
    std::set<PanelIdNumber> distinct;
    for (std::size_t i = 0; i < rows.size(); ++i) distinct.insert(numbers.of_row(i));
    EXPECT_EQ(distinct.size(), first_row.size());
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Rows share a number exactly when their first rows are the same.
      if (numbers.of_row(i) != numbers.of_row(expected[i])) ++wrong;
      // A row whose text first appears there must get a larger number than the row before it.
      if (expected[i] == i && i > 0 && numbers.of_row(i) <= numbers.of_row(i - 1)) ++wrong;
    }
    // Mismatches are counted instead of asserted per row, so a broken numbering reports once, not
    // for 120,000 rows.
    EXPECT_EQ(wrong, 0u);
  }
  omp_set_num_threads(threads_before);
}

}  // namespace
}  // namespace corvane
