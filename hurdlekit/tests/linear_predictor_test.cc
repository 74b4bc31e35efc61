// The fits form X b block by block with their own loop; it must give Eigen's
// product to the last bit, as the fitted values did when Eigen formed them.
#include <gtest/gtest.h>

#include <cstdint>

#include "hurdlekit/matrix.h"
#include "models/two_part/normal_equations.h"

namespace hurdlekit {
namespace {

TEST(LinearPredictorTest, SameBitsAsEigensProduct) {
  std::uint64_t state = 20240601;
  auto next = [&state] {
    state = state * 16807u % 2147483647u;
    return static_cast<double>(state) / 2147483647.0;
  };
  // Widths of every fixed kernel and of Eigen's own path; mixed signs,
  // magnitudes and exact zeros, so that rounding and cancellation show.
  for (const Eigen::Index p : {1, 2, 3, 4, 5, 6, 7, 9, 130}) {
    const Eigen::Index n = 3 * detail::kRowBlock + 17;
    Matrix x(n, p);
    for (Eigen::Index i = 0; i < x.size(); ++i) {
      const double u = next();
      x.data()[i] = u < 0.2 ? 0.0 : (u - 0.55) * std::ldexp(1.0, static_cast<int>(40 * next()) - 20);
    }
    Eigen::VectorXd b(p);
    for (Eigen::Index j = 0; j < p; ++j) b[j] = (next() - 0.5) * 1e3;
    const Eigen::VectorXd expected = x * b;
    for (Eigen::Index start = 0; start < n; start += detail::kRowBlock) {
      const Eigen::Index count = std::min(detail::kRowBlock, n - start);
      std::array<double, detail::kRowBlock> eta;
      detail::block_linear_predictor(x, b, start, count, eta.data());
      for (Eigen::Index k = 0; k < count; ++k) {
        ASSERT_EQ(eta[k], expected[start + k]) << "p " << p << " row " << start + k;
      }
    }
  }
}

}  // namespace
}  // namespace hurdlekit
