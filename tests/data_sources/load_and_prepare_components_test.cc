// Stage 5 on input folders: pricing through real files, the five inputs meeting
// in one person-year, the year bounds, the log line and the stage's failures.
#include "data_sources/load_and_prepare_components.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <omp.h>

#include <string>
#include <vector>

#include "data_sources/input_fixtures.h"
#include "data_sources/primary_care_usage.h"
#include "support/lines.h"
#include "support/test_logger.h"

namespace corvane {
namespace {

using ::testing::ElementsAre;
using testing::InputFolder;

// Holds stage 5's result together with every line the test logger wrote to standard output during
// the call, so a test can check the matrix or the failure and the exact WARN and INFO lines side
// by side.
struct StageRun {
  Result<ComponentMatrix> matrix;
  std::vector<std::string> lines;
};

// Installs the test logger before capturing, so the captured text is only what the stage itself
// logs; each call pairs one CaptureStdout with one GetCapturedStdout. Only the input folder, the
// year window and the tariff weights of the configuration reach the stage.
StageRun run_stage5(const RunConfig& config) {
  testing::use_test_logger();
  ::testing::internal::CaptureStdout();
  auto matrix =
      load_and_prepare_components(config.folders.input_dir, config.window, config.tariffs.weights);
  return StageRun{std::move(matrix), testing::lines_of(::testing::internal::GetCapturedStdout())};
}

// Looks up one person-year and returns kNoComponents, after recording a non-fatal failure, when
// the stage failed or the pair is absent. Callers can then chain field checks on the result
// without crashing, and the failure message shows the pipeline error or the missing key.
const PersonYearComponents& entry(const Result<ComponentMatrix>& matrix, std::string_view id,
                                  std::int32_t year) {
  if (!matrix) {
    ADD_FAILURE() << pipeline_error_display_fmt(matrix.error());
    return kNoComponents;
  }
  const PersonYearComponents* found = matrix->find(id, year);
  if (found == nullptr) ADD_FAILURE() << "no entry (" << id << ", " << year << ")";
  return found ? *found : kNoComponents;
}

TEST(LoadAndPrepareComponents, LprTariffPriceAndObservedCostZero) {
  {
    // Three episodes with 2, null and 5 contacts and no cost column.
    const InputFolder folder;
    folder.add("lpr_cost_placeholder.arrow", "lpr_three_rows.arrow");
    const StageRun run = run_stage5(folder.config());
    // The expected cost reads as three episodes at 22000 each plus the 2 + 5 = 7 contacts at 1500
    // each: 66000 + 10500 = 76500. The null contact count adds no contacts, but its episode still
    // counts.
    EXPECT_EQ(entry(run.matrix, "p1", 2019).lpr_cost, 22000 * 3 + 7 * 1500);  // 76500
    EXPECT_EQ(entry(run.matrix, "p1", 2019).total_cost(), 76500);
  }
  {
    // The same rows with a cost of 0 in one row: observed, not priced.
    const InputFolder folder;
    folder.add("lpr_cost_placeholder.arrow", "lpr_three_rows_zero_cost.arrow");
    const StageRun run = run_stage5(folder.config());
    // With a cost column present the stage keeps the observed cost instead of pricing the
    // episodes: the cost stays 0 while all three episodes still count as events.
    EXPECT_EQ(entry(run.matrix, "p1", 2019).lpr_cost, 0);
    EXPECT_EQ(entry(run.matrix, "p1", 2019).total_events(), 3);
  }
}

TEST(LoadAndPrepareComponents, ObservedLmdbCostWithoutUsage) {
  const InputFolder folder;
  // Only the LMDB cost file is present, so observed costs become entries with no dispenses and no
  // priced usage.
  folder.add("lmdb_cost_placeholder.arrow", "lmdb_cost_placeholder.arrow");
  const StageRun run = run_stage5(folder.config());
  const PersonYearComponents& p1 = entry(run.matrix, "p1", 2019);
  EXPECT_EQ(p1.lmdb_cost, 120.5);
  EXPECT_EQ(p1.lmdb_dispenses, 0);
  EXPECT_EQ(p1.total_cost(), 120.5);
  EXPECT_EQ(entry(run.matrix, "p3", 2020).lmdb_cost, 0.25);
  ASSERT_TRUE(run.matrix);
  // Two entries, p1 in 2019 and p3 in 2020; the row whose cost is null adds none.
  EXPECT_EQ(run.matrix->size(), 2U);  // the null cost made no entry
}

TEST(LoadAndPrepareComponents, AllFiveInputsMeetInOnePersonYear) {
  const InputFolder folder;
  folder.add("lpr_cost_placeholder.arrow", "lpr_three_rows.arrow");  // 3 episodes, 7 contacts
  folder.add("lmdb_usage.arrow", "lmdb_usage.arrow");  // 3 dispenses, 10 packages, 4 volume
  folder.write("primary_care_usage.csv", "person_id,year,contacts,services\np1,2019,1,6\n");
  folder.add("hospital_drugs_usage.arrow", "hospital_drugs_usage.arrow");  // 2, 1000.25
  const StageRun run = run_stage5(folder.config());
  const PersonYearComponents& p1 = entry(run.matrix, "p1", 2019);
  EXPECT_EQ(p1.lpr_cost, 76500);
  // Priced as 3 dispenses at 450 plus 10 packages at 80, which is 1350 + 800 = 2150; the volume of
  // 4 adds nothing.
  EXPECT_EQ(p1.lmdb_cost, 450 * 3 + 10 * 80);
  // The CSV row gives one contact at 400 and six services at 125, which is 400 + 750 = 1150.
  EXPECT_EQ(p1.primary_care_cost, 400 * 1 + 6 * 125);
  EXPECT_EQ(p1.hospital_drug_cost, 1000.25);
  // The four components sum to 76500 + 2150 + 1150 + 1000.25 = 80800.25.
  EXPECT_EQ(p1.total_cost(), 76500 + 2150 + 1150 + 1000.25);
  // Contacts, packages, volume and services are no events.
  EXPECT_EQ(p1.total_events(), 3 + 3 + 1 + 2);
  // The LPR fixture has no cost column, so its WARN line comes first. The INFO line counts two
  // person-year rows across two years, so the inputs together reach one more person-year than p1
  // in 2019.
  EXPECT_THAT(run.lines,
              ElementsAre(" WARN lpr_cost_placeholder.arrow: no column cost (columns: person_id, "
                          "year, contact_count); cost counts as missing in all 3 rows",
                          " INFO prepared component matrix: person_year_rows=2 years=2"));
}

TEST(LoadAndPrepareComponents, UnitProfilePricesCountEvents) {
  const InputFolder folder;
  folder.add("lpr_cost_placeholder.arrow", "lpr_three_rows.arrow");
  folder.add("lmdb_usage.arrow", "lmdb_usage.arrow");
  folder.write("primary_care_usage.csv", "person_id,year,contacts,services\np1,2019,1,6\n");
  RunConfig config = folder.config();
  // Under the Unit profile each priced event costs 1, so each cost equals its event count: 3
  // episodes, 3 dispenses and 1 primary-care row.
  config.tariffs = TariffSettings::for_profile(TariffProfile::Unit);
  const StageRun run = run_stage5(config);
  const PersonYearComponents& p1 = entry(run.matrix, "p1", 2019);
  EXPECT_EQ(p1.lpr_cost, 3);
  EXPECT_EQ(p1.lmdb_cost, 3);
  EXPECT_EQ(p1.primary_care_cost, 1);
}

// CSV ids are trimmed, so " P1" in the CSV joins the Arrow "P1". The Arrow ids " P1", "P1" and ""
// stay three distinct entries, an empty id included, which is why the size is 3.
TEST(LoadAndPrepareComponents, CsvIdsAreTrimmedArrowIdsAreNot) {
  const InputFolder folder;
  folder.add("lpr_cost_placeholder.arrow", "lpr_keys.arrow");  // " P1", "P1" and "" in 2019
  folder.write("primary_care_usage.csv", "person_id,year,contacts\n P1,2019,2\n");
  const StageRun run = run_stage5(folder.config());
  EXPECT_EQ(entry(run.matrix, "P1", 2019).lpr_episodes, 1);
  EXPECT_EQ(entry(run.matrix, "P1", 2019).primary_care_contacts, 2);
  EXPECT_EQ(entry(run.matrix, " P1", 2019).lpr_episodes, 1);
  EXPECT_EQ(entry(run.matrix, " P1", 2019).primary_care_contacts, 0);
  ASSERT_TRUE(run.matrix);
  EXPECT_EQ(run.matrix->size(), 3U);
}

// Both bounds are inclusive, and either may be absent. The years list holds only years that still
// have rows, in ascending order, and an empty years list marks a case expected to fail.
TEST(LoadAndPrepareComponents, YearBounds) {
  struct Case {
    const char* name;
    std::string records;
    std::optional<std::int32_t> min_year, max_year;
    std::vector<std::int32_t> years;  // empty: the InvalidArgument failure
    std::size_t entries = 0;
  };
  // Four records over three years: a in 2014, b in 2015, and both a and b in 2016. A bound of 2015
  // on both sides therefore leaves one entry, and a maximum of 2015 alone leaves two.
  const std::string three_years = "a,2014,,\nb,2015,,\na,2016,,\nb,2016,,\n";
  const std::vector<Case> cases = {
      {"no bounds", three_years, std::nullopt, std::nullopt, {2014, 2015, 2016}, 4},
      {"both 2015", three_years, 2015, 2015, {2015}, 1},
      {"bounds are inclusive", three_years, 2014, 2016, {2014, 2015, 2016}, 4},
      {"only max", three_years, std::nullopt, 2015, {2014, 2015}, 2},
      {"a year without rows stays out", "a,2016,,\na,2014,,\n", 2010, 2020, {2014, 2016}, 2},
      {"min above the data", three_years, 2017, std::nullopt, {}},
      {"max below the data", three_years, std::nullopt, 2013, {}},
      {"min above max", three_years, 2016, 2014, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InputFolder folder;
    folder.write("primary_care_usage.csv", "person_id,year,contacts,services\n" + c.records);
    RunConfig config = folder.config();
    config.window.min_year = c.min_year;
    config.window.max_year = c.max_year;
    const StageRun run = run_stage5(config);
    if (c.years.empty()) {
      ASSERT_FALSE(run.matrix);
      EXPECT_EQ(run.matrix.error().kind(), PipelineError::Kind::InvalidArgument);
      EXPECT_EQ(run.matrix.error().text(),
                "No valid years remain after --min-year/--max-year filtering");
      // A window that removes every year fails before the summary line, so nothing at all is
      // logged.
      EXPECT_EQ(run.lines, std::vector<std::string>{});
      continue;
    }
    ASSERT_TRUE(run.matrix);
    EXPECT_EQ(run.matrix->years, c.years);
    EXPECT_EQ(run.matrix->size(), c.entries);
    EXPECT_THAT(run.lines, ElementsAre(" INFO prepared component matrix: person_year_rows=" +
                                       std::to_string(c.entries) +
                                       " years=" + std::to_string(c.years.size())));
  }
}

// Each folder ends with the same MissingInput failure and text; they differ only in the warnings
// logged on the way. An absent folder and a header-only CSV log nothing, while unusable years and
// blank ids each warn.
TEST(LoadAndPrepareComponents, NoUsableRowIsMissingInput) {
  const InputFolder absent;
  // The Int64 year fixture is added under every Arrow input name, so all four Arrow inputs are
  // present but none yields a row.
  const InputFolder unusable;  // every Arrow input present, its year stored as Int64
  for (const char* input : {"lpr_cost_placeholder.arrow", "lmdb_usage.arrow",
                            "lmdb_cost_placeholder.arrow", "hospital_drugs_usage.arrow"}) {
    unusable.add(input, "year_int64.arrow");
  }
  const InputFolder header_only;
  header_only.write("primary_care_usage.csv", "person_id,year\n");
  const InputFolder blank_ids;  // records whose id is blank are skipped
  blank_ids.write("primary_care_usage.csv", "person_id,year,contacts,services\n ,2019,1,1\n");

  // Builds the warning expected for one Arrow input whose year column is stored as Int64; the
  // fixture has two rows.
  const auto year_line = [](const char* file) {
    return std::string(" WARN ") + file +
           ": column year is Int64, not Int32 (write Int32); none of its 2 rows is used";
  };
  const std::pair<const InputFolder*, std::vector<std::string>> folders[] = {
      {&absent, {}},
      {&unusable,
       {year_line("lpr_cost_placeholder.arrow"), year_line("lmdb_usage.arrow"),
        year_line("lmdb_cost_placeholder.arrow"), year_line("hospital_drugs_usage.arrow")}},
      {&header_only, {}},
      {&blank_ids,
       {" WARN primary_care_usage.csv: 1 of 1 rows have no person_id; they are not used"}},
  };
  for (const auto& [folder, lines] : folders) {
    const StageRun run = run_stage5(folder->config());
    ASSERT_FALSE(run.matrix);
    EXPECT_EQ(run.matrix.error().kind(), PipelineError::Kind::MissingInput);
    EXPECT_EQ(run.matrix.error().text(),
              "No component person-year rows found from LPR/LMDB/primary/hospital inputs");
    EXPECT_EQ(run.lines, lines);
  }
}

// The inputs are checked in the order LPR, LMDB usage, LMDB costs, primary-care CSV, hospital
// drugs. Each case breaks two inputs, or one that comes last, and expects the error of the
// earliest broken one.
TEST(LoadAndPrepareComponents, TheFirstFailingInputEndsTheStage) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> arrow_inputs;  // (input, fixture)
    std::string csv;                                                // empty: no CSV file
    PipelineError::Kind kind;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"LPR before everything",
       {{"lpr_cost_placeholder.arrow", "no_columns.arrow"},
        {"lmdb_usage.arrow", "no_columns.arrow"}},
       "bad",
       PipelineError::Kind::Arrow,
       "lpr_cost_placeholder.arrow missing person_id/year"},
      {"LMDB usage before its costs",
       {{"lmdb_usage.arrow", "person_id_year.arrow"},
        {"lmdb_cost_placeholder.arrow", "no_columns.arrow"}},
       "",
       PipelineError::Kind::Arrow,
       "lmdb_usage.arrow missing person_id/year/dispenses"},
      {"LMDB costs before primary care",
       {{"lmdb_cost_placeholder.arrow", "person_id_year.arrow"}},
       "bad",
       PipelineError::Kind::Arrow,
       "lmdb_cost_placeholder.arrow missing person_id/year/cost"},
      {"primary care before hospital drugs",
       {{"lpr_cost_placeholder.arrow", "lpr_three_rows.arrow"},
        {"hospital_drugs_usage.arrow", "no_columns.arrow"}},
       "person_id\n",
       PipelineError::Kind::MissingInput,
       "primary_care_usage.csv missing person_id/year"},
      {"hospital drugs last",
       {{"lpr_cost_placeholder.arrow", "lpr_three_rows.arrow"},
        {"hospital_drugs_usage.arrow", "person_id_year.arrow"}},
       "",
       PipelineError::Kind::Arrow,
       "hospital_drugs_usage.arrow missing required columns"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InputFolder folder;
    for (const auto& [input, fixture] : c.arrow_inputs) folder.add(input, fixture);
    // An empty csv field means no primary_care_usage.csv is written, so the optional file is
    // simply absent.
    if (!c.csv.empty()) folder.write("primary_care_usage.csv", c.csv);
    const StageRun run = run_stage5(folder.config());
    ASSERT_FALSE(run.matrix);
    EXPECT_EQ(run.matrix.error().kind(), c.kind);
    EXPECT_EQ(run.matrix.error().text(), c.text);
    // Only the fixture without a cost column says so before the failure.
    for (const std::string& line : run.lines) {
      EXPECT_THAT(line, ::testing::HasSubstr("lpr_cost_placeholder.arrow: no column cost"));
    }
  }
}

TEST(LoadAndPrepareComponents, PrimaryCareWarningsComeEvenWhenAnArrowInputFails) {
  // The file is read to its end beside the failing input, so its warning is
  // written before the stage fails with the Arrow input's error.
  const InputFolder folder;
  folder.add("lpr_cost_placeholder.arrow", "no_columns.arrow");
  folder.write("primary_care_usage.csv",
               "person_id,year,contacts,services\np1,2019,,\np1,soon,,\n");
  const StageRun run = run_stage5(folder.config());
  ASSERT_FALSE(run.matrix);
  EXPECT_EQ(run.matrix.error().text(), "lpr_cost_placeholder.arrow missing person_id/year");
  // Only the year "soon" is counted as unusable, 1 of 2. The empty contacts and services cells
  // raise no warning here.
  EXPECT_THAT(run.lines, ElementsAre(" WARN primary_care_usage.csv: 1 of 2 values of year are "
                                     "not years; their records are not used"));
}

TEST(LoadAndPrepareComponents, AnyThreadCountGivesTheSameMatrixAndWarnings) {
  // Enough primary-care records, of persons in no order, that reading ahead
  // fills up and many blocks are added on all threads; sums whose rounding
  // depends on the order of adding; unusable values for every warning. A team
  // of one runs the reading ahead and the adding one after the other.
  const InputFolder folder;
  folder.add("lpr_cost_placeholder.arrow", "lpr_three_rows.arrow");
  folder.add("lmdb_usage.arrow", "lmdb_usage_long_batch.arrow");
  std::string csv = "person_id,year,contacts,services\n";
  // Sized from the read-ahead capacity, taking 20 bytes a record, plus 50,017 more records, so the
  // reading ahead has to wait for the adding many times over.
  const auto records =
      static_cast<int>(PrimaryCareUsageFeed::kRunsAhead * PrimaryCareReading{}.run_bytes / 20) +
      50'017;
  for (int r = 0; r < records; ++r) {
    // Every 777th record, from r = 5, has an unreadable year, and every 1000th, from r = 3, has
    // unreadable contacts. Contacts written as r times 0.001 are fractions, so their sums round
    // differently in different orders.
    const std::string year = r % 777 == 5 ? "20x9" : std::to_string(2015 + r % 5);
    const std::string contacts = r % 1000 == 3 ? "x" : std::to_string(r) + "e-3";
    // 7919 times r modulo the prime 4001 visits all 4001 ids in a scrambled order. Because 4001
    // and 5 share no factor, id and year cycle through every pair, which the expected size of 4001
    // * 5 entries counts.
    csv += "p" + std::to_string(std::int64_t{r} * 7919 % 4001) + "," + year + "," + contacts +
           ",0.1\n";
  }
  folder.write("primary_care_usage.csv", csv);
  const auto entries = [](const Result<ComponentMatrix>& matrix) {
    std::vector<std::string> texts;
    if (!matrix) return texts;
    matrix->for_each([&](std::string_view id, std::int32_t year, const PersonYearComponents& c) {
      // The {:a} format prints floats in hexadecimal, so runs are compared bit for bit rather than
      // after decimal rounding.
      texts.push_back(fmt::format("{}|{}|{:a}|{:a}|{:a}|{:a}", id, year, c.primary_care_contacts,
                                  c.primary_care_services, c.lmdb_dispenses, c.total_cost()));
    });
    return texts;
  };
  const int before = omp_get_max_threads();
  // The previous thread count is restored right after each run, so a failing assertion cannot
  // leave later tests on a changed team size.
  omp_set_num_threads(1);
  const StageRun one_thread = run_stage5(folder.config());
  omp_set_num_threads(before);
  ASSERT_TRUE(one_thread.matrix) << pipeline_error_display_fmt(one_thread.matrix.error());
  EXPECT_EQ(one_thread.matrix->size(), 4001U * 5 + 7 * 3);
  EXPECT_THAT(one_thread.lines, ::testing::Contains(::testing::HasSubstr("are not years")));
  EXPECT_THAT(one_thread.lines, ::testing::Contains(::testing::HasSubstr("values of contacts")));
  for (const int threads : {3, 8}) {
    SCOPED_TRACE(fmt::format("{} threads", threads));
    omp_set_num_threads(threads);
    const StageRun run = run_stage5(folder.config());
    omp_set_num_threads(before);
    ASSERT_TRUE(run.matrix) << pipeline_error_display_fmt(run.matrix.error());
    // The matrix is compared entry by entry in for_each order, and the logged lines as a whole
    // list, both against the run on one thread.
    EXPECT_EQ(entries(run.matrix), entries(one_thread.matrix));
    EXPECT_EQ(run.lines, one_thread.lines);
  }
}

TEST(LoadAndPrepareComponents, SkippedRowsOfLongBatchesAreCountedAtAnyThreadCount) {
  // Batches long enough for the key test to run on all threads; each skipped
  // row is blamed on its first missing value: id, then year, then cost.
  const InputFolder folder;
  folder.add("lmdb_cost_placeholder.arrow", "lmdb_cost_many_rows.arrow");
  int no_id = 0;
  int no_year = 0;
  int no_cost = 0;
  // Recomputes the expected skip counts. A row that matches several rules is counted only under
  // the first one, so id wins over year, and year over cost.
  for (int r = 0; r < 12000; ++r) {
    if (r % 97 == 5) {
      ++no_id;
    } else if (r % 89 == 7) {
      ++no_year;
    } else if (r % 83 == 11) {
      ++no_cost;
    }
  }
  const auto line = [](int count, const char* column) {
    return fmt::format(
        " WARN lmdb_cost_placeholder.arrow: {} of 12,000 rows have no {}; they are not used", count,
        column);
  };
  const int before = omp_get_max_threads();
  for (const int threads : {1, 3, 8}) {
    SCOPED_TRACE(fmt::format("{} threads", threads));
    omp_set_num_threads(threads);
    const StageRun run = run_stage5(folder.config());
    omp_set_num_threads(before);
    ASSERT_TRUE(run.matrix) << pipeline_error_display_fmt(run.matrix.error());
    // Three WARN lines plus the final INFO summary; the summary is left out of the comparison.
    ASSERT_EQ(run.lines.size(), 4U);
    EXPECT_THAT(
        std::vector(run.lines.begin(), run.lines.end() - 1),
        ElementsAre(line(no_id, "person_id"), line(no_year, "year"), line(no_cost, "cost")));
  }
}

TEST(LoadAndPrepareComponents, ASmallPrimaryCareFileWarnsAfterTheArrowInputsAtAnyThreadCount) {
  // The file is read to its end long before the Arrow inputs are, yet its
  // WARN lines follow theirs as when the inputs are read one after another.
  const InputFolder folder;
  folder.add("lpr_cost_placeholder.arrow", "lpr_three_rows.arrow");  // no cost column
  folder.write("primary_care_usage.csv", "person_id,year\np1,2019\np1,soon\n");
  const int before = omp_get_max_threads();
  omp_set_num_threads(1);
  const StageRun one_thread = run_stage5(folder.config());
  omp_set_num_threads(before);
  ASSERT_TRUE(one_thread.matrix) << pipeline_error_display_fmt(one_thread.matrix.error());
  ASSERT_GE(one_thread.lines.size(), 3U);
  EXPECT_THAT(one_thread.lines.front(), ::testing::HasSubstr("lpr_cost_placeholder.arrow: "));
  // end()[-2] is the line just before the final INFO summary, so the CSV's warning must come after
  // the LPR one.
  EXPECT_THAT(one_thread.lines.end()[-2], ::testing::HasSubstr("primary_care_usage.csv: 1 of 2"));
  // Eight threads are tried several times because the point at which the small file finishes
  // depends on timing; repeating gives a misordering more chances to show.
  for (const int threads : {2, 8, 8, 8, 8}) {
    SCOPED_TRACE(fmt::format("{} threads", threads));
    omp_set_num_threads(threads);
    const StageRun run = run_stage5(folder.config());
    omp_set_num_threads(before);
    EXPECT_EQ(run.lines, one_thread.lines);
  }
}

TEST(LoadAndPrepareComponents, UnreadableBatchNamesTheFile) {
  const InputFolder folder;
  const auto damaged = folder.add_damaged_second_batch("lmdb_usage.arrow");
  const StageRun run = run_stage5(folder.config());
  ASSERT_FALSE(run.matrix);
  EXPECT_EQ(run.matrix.error().kind(), PipelineError::Kind::Arrow);
  // A batch that fails mid-file yields an Arrow error whose text begins with the file's full path
  // and a colon.
  EXPECT_TRUE(run.matrix.error().text().starts_with(damaged.string() + ": "))
      << run.matrix.error().text();
}

TEST(LoadAndPrepareComponents, ExampleInputLogsItsSummaryLine) {
  const testing::TempDir dir;
  // Only the default configuration is taken from the folder; the input directory is then pointed
  // at a copy of the example input.
  RunConfig config = InputFolder().config();
  config.folders.input_dir = dir.copy_example_input("input");
  const StageRun run = run_stage5(config);
  ASSERT_TRUE(run.matrix) << pipeline_error_display_fmt(run.matrix.error());
  // The example's own rows without a year or a cost come first.
  EXPECT_THAT(run.lines,
              ::testing::IsSupersetOf(
                  {" WARN lpr_cost_placeholder.arrow: 4 of 1,258 rows have no year; they are not "
                   "used",
                   " WARN lmdb_cost_placeholder.arrow: 3 of 1,720 rows have no year; they are not "
                   "used",
                   " WARN lmdb_cost_placeholder.arrow: 49 of 1,720 rows have no cost; they are "
                   "not used"}));
  // Exactly the three expected warnings plus the summary line, which must be last, must report
  // five years and may report any row count.
  ASSERT_EQ(run.lines.size(), 4U);
  EXPECT_THAT(run.lines.back(),
              ::testing::MatchesRegex(
                  R"( INFO prepared component matrix: person_year_rows=[0-9,]+ years=5)"));
}

}  // namespace
}  // namespace corvane
