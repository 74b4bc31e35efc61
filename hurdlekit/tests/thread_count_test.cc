// Fits on more rows than one chunk sum their chunks on several threads; the
// results must not depend on how many there are, to the last bit.
#include <gtest/gtest.h>
#include <omp.h>

#include <vector>

#include "hurdlekit/hurdlekit.h"
#include "reference_support.h"

namespace hurdlekit {
namespace {

// Restores the thread count saved at construction when the test ends, even after an ASSERT returns
// early, so later tests in the process do not inherit it.
struct ThreadCountGuard {
  int saved = omp_get_max_threads();
  ~ThreadCountGuard() { omp_set_num_threads(saved); }
};

// Compares the shapes, then every value with ==, so 0.0 and -0.0 count as equal and a NaN anywhere
// counts as different.
bool same_bits(const Matrix& a, const Matrix& b) {
  if (a.rows() != b.rows() || a.cols() != b.cols()) return false;
  for (Eigen::Index i = 0; i < a.size(); ++i) {
    if (a.data()[i] != b.data()[i]) return false;
  }
  return true;
}

TEST(ThreadCountTest, FitsAreTheSameAtAnyThreadCount) {
  const ThreadCountGuard guard;
  // 100,000 rows: two chunks, the second one partial.
  const testing::Dataset data = testing::generate_dataset(testing::reference_recipe("large"));
  // No weights, but the recipe's cluster labels are passed, so with robust set the covariance is
  // the clustered sandwich.
  const ModelInput input{data.design, data.outcome, std::nullopt, data.clusters};
  TwoPartOptions options;
  options.penalty = Penalty::Ridge{1e-4, true};
  options.robust = true;

  // The one-thread fits are the baseline that every other thread count must match exactly.
  omp_set_num_threads(1);
  const auto two_part_one = fit_two_part(input, options);
  const auto lognormal_one = fit_lognormal(input);
  ASSERT_TRUE(two_part_one.has_value());
  ASSERT_TRUE(lognormal_one.has_value());
  for (const int threads : {2, 3, 8}) {
    SCOPED_TRACE(threads);
    omp_set_num_threads(threads);
    const auto two_part = fit_two_part(input, options);
    const auto lognormal = fit_lognormal(input);
    ASSERT_TRUE(two_part.has_value());
    ASSERT_TRUE(lognormal.has_value());
    EXPECT_TRUE(same_bits(two_part->logistic_coefficients, two_part_one->logistic_coefficients));
    EXPECT_TRUE(same_bits(two_part->gamma_coefficients, two_part_one->gamma_coefficients));
    EXPECT_TRUE(same_bits(two_part->logistic_covariance, two_part_one->logistic_covariance));
    EXPECT_TRUE(same_bits(two_part->gamma_covariance, two_part_one->gamma_covariance));
    EXPECT_TRUE(same_bits(lognormal->coefficients, lognormal_one->coefficients));
    // The smearing factor is a single double, so it is compared exactly.
    EXPECT_EQ(lognormal->smearing_factor, lognormal_one->smearing_factor);
  }
}

}  // namespace
}  // namespace hurdlekit
