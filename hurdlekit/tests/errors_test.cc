#include <gtest/gtest.h>

#include "hurdlekit/errors.h"

namespace hurdlekit {
namespace {

TEST(ModelErrorTest, DisplaysItsText) {
  EXPECT_EQ(ModelError::dimension_mismatch(10, 9).message(), "design matrix rows (10) must match outcome length (9)");
  EXPECT_EQ(ModelError::too_many_bootstrap_failures(3).message(), "too many bootstrap failures (3)");
}

}  // namespace
}  // namespace hurdlekit
