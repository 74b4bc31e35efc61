// The disclosure control in whole runs of the binary on the example input.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/example_run.h"
#include "e2e/expected_outputs.h"
#include "e2e/program_runner.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::ExampleRunFolder;
using testing::ProgramOptions;
using testing::ProgramRun;
using testing::read_whole_file;

const fs::path kExpected = testing::expected_dir() / "example";

// Refused before the first stage: no hour of analysis is spent on a run whose
// export would be refused, and nothing is created.
TEST(DisclosureRun, SafeFolderOnTheOutputFoldersPathIsRefusedBeforeAnyStage) {
  for (const std::string safe : {"out", "out/", "./out/.", ".", "new", "new/out"}) {
    SCOPED_TRACE(safe);
    const ExampleRunFolder folder;
    const std::string output = safe.starts_with("new") ? "new/out" : "out";
    const ProgramRun run = folder.run("in", output, {"--safe-export-dir", safe});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_TRUE(run.err.starts_with("Error: InvalidArgument(\"safe export folder ")) << run.err;
    EXPECT_EQ(run.out.find("[1/14"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("pipeline failed after"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(folder.path("out")));
    EXPECT_FALSE(fs::exists(folder.path("new")));
  }
}

// A table far larger than the memory the run may use is copied: the stage holds
// one record at a time. The limit is the one the whole example run needs on one
// thread, so the table alone could never be held.
TEST(DisclosureRun, TableLargerThanTheMemoryLimitIsCopied) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
  const ExampleRunFolder folder;
  fs::create_directories(folder.path("out"));
  constexpr std::uint64_t kRows = 1'500'000;  // about 100 MB
  std::uint64_t masked = 0;
  {
    std::ofstream csv(folder.path("out/large_foreign_table.csv"), std::ios::binary);
    csv << "region,persons,label,share\n";
    std::string row;
    for (std::uint64_t i = 0; i < kRows; ++i) {
      row = "region_" + std::to_string(i % 97) + "," + std::to_string(i % 9) +
            ",\"a label, with a comma and some padding text\"," + std::to_string(i % 1000) +
            "e-3\n";
      csv << row;
      if (i % 9 >= 1 && i % 9 <= 4) ++masked;
    }
  }
  ASSERT_GT(fs::file_size(folder.path("out/large_foreign_table.csv")), 64u << 20);
  const ProgramRun run = testing::run_program(
      {"--input-dir", "in", "--output-dir", "out"},
      ProgramOptions{folder.path(""), {{"NO_COLOR", "1"}, {"OMP_NUM_THREADS", "1"}}}, 64 * 1024);
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::string report = read_whole_file(folder.path("out/disclosure_download_check.csv"));
  EXPECT_NE(report.find("\nlarge_foreign_table.csv,exported_masked,," + std::to_string(masked) +
                        ",large_foreign_table.csv\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(fs::file_size(folder.path("out/safe_download/large_foreign_table.csv")),
            fs::file_size(folder.path("out/large_foreign_table.csv")) + masked);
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
