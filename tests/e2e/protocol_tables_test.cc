// The protocol tables of runs on the example input with settings that leave
// the matched panel empty or change the matching re-runs.
#include <gtest/gtest.h>

#include <string>

#include "e2e/example_run.h"
#include "e2e/expected_outputs.h"

namespace corvane {
namespace {

using testing::ExampleRunFolder;
using testing::ProgramRun;

std::string table(const ExampleRunFolder& folder, const std::string& output,
                  const std::string& name) {
  return testing::read_whole_file(folder.path(output + "/" + name + ".csv"));
}

TEST(ProtocolTables, WithoutMatchedPairsTheModelTablesAreEmptyFiles) {
  // A first match ratio of 0 matches nobody; the ratio re-runs still match
  // with their own ratios, the caliper re-run keeps the 0 and matches nobody.
  const ExampleRunFolder folder;
  const ProgramRun run = folder.run("in", "out", {"--match-ratios", "0"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.out.find("robustness=6 expanded_age_rows=3"), std::string::npos) << run.out;
  for (const char* empty :
       {"protocol_primary_outcomes", "protocol_two_part_annual_models",
        "protocol_two_part_cumulative_models", "protocol_two_part_component_models",
        "protocol_model_input_diagnostics", "matched_pairs_from_r"}) {
    EXPECT_EQ(table(folder, "out", empty), "") << empty;
  }
  EXPECT_EQ(table(folder, "out", "protocol_expanded_age_0_17_results"),
            "dx_age_band,scd,non_scd,diff,ratio\n"
            "0-5,0.0,0.0,0.0,0.0\n6-11,0.0,0.0,0.0,0.0\n12-17,0.0,0.0,0.0,0.0\n");
  // The ratio re-runs give the rows of the example's own expectations.
  const std::string expected =
      testing::read_whole_file(testing::expected_dir() / "example/protocol_robustness_results.csv");
  const std::string ratio_rows = expected.substr(expected.find("matching_ratio_1,"));
  EXPECT_EQ(table(folder, "out", "protocol_robustness_results"),
            "analysis,metric,value\n" +
                ratio_rows.substr(0, ratio_rows.find("matching_caliper_15,")) +
                "matching_caliper_15,pairs,0.0\nmatching_caliper_15,matched_cases,0.0\n");
}

TEST(ProtocolTables, RatioTwoMatchesEachCaseToTwoControls) {
  const ExampleRunFolder folder;
  ASSERT_EQ(folder.run("in", "out", {"--match-ratios", "2"}).exit_status, 0);
  const std::string rows = table(folder, "out", "protocol_robustness_results");
  // Stage 6 ran with the same ratio, so its pairs are the re-run's.
  const auto pairs = testing::lines_of(table(folder, "out", "matched_pairs_from_r"));
  ASSERT_GT(pairs.size(), 1u);
  const std::string count = std::to_string(pairs.size() - 1) + ".0";
  const std::string cases = std::to_string((pairs.size() - 1) / 2) + ".0";
  EXPECT_NE(rows.find("matching_ratio_2,pairs," + count + "\nmatching_ratio_2,matched_cases," +
                      cases + "\n"),
            std::string::npos)
      << rows;
}

}  // namespace
}  // namespace corvane
