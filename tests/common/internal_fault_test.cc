#include "common/internal_fault.h"

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>

namespace corvane {
namespace {

TEST(InternalFaultDeathTest, EndsWithStatus101AndADiagnostic) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(internal_fault("broken invariant"), ::testing::ExitedWithCode(101),
              "^corvane: internal error: broken invariant\n$");
}

TEST(InternalFaultDeathTest, TerminateGoesThroughTheHandler) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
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

}  // namespace
}  // namespace corvane
