/*
 * Tests write_standardized_download_bundles, which writes a descriptive and a protocol CSV bundle
 * into an open folder and logs one INFO line with the row count of each. run_stage_body installs
 * the test logger, captures standard output around the call and splits it into lines, so each test
 * checks the status, the bytes of both files and the log together. The descriptive bundle is
 * written before the protocol one. A failure in either write ends the stage with a Csv error and
 * no log line. Empty inputs truncate earlier files to zero bytes, with no header.
 */
#include "reporting/write_download_bundles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/lines.h"
#include "support/temp_dir.h"
#include "support/test_logger.h"

namespace corvane {
namespace {

using ::testing::ElementsAre;
using testing::TempDir;

// Table names without ".csv"; TempDir::table and the paths below add the extension.
constexpr const char* kDescriptive = "download_bundle_descriptive_standardized";
constexpr const char* kProtocol = "download_bundle_protocol_standardized";

struct StageRun {
  Status result;
  std::vector<std::string> log;
};

// The logger is installed before capture starts, so the stage's log line ends up in the captured
// text.
StageRun run_stage_body(const TempDir& folder, const DescriptiveAggregates& aggregates,
                        const ModelingOutputs& models) {
  testing::use_test_logger();
  ::testing::internal::CaptureStdout();
  StageRun run{write_standardized_download_bundles(aggregates, folder.folder(), models), {}};
  run.log = testing::lines_of(::testing::internal::GetCapturedStdout());
  return run;
}

// Earlier bytes are written first, so the empty tables prove the files were truncated and not left
// alone.
TEST(WriteDownloadBundles, EmptyListsTruncateBothFilesAndLogZeros) {
  const TempDir folder;
  testing::write_bytes(folder.path() / (std::string(kDescriptive) + ".csv"), "an earlier run\n");
  testing::write_bytes(folder.path() / (std::string(kProtocol) + ".csv"), "an earlier run\n");
  const StageRun run = run_stage_body(folder, DescriptiveAggregates{}, ModelingOutputs{});
  ASSERT_TRUE(run.result) << pipeline_error_display_fmt(run.result.error());
  EXPECT_EQ(folder.table(kDescriptive), "");
  EXPECT_EQ(folder.table(kProtocol), "");
  EXPECT_THAT(run.log, ElementsAre(" INFO wrote standardized download bundles: "
                                   "descriptive_rows=0 protocol_rows=0"));
}

TEST(WriteDownloadBundles, WritesBothBundlesAndLogsCountsWithSeparators) {
  const TempDir folder;
  DescriptiveAggregates aggregates;
  // 300 rows times 4 gives 1,200 bundle rows; with the header that is 1201 lines, and the log
  // prints the count as "1,200".
  aggregates.gap_by_scd.resize(300);  // 4 rows each
  ModelingOutputs models;
  models.robustness.push_back(RobustnessRow{.analysis = "a", .metric = "pairs", .value = 3});
  const StageRun run = run_stage_body(folder, aggregates, models);
  ASSERT_TRUE(run.result) << pipeline_error_display_fmt(run.result.error());
  EXPECT_EQ(testing::lines_of(folder.table(kDescriptive)).size(), 1201u);
  // The robustness value 3 is printed in table float form as "3.0", and its analysis "a" goes in
  // the last column. Every column this row does not fill stays empty.
  EXPECT_EQ(folder.table(kProtocol),
            "domain,table,metric,value,cohort_type,group,year,followup_year,component,age_band,"
            "sex,endpoint,model,discount_rate,analysis\n"
            "protocol,protocol_robustness_results,pairs,3.0,,,,,,,,,,,a\n");
  EXPECT_THAT(run.log, ElementsAre(" INFO wrote standardized download bundles: "
                                   "descriptive_rows=1,200 protocol_rows=1"));
}

// A directory at the descriptive bundle's path makes that write fail before the protocol bundle is
// touched.
TEST(WriteDownloadBundles, DescriptiveBundleThatCannotBeWrittenLeavesTheProtocolBundleAlone) {
  const TempDir folder;
  std::filesystem::create_directory(folder.path() / (std::string(kDescriptive) + ".csv"));
  testing::write_bytes(folder.path() / (std::string(kProtocol) + ".csv"), "an earlier run\n");
  ModelingOutputs models;
  models.robustness.resize(2);
  const StageRun run = run_stage_body(folder, DescriptiveAggregates{}, models);
  ASSERT_FALSE(run.result);
  EXPECT_EQ(run.result.error().kind(), PipelineError::Kind::Csv);
  // The earlier protocol content survives, which shows that a failed descriptive write stops the
  // stage before the second file.
  EXPECT_EQ(folder.table(kProtocol), "an earlier run\n");
  EXPECT_TRUE(run.log.empty());
}

// Here the descriptive bundle is written first and kept: one gap row gives 4 bundle rows plus the
// header, 5 lines.
TEST(WriteDownloadBundles, ProtocolBundleThatCannotBeWrittenKeepsTheDescriptiveOne) {
  const TempDir folder;
  std::filesystem::create_directory(folder.path() / (std::string(kProtocol) + ".csv"));
  DescriptiveAggregates aggregates;
  aggregates.gap_by_scd.resize(1);
  const StageRun run = run_stage_body(folder, aggregates, ModelingOutputs{});
  ASSERT_FALSE(run.result);
  EXPECT_EQ(run.result.error().kind(), PipelineError::Kind::Csv);
  EXPECT_EQ(testing::lines_of(folder.table(kDescriptive)).size(), 5u);
  EXPECT_TRUE(run.log.empty());
}

TEST(WriteDownloadBundles, RemovedOutputFolderFailsWithCsvAndCreatesNothing) {
  const TempDir folder;
  testing::use_test_logger();
  const std::filesystem::path output_dir = folder.path() / "gone";
  // The folder is made, held open and then removed, so writes through the held descriptor cannot
  // create anything.
  const testing::RemovedFolder gone(output_dir);
  ::testing::internal::CaptureStdout();
  const Status result = write_standardized_download_bundles(DescriptiveAggregates{}, gone.folder(),
                                                            ModelingOutputs{});
  ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), PipelineError::Kind::Csv);
  // The writer does not recreate the folder at its old path.
  EXPECT_FALSE(std::filesystem::exists(output_dir));
}

}  // namespace
}  // namespace corvane
