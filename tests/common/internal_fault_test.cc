/*
 * Death tests for the process-ending fault paths: internal_fault, the handler set by
 * install_internal_fault_handler, and fault_for_current_exception each exit with status 101 after
 * writing one diagnostic line. An exception's what() text is reported as an internal error, while
 * std::bad_alloc is reported as out of memory and names the stage that was running when one is
 * recorded.
 */
#include "common/internal_fault.h"

#include "analysis_pipeline/run_stage.h"

#include <gtest/gtest.h>

#include <exception>
#include <new>
#include <stdexcept>

namespace corvane {
namespace {

TEST(InternalFaultDeathTest, EndsWithStatus101AndADiagnostic) {
  // The threadsafe style runs each death check in a freshly started copy of the test binary rather
  // than a bare fork, so the child does not inherit the parent's threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(internal_fault("broken invariant"), ::testing::ExitedWithCode(101),
              "^corvane: internal error: broken invariant\n$");
}

TEST(InternalFaultDeathTest, TerminateGoesThroughTheHandler) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The handler is installed inside each child so the test process itself keeps the default
  // terminate behaviour; with an exception in flight it reports that exception's text, with none
  // it reports only that terminate was called.
  EXPECT_EXIT(
      {
        install_internal_fault_handler();
        try {
          throw std::runtime_error("boom");
        } catch (...) {
          std::terminate();
        }
      },
      ::testing::ExitedWithCode(101), "corvane: internal error: uncaught exception: boom");
  EXPECT_EXIT(
      {
        install_internal_fault_handler();
        std::terminate();
      },
      ::testing::ExitedWithCode(101), "corvane: internal error: terminate called");
}

TEST(InternalFaultDeathTest, OutOfMemoryNamesTheRunningStage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // As main handles what escapes the run.
  const auto run_stages = [](bool fail_in_second) {
    PipelineProgress progress = PipelineProgress::start();
    try {
      run_stage(progress, "prepare_output_dir", [] {});
      run_stage(progress, "load_and_prepare_components", [&]() -> Status {
        if (fail_in_second) throw std::bad_alloc();
        return {};
      });
      // The second stage has returned by now, so no stage is recorded and the message carries no
      // stage part.
      throw std::bad_alloc();  // after the stages, outside every stage
    } catch (...) {
      fault_for_current_exception();
    }
  };
  // Stage 2 of 14 is named from its identifier with underscores shown as spaces; the parentheses
  // are escaped for the regex.
  EXPECT_EXIT(run_stages(true), ::testing::ExitedWithCode(101),
              "^corvane: out of memory in stage 2/14 \\(load and prepare components\\)\n$");
  EXPECT_EXIT(run_stages(false), ::testing::ExitedWithCode(101), "^corvane: out of memory\n$");
}

TEST(InternalFaultDeathTest, OutOfMemoryInAnotherThreadGoesThroughTheHandler) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The text given to note_running_stage is what the handler prints when a bad_alloc reaches
  // terminate.
  EXPECT_EXIT(
      {
        install_internal_fault_handler();
        note_running_stage("6/14 (matching and panel expansion)");
        try {
          throw std::bad_alloc();
        } catch (...) {
          std::terminate();
        }
      },
      ::testing::ExitedWithCode(101),
      "^corvane: out of memory in stage 6/14 \\(matching and panel expansion\\)\n$");
}

TEST(InternalFaultDeathTest, OtherExceptionsRemainInternalErrors) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        try {
          throw std::logic_error("broken");
        } catch (...) {
          fault_for_current_exception();
        }
      },
      ::testing::ExitedWithCode(101), "^corvane: internal error: uncaught exception: broken\n$");
}

}  // namespace
}  // namespace corvane
