// Runs on the committed example input compared file by file with the committed
// expectations (tests/e2e/update-expected regenerates them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/example_run.h"
#include "e2e/expected_outputs.h"
#include "support/lines.h"

namespace corvane {
namespace {

using testing::ExampleRunFolder;
using testing::ProgramRun;

const std::filesystem::path kExpectedTables = testing::expected_dir() / "example";

TEST(ExampleOutput, TablesAndLogAreTheExpectedOnes) {
  const ExampleRunFolder folder;
  const ProgramRun run = folder.run("in", "out");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  testing::expect_same_files(folder.path("out"), kExpectedTables);
  EXPECT_EQ(testing::masked_log(run.out),
            testing::read_whole_file(testing::expected_dir() / "example.log"));
}

// The counts the stages log of the committed run agree with the committed tables,
// so a regenerated expectation cannot hide a log line that misreports its rows.
std::map<std::string, std::uint64_t> logged_counts(const std::string& log) {
  std::map<std::string, std::uint64_t> counts;
  for (const std::string& line : testing::lines_of(log)) {
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos || line.find(" completed") != std::string::npos) continue;
    std::size_t start = colon + 2;
    while (start < line.size()) {
      const std::size_t end = std::min(line.find(' ', start), line.size());
      const std::string item = line.substr(start, end - start);
      const std::size_t equals = item.find('=');
      if (equals != std::string::npos) {
        std::string digits = item.substr(equals + 1);
        std::erase(digits, ',');
        if (!digits.empty() &&
            std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
          counts[item.substr(0, equals)] = std::stoull(digits);
        }
      }
      start = end + 1;
    }
  }
  return counts;
}

// Split at every comma: the tables read here hold no quoted field.
std::vector<std::vector<std::string>> table_records(const std::string& table) {
  std::vector<std::vector<std::string>> records;
  for (const std::string& line :
       testing::lines_of(testing::read_whole_file(kExpectedTables / (table + ".csv")))) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos;
         start = comma + 1) {
      fields.push_back(line.substr(start, comma - start));
    }
    fields.push_back(line.substr(start));
    records.push_back(std::move(fields));
  }
  return records;
}

// A table without rows is an empty file, without a header.
std::uint64_t data_rows(const std::string& table) {
  const auto records = table_records(table);
  return records.empty() ? 0 : records.size() - 1;
}

TEST(ExampleOutput, LoggedCountsMatchTheTables) {
  auto counts = logged_counts(testing::read_whole_file(testing::expected_dir() / "example.log"));
  EXPECT_EQ(counts["matched_pairs"], data_rows("matched_pairs_from_r"));
  EXPECT_EQ(counts["annual"], data_rows("descriptive_annual_by_scd"));
  EXPECT_EQ(counts["annual"], data_rows("descriptive_proxy_annual_by_scd"));
  EXPECT_EQ(counts["component"], data_rows("descriptive_component_by_scd"));
  EXPECT_EQ(counts["ageband"], data_rows("descriptive_ageband_by_scd"));
  EXPECT_EQ(counts["annual_sex"], data_rows("descriptive_annual_sex_by_scd"));
  EXPECT_EQ(counts["gaps"], data_rows("descriptive_gap_by_scd"));
  EXPECT_EQ(counts["component_gaps"], data_rows("descriptive_component_gap_by_scd"));
  EXPECT_EQ(counts["atc_summary_rows"], data_rows("descriptive_lmdb_atc_level1_by_scd"));
  EXPECT_EQ(counts["atc_top_rows"], data_rows("descriptive_lmdb_atc_level1_top_latest_year"));
  EXPECT_EQ(counts["primary_outcomes"], data_rows("protocol_primary_outcomes"));
  EXPECT_EQ(counts["annual_models"], data_rows("protocol_two_part_annual_models"));
  EXPECT_EQ(counts["cumulative_models"], data_rows("protocol_two_part_cumulative_models"));
  EXPECT_EQ(counts["component_models"], data_rows("protocol_two_part_component_models"));
  EXPECT_EQ(counts["diagnostics"], data_rows("protocol_model_input_diagnostics"));
  // With matched rows and component data: the full robustness list and three bands.
  EXPECT_EQ(counts["robustness"], 10u);
  EXPECT_EQ(data_rows("protocol_robustness_results"), 10u);
  EXPECT_EQ(counts["expanded_age_rows"], 3u);
  EXPECT_EQ(data_rows("protocol_expanded_age_0_17_results"), 3u);
  EXPECT_EQ(counts["descriptive_rows"], data_rows("download_bundle_descriptive_standardized"));
  EXPECT_EQ(counts["protocol_rows"], data_rows("download_bundle_protocol_standardized"));

  const auto qc = table_records("matching_outcome_qc_from_r");
  ASSERT_EQ(qc.back()[0], "all");
  EXPECT_EQ(std::to_string(counts["primary_cases"]), qc.back()[1]);

  // Every panel row lands in exactly one annual cell.
  std::uint64_t full_rows = 0;
  std::uint64_t matched_rows = 0;
  const auto annual = table_records("descriptive_annual_by_scd");
  for (std::size_t i = 1; i < annual.size(); ++i) {
    (annual[i][0] == "full" ? full_rows : matched_rows) += std::stoull(annual[i][4]);
  }
  EXPECT_EQ(counts["panel_rows"], full_rows + matched_rows);
  EXPECT_EQ(counts["matched_panel_rows"], matched_rows);
}

// The example's censoring tables as JSON (what the generator writes with --json
// for the example's options) in place of the CSV files.
void use_json_censoring(const std::filesystem::path& input) {
  for (const char* table : {"vnds_person_summary", "dod_deaths"}) {
    std::filesystem::remove(input / (std::string(table) + ".csv"));
    std::filesystem::copy_file(
        testing::e2e_source_dir() / "data" / "example_json" / (std::string(table) + ".json"),
        input / (std::string(table) + ".json"));
  }
}

TEST(ExampleOutput, JsonCensoringTablesGiveTheSameTablesAsCsv) {
  const ExampleRunFolder folder;
  use_json_censoring(folder.path("in"));
  const ProgramRun run = folder.run("in", "out");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  testing::expect_same_files(folder.path("out"), kExpectedTables);
}

TEST(ExampleOutput, JsonCensoringDecidesFollowUpWithoutCohortAnalysis) {
  // Without cohort_analysis.arrow the death and emigration tables alone end follow-up.
  const ExampleRunFolder folder;
  const auto csv = folder.add_input("csv");
  const auto json = folder.add_input("json");
  const auto none = folder.add_input("none");
  for (const auto& input : {csv, json, none}) {
    std::filesystem::remove(input / "cohort_analysis.arrow");
  }
  use_json_censoring(json);
  std::filesystem::remove(none / "vnds_person_summary.csv");
  std::filesystem::remove(none / "dod_deaths.csv");

  // Each variant runs as "variant" into "out", since the summary names its folders.
  for (const char* name : {"csv", "json", "none"}) {
    std::filesystem::rename(folder.path(name), folder.path("variant"));
    const ProgramRun run = folder.run("variant", "out");
    ASSERT_EQ(run.exit_status, 0) << name << ": " << run.err;
    std::filesystem::rename(folder.path("out"), folder.path(std::string("out_") + name));
    std::filesystem::rename(folder.path("variant"), folder.path(name));
  }
  testing::expect_same_files(folder.path("out_json"), folder.path("out_csv"));
  // The tables matter: without them the panels, and so the cost tables, change.
  EXPECT_NE(testing::read_whole_file(folder.path("out_csv/descriptive_annual_by_scd.csv")),
            testing::read_whole_file(folder.path("out_none/descriptive_annual_by_scd.csv")));
}

}  // namespace
}  // namespace corvane
