// Memory running out ends the run with status 101 and a plain line naming the
// stage, not an internal error.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "e2e/example_run.h"

namespace corvane {
namespace {

using testing::ExampleRunFolder;
using testing::ProgramOptions;
using testing::ProgramRun;

TEST(OutOfMemory, SaysSoWithTheRunningStage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
  const ExampleRunFolder folder;
  {
    // One field of 40 MB: the reader's buffer must grow past the limit below,
    // which the whole example run stays well within on one thread (the stacks of
    // more threads would not fit).
    std::ofstream csv(folder.path("in/primary_care_usage.csv"), std::ios::binary);
    csv << "person_id,year,contacts,services\n" << std::string(40'000'000, 'x') << "\n";
  }
  const ProgramRun run = testing::run_program(
      {"--input-dir", "in", "--output-dir", "out"},
      ProgramOptions{folder.path(""), {{"NO_COLOR", "1"}, {"OMP_NUM_THREADS", "1"}}}, 48 * 1024);
  EXPECT_EQ(run.exit_status, 101);
  EXPECT_EQ(run.err, "corvane: out of memory in stage 5/14 (load and prepare components)\n");
  EXPECT_NE(run.out.find("[4/14 |  28.6%] build person dimension completed"), std::string::npos)
      << run.out;
}

}  // namespace
}  // namespace corvane
