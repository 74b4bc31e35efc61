// The disclosure control in whole runs of the binary on the example input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/example_run.h"
#include "e2e/expected_outputs.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::ExampleRunFolder;
using testing::ProgramRun;
using testing::read_whole_file;

const fs::path kExpected = testing::expected_dir() / "example";

TEST(DisclosureRun, SafeFolderSpelledAsTheOutputFolderIsRefused) {
  for (const std::string safe : {"out", "out/", "./out/.", "."}) {
    SCOPED_TRACE(safe);
    const ExampleRunFolder folder;
    const ProgramRun run = folder.run("in", "out", {"--safe-export-dir", safe});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_TRUE(run.err.starts_with("Error: InvalidArgument(")) << run.err;
    // Nothing of the stage: no report, no masked copy over the run's own tables.
    EXPECT_FALSE(fs::exists(folder.path("out/disclosure_download_check.csv")));
    EXPECT_FALSE(fs::exists(folder.path("out/safe_download")));
    EXPECT_EQ(read_whole_file(folder.path("out/matching_outcome_qc_from_r.csv")),
              read_whole_file(kExpected / "matching_outcome_qc_from_r.csv"));
  }
}

TEST(DisclosureRun, SecondRunScansTheFirstReportAndEarlierBundles) {
  const ExampleRunFolder folder;
  ASSERT_EQ(folder.run("in", "out").exit_status, 0);
  // A bundle left by an earlier run carries its counts as metric/value records.
  std::ofstream(folder.path("out/download_bundle_descriptive_standardized.csv"))
      << "table,metric,value\nannual,persons,3\nannual,mean_cost,3\nannual,n_rows,40\n";

  const ProgramRun second = folder.run("in", "out");
  ASSERT_EQ(second.exit_status, 0) << second.err;
  const std::string report = read_whole_file(folder.path("out/disclosure_download_check.csv"));
  EXPECT_NE(report.find("\ndisclosure_download_check.csv,exported,,0,"
                        "disclosure_download_check.csv\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("\ndownload_bundle_descriptive_standardized.csv,exported_masked,,1,"),
            std::string::npos)
      << report;
  EXPECT_EQ(read_whole_file(folder.path("out/safe_download/download_bundle_descriptive_"
                                        "standardized.csv")),
            "table,metric,value\nannual,persons,<5\nannual,mean_cost,3\nannual,n_rows,40\n");
  EXPECT_EQ(read_whole_file(folder.path("out/safe_download/disclosure_download_check.csv")),
            report);
  // The run's 24 tables, the first run's report and both of its bundles (the descriptive
  // one overwritten above).
  EXPECT_NE(second.out.find(" INFO disclosure report written: files=27\n"), std::string::npos);
}

TEST(DisclosureRun, SkippedCheckWritesNoSafeFolder) {
  const ExampleRunFolder folder;
  const ProgramRun run = folder.run("in", "out", {"--skip-disclosure-check"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_FALSE(fs::exists(folder.path("out/safe_download")));
  EXPECT_FALSE(fs::exists(folder.path("out/disclosure_download_check.csv")));
  EXPECT_NE(run.out.find(" INFO disclosure stage skipped\n"), std::string::npos);
}

}  // namespace
}  // namespace corvane
