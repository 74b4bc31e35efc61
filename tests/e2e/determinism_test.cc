// Runs on the same input give the same bytes for the same seed; the seed decides
// which controls are drawn.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/example_run.h"
#include "e2e/expected_outputs.h"

namespace corvane {
namespace {

using testing::ExampleRunFolder;
using testing::ProgramRun;

TEST(Determinism, SameSeedGivesIdenticalFiles) {
  const ExampleRunFolder folder;
  // Both runs write into "out" (the summary names its folders), the first moved aside.
  for (const char* output : {"first", "second"}) {
    const ProgramRun run = folder.run("in", "out", {"--bootstrap-seed", "42"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    std::filesystem::rename(folder.path("out"), folder.path(output));
  }
  ASSERT_FALSE(testing::file_tree(folder.path("first")).empty());
  testing::expect_same_files(folder.path("second"), folder.path("first"));
}

// Work spread over threads is merged in a fixed order, so the thread count
// changes no byte of any table, and both runs give the committed tables.
TEST(Determinism, OneThreadAndFourThreadsGiveIdenticalFiles) {
  const ExampleRunFolder folder;
  // Both runs write into "out" (the summary names its folders), each then moved aside.
  for (const char* threads : {"1", "4"}) {
    const ProgramRun run = folder.run_with_env("in", "out", {{"OMP_NUM_THREADS", threads}});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    std::filesystem::rename(folder.path("out"), folder.path(std::string("threads") + threads));
  }
  ASSERT_FALSE(testing::file_tree(folder.path("threads1")).empty());
  testing::expect_same_files(folder.path("threads4"), folder.path("threads1"));
  testing::expect_same_files(folder.path("threads1"), testing::expected_dir() / "example");
}

TEST(Determinism, AnotherSeedDrawsOtherControls) {
  const ExampleRunFolder folder;
  ASSERT_EQ(folder.run("in", "seed42", {"--bootstrap-seed", "42"}).exit_status, 0);
  ASSERT_EQ(folder.run("in", "seed7", {"--bootstrap-seed", "7"}).exit_status, 0);
  const std::string pairs42 =
      testing::read_whole_file(folder.path("seed42/matched_pairs_from_r.csv"));
  const std::string pairs7 =
      testing::read_whole_file(folder.path("seed7/matched_pairs_from_r.csv"));
  EXPECT_NE(pairs42, pairs7);
  EXPECT_TRUE(pairs7.starts_with("pair_id,case_id,control_id\n"));
  // What does not depend on the draw stays as it was.
  for (const char* table :
       {"protocol_tariff_metadata.csv", "descriptive_hospital_drug_products.csv",
        "descriptive_lmdb_atc_level1_by_scd.csv"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(testing::read_whole_file(folder.path(std::string("seed7/") + table)),
              testing::read_whole_file(folder.path(std::string("seed42/") + table)));
  }
}

}  // namespace
}  // namespace corvane
