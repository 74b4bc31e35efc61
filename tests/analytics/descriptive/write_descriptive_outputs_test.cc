/*
 * Checks that writing the descriptive stage puts eleven CSV tables into a folder: headers and
 * contents for a small panel, zero-byte files for empty lists, and a stop at the first table that
 * cannot be created. Each test gets its own temporary folder, named by the run's random seed and
 * the test name, removed before and after the test.
 */
#include "analytics/descriptive/write_descriptive_outputs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "analytics/descriptive/panel_fixture.h"
#include "support/held_folder.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// The tables in the order the stage writes them; the failure test relies on the fourth being the
// gap table.
constexpr const char* kTables[] = {"descriptive_annual_by_scd",
                                   "descriptive_component_by_scd",
                                   "descriptive_ageband_by_scd",
                                   "descriptive_gap_by_scd",
                                   "descriptive_annual_sex_by_scd",
                                   "descriptive_component_gap_by_scd",
                                   "descriptive_followup_annual_by_scd",
                                   "descriptive_proxy_annual_by_scd",
                                   "matched_pairs_from_r",
                                   "matching_outcome_qc_from_r",
                                   "matching_balance_from_r"};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class WriteDescriptiveOutputs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("corvane_stage8_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  Status write(const DescriptiveAggregates& a, const MatchingRunOutput& m) {
    const testing::HeldFolder held(dir_);
    return write_descriptive_outputs(a, held.folder(), m);
  }

  fs::path dir_;
};

TEST_F(WriteDescriptiveOutputs, WritesElevenTablesWithProxyEqualToAnnual) {
  const fixtures::PanelFixture panel{
      {.panel_id = "full:a", .is_scd = true, .year = 2019, .total_cost = 100},
      {.panel_id = "full:b", .year = 2019, .total_cost = 50, .sex = "male"},
  };
  const DescriptiveAggregates aggregates = build_descriptive_aggregates(panel.rows());
  MatchingRunOutput matching;
  // One matching QC stratum, so its table gets a header and one row.
  matching.stratum_qc.push_back({"all", 0, 0, 0, 0.0});
  ASSERT_TRUE(write(aggregates, matching));

  for (const char* table : kTables) {
    EXPECT_TRUE(fs::is_regular_file(dir_ / (std::string(table) + ".csv"))) << table;
  }
  const std::string annual = read_file(dir_ / "descriptive_annual_by_scd.csv");
  // rfind at position 0 is a starts-with check on the header.
  EXPECT_EQ(annual.rfind("cohort_type,year,group,persons,person_years,total_cost,", 0), 0u);
  // The proxy table is byte for byte the annual table.
  EXPECT_EQ(read_file(dir_ / "descriptive_proxy_annual_by_scd.csv"), annual);
  const std::string followup = read_file(dir_ / "descriptive_followup_annual_by_scd.csv");
  EXPECT_EQ(followup.substr(0, followup.find('\n')), annual.substr(0, annual.find('\n')));
  // No matched pairs gives a file of zero bytes, without a header.
  EXPECT_EQ(fs::file_size(dir_ / "matched_pairs_from_r.csv"), 0u);
  EXPECT_EQ(read_file(dir_ / "matching_outcome_qc_from_r.csv"),
            "strata_key,total_cases,matched_cases,unmatched_cases,match_rate\nall,0,0,0,0.0\n");
}

TEST_F(WriteDescriptiveOutputs, EmptyListsGiveEmptyFiles) {
  // Empty lists give files with no header at all.
  ASSERT_TRUE(write(DescriptiveAggregates{}, MatchingRunOutput{}));
  for (const char* table : kTables) {
    EXPECT_EQ(fs::file_size(dir_ / (std::string(table) + ".csv")), 0u) << table;
  }
}

TEST_F(WriteDescriptiveOutputs, FirstFailingTableStopsTheStage) {
  // A folder in the way of the fourth table makes its creation fail.
  fs::create_directory(dir_ / "descriptive_gap_by_scd.csv");
  const auto status = write(DescriptiveAggregates{}, MatchingRunOutput{});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().kind(), PipelineError::Kind::Csv);
  // The first three tables were written; index 3 is skipped because the blocking folder exists
  // under that name.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(fs::exists(dir_ / (std::string(kTables[i]) + ".csv"))) << kTables[i];
  }
  // No table after the failing one exists, so writing stopped there.
  for (int i = 4; i < 11; ++i) {
    EXPECT_FALSE(fs::exists(dir_ / (std::string(kTables[i]) + ".csv"))) << kTables[i];
  }
}

}  // namespace
}  // namespace corvane
