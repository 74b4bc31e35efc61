/*
 * Checks that write_modeling_outputs turns a ModelingOutputs value into seven CSV tables in an
 * open output folder, each with a fixed header and one line per row. A helper builds one row for
 * every list, and the first test compares each file's exact text, including how absent, NaN and
 * whole-number values are printed. The other tests rewrite with empty lists, block one table's
 * file at a time, and pass a folder that no longer exists. In every failing case the write returns
 * a Csv error, and the tables ahead of the failure are the only ones left on disk.
 */
#include "analytics/modeling/write_modeling_outputs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>

#include "support/temp_dir.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Table names in the order the writer produces them; the blocked-table test depends on this order
// to know which tables must already exist.
constexpr const char* kTables[] = {
    "protocol_primary_outcomes",           "protocol_two_part_annual_models",
    "protocol_two_part_cumulative_models", "protocol_two_part_component_models",
    "protocol_model_input_diagnostics",    "protocol_robustness_results",
    "protocol_expanded_age_0_17_results"};

// One header shared by the annual, cumulative and component model tables.
const std::string kModelHeader =
    "endpoint,component,discount_rate,model,n_rows,n_positive,adjusted_mean_diff,ci_low,ci_high,"
    "fit_status,fit_error,bootstrap_successful_draws,bootstrap_requested_draws\n";

// One row in each list; the model rows show absent and NaN values.
ModelingOutputs one_row_each() {
  ModelingOutputs outputs;
  PrimaryOutcomeRow primary;
  primary.endpoint = "annual_mean_cost_per_person_year";
  primary.scd_value = 2.5;
  primary.non_scd_value = 1;
  primary.diff = 1.5;
  primary.ratio = 2.5;
  primary.scd_n_persons = 3;
  primary.non_scd_n_persons = 4;
  outputs.primary_outcomes.push_back(primary);

  TwoPartModelRow model;
  model.endpoint = "annual_person_year_total_cost";
  model.model = "two_part";
  model.n_rows = 10;
  model.n_positive = 9;
  // A NaN is printed as "NaN", while fields left unset here, such as discount_rate and the
  // interval bounds, come out as empty cells.
  model.adjusted_mean_diff = std::numeric_limits<double>::quiet_NaN();
  model.fit_status = "fit_failed";
  model.bootstrap_requested_draws = 200;
  outputs.annual_models.push_back(model);
  // The same row is reused, so the cumulative row keeps model two_part, n_rows 10, n_positive 9
  // and 200 requested draws.
  model.endpoint = "cumulative_10y";
  model.discount_rate = 0.03;
  model.adjusted_mean_diff = 12;
  model.ci_low = -1;
  model.ci_high = 30;
  model.fit_status = "not_applicable";
  model.fit_error = "not_applicable: positive_share=1 exceeds threshold=0.995";
  outputs.cumulative_models.push_back(model);
  // Reset to defaults, so the component row prints zero counts, a 0.0 mean and empty optional
  // cells.
  model = TwoPartModelRow{};
  model.endpoint = "component";
  model.component = "lpr";
  model.model = "lognormal";
  model.fit_status = "ok";
  outputs.component_models.push_back(model);

  ModelInputDiagnosticsRow diagnostics;
  diagnostics.endpoint = "component";
  diagnostics.component = "lmdb";
  diagnostics.n_rows = 2;
  outputs.diagnostics.push_back(diagnostics);
  outputs.robustness.push_back({"matching_ratio_2", "pairs", 4});
  outputs.expanded_age_rows.push_back({"0-5", 3, 0, 3, 0});
  return outputs;
}

TEST(WriteModelingOutputs, WritesTheSevenTablesWithTheirColumns) {
  TempDir folder;
  const OpenFolder& output_dir = folder.folder();
  // Whole-number doubles are printed with one decimal place (1.0, 12.0, 4.0), while counts print
  // as plain integers.
  ASSERT_TRUE(write_modeling_outputs(one_row_each(), output_dir));

  EXPECT_EQ(folder.table("protocol_primary_outcomes"),
            "endpoint,discount_rate,scd_value,non_scd_value,diff,ratio,scd_n_persons,"
            "non_scd_n_persons,scd_observed_person_years,non_scd_observed_person_years,"
            "scd_partial_year_share,non_scd_partial_year_share\n"
            "annual_mean_cost_per_person_year,,2.5,1.0,1.5,2.5,3,4,0.0,0.0,0.0,0.0\n");
  EXPECT_EQ(
      folder.table("protocol_two_part_annual_models"),
      kModelHeader + "annual_person_year_total_cost,,,two_part,10,9,NaN,,,fit_failed,,0,200\n");
  EXPECT_EQ(folder.table("protocol_two_part_cumulative_models"),
            kModelHeader +
                "cumulative_10y,,0.03,two_part,10,9,12.0,-1.0,30.0,not_applicable,"
                "not_applicable: positive_share=1 exceeds threshold=0.995,0,200\n");
  EXPECT_EQ(folder.table("protocol_two_part_component_models"),
            kModelHeader + "component,lpr,,lognormal,0,0,0.0,,,ok,,0,0\n");
  EXPECT_EQ(folder.table("protocol_model_input_diagnostics"),
            "endpoint,component,discount_rate,n_rows,n_finite,n_non_finite,n_negative,n_zero,"
            "n_positive,positive_share,zero_share,mean_outcome,sd_outcome,min_outcome,"
            "max_outcome,n_unique_values\n"
            "component,lmdb,,2,0,0,0,0,0,0.0,0.0,0.0,0.0,0.0,0.0,0\n");
  EXPECT_EQ(folder.table("protocol_robustness_results"),
            "analysis,metric,value\nmatching_ratio_2,pairs,4.0\n");
  EXPECT_EQ(folder.table("protocol_expanded_age_0_17_results"),
            "dx_age_band,scd,non_scd,diff,ratio\n0-5,3.0,0.0,3.0,0.0\n");
}

TEST(WriteModelingOutputs, EmptyListsGiveEmptyFiles) {
  TempDir folder;
  const OpenFolder& output_dir = folder.folder();
  // Existing tables are truncated, not appended to.
  ASSERT_TRUE(write_modeling_outputs(one_row_each(), output_dir));
  // Writing empty lists over the earlier files truncates them; each file still exists but holds no
  // text, not even its header.
  ASSERT_TRUE(write_modeling_outputs(ModelingOutputs{}, output_dir));
  for (const char* table : kTables) {
    ASSERT_TRUE(folder.has_table(table)) << table;
    EXPECT_EQ(folder.table(table), "") << table;
  }
}

TEST(WriteModelingOutputs, TheFirstTableThatCannotBeWrittenEndsTheStage) {
  for (std::size_t blocked = 0; blocked < std::size(kTables); ++blocked) {
    TempDir folder;
    const OpenFolder& output_dir = folder.folder();
    // A folder in the way of the table's file.
    fs::create_directory(folder.path() / (std::string(kTables[blocked]) + ".csv"));
    const Status status = write_modeling_outputs(one_row_each(), output_dir);
    ASSERT_FALSE(status) << kTables[blocked];
    EXPECT_EQ(status.error().kind(), PipelineError::Kind::Csv);
    for (std::size_t i = 0; i < std::size(kTables); ++i) {
      if (i == blocked) continue;
      // Tables ahead of the blocked one are written and none after it is created, so the first
      // failure stops the stage.
      EXPECT_EQ(folder.has_table(kTables[i]), i < blocked)
          << kTables[blocked] << ": " << kTables[i];
    }
  }
}

TEST(WriteModelingOutputs, ARemovedOutputFolderFailsOnThePrimaryOutcomes) {
  TempDir folder;
  const fs::path output_dir = folder.path() / "gone";
  const testing::RemovedFolder gone(output_dir);
  const Status status = write_modeling_outputs(one_row_each(), gone.folder());
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().kind(), PipelineError::Kind::Csv);
  // The message is "csv error: ", then the file path, then the operating system's error text.
  EXPECT_EQ(pipeline_error_display_fmt(status.error()),
            "csv error: " + (output_dir / "protocol_primary_outcomes.csv").string() +
                ": No such file or directory (os error 2)");
  // The writer does not recreate the missing folder.
  EXPECT_FALSE(fs::exists(output_dir));
}

}  // namespace
}  // namespace corvane
