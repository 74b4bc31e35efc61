// Two two-part fits equal to the last bit in everything a caller reads.
#pragma once

#include <gtest/gtest.h>

#include "hurdlekit/hurdlekit.h"

namespace hurdlekit::testing {

// Every field is compared with ==, so no rounding slack is allowed and a NaN in either fit makes
// them differ. EXPECT_EQ lets the test go on and report every field that does not match.
inline void expect_same_fit(const TwoPartFit& a, const TwoPartFit& b) {
  EXPECT_EQ(a.logistic_coefficients, b.logistic_coefficients);
  EXPECT_EQ(a.gamma_coefficients, b.gamma_coefficients);
  EXPECT_EQ(a.logistic_covariance, b.logistic_covariance);
  EXPECT_EQ(a.gamma_covariance, b.gamma_covariance);
  EXPECT_EQ(a.logistic_std_errors, b.logistic_std_errors);
  EXPECT_EQ(a.gamma_std_errors, b.gamma_std_errors);
  EXPECT_EQ(a.logistic_iterations, b.logistic_iterations);
  EXPECT_EQ(a.gamma_iterations, b.gamma_iterations);
  EXPECT_EQ(a.robust, b.robust);
  EXPECT_EQ(a.clustered, b.clustered);
  EXPECT_EQ(a.n_clusters, b.n_clusters);
}

}  // namespace hurdlekit::testing
