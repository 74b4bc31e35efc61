// A design of few distinct rows has its per-row terms formed once per distinct
// row; the fit must be the one the row-by-row pass gives, to the last bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "hurdlekit/hurdlekit.h"
#include "models/two_part/normal_equations.h"
#include "models/two_part/row_patterns.h"
#include "same_fit.h"

namespace hurdlekit {
namespace {

std::uint64_t next_state(std::uint64_t& state) {
  state = state * 6364136223846793005ull + 1442695040888963407ull;
  return state >> 33;
}

// n rows: an intercept, then columns j >= 1 drawn from `levels` values each
// (the row's pattern number spread over the columns); the outcome is zero in
// about a third of the rows and otherwise a cost that depends on the row.
ModelInput patterned_input(Eigen::Index n, Eigen::Index p, const std::vector<double>& levels, std::uint64_t seed) {
  std::uint64_t state = seed;
  ModelInput input;
  input.design.resize(n, p);
  input.outcome.resize(n, 1);
  for (Eigen::Index r = 0; r < n; ++r) {
    input.design(r, 0) = 1.0;
    double signal = 0.0;
    for (Eigen::Index j = 1; j < p; ++j) {
      const double value = levels[next_state(state) % levels.size()];
      input.design(r, j) = value;
      signal += 0.1 * static_cast<double>(j) * value;
    }
    const double u = static_cast<double>(next_state(state) % 1000000) / 1e6;
    const bool positive = u < 0.45 + 0.2 * std::tanh(signal);
    input.outcome(r, 0) = positive ? 100.0 * std::exp(0.3 * signal + 2.0 * u) : 0.0;
  }
  return input;
}

TEST(RowPatternsTest, NumbersDistinctRowsByFirstAppearance) {
  Matrix x(6, 2);
  x << 1.0, 0.0,  //
      1.0, 2.5,   //
      1.0, 0.0,   //
      1.0, -0.0,  // the bits differ from 0.0
      1.0, 2.5,   //
      2.0, 0.0;
  const auto patterns = detail::find_row_patterns(x);
  ASSERT_TRUE(patterns.has_value());
  EXPECT_EQ(patterns->codes, (std::vector<std::uint8_t>{0, 1, 0, 2, 1, 3}));
  ASSERT_EQ(patterns->rows.rows(), 4);
  EXPECT_EQ(patterns->rows.row(1), x.row(1));
  EXPECT_TRUE(std::signbit(patterns->rows(2, 1)));
  EXPECT_EQ(patterns->rows.row(3), x.row(5));

  const auto positive = detail::select_pattern_rows(*patterns, {1, 3, 5});
  EXPECT_EQ(positive.codes, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(positive.rows, patterns->rows);
}

TEST(RowPatternsTest, TooManyRowsOrColumnsHaveNone) {
  struct Case {
    Eigen::Index distinct;
    Eigen::Index p;
    bool found;
  };
  for (const Case c :
       {Case{detail::kMaxRowPatterns, 2, true}, Case{detail::kMaxRowPatterns + 1, 2, false},
        Case{3, detail::kMaxPatternColumns, true}, Case{3, detail::kMaxPatternColumns + 1, false}, Case{3, 0, false}}) {
    SCOPED_TRACE(::testing::Message() << c.distinct << " rows, " << c.p << " columns");
    Matrix x = Matrix::Zero(2 * c.distinct, c.p);
    for (Eigen::Index r = 0; r < x.rows() && c.p > 0; ++r) x(r, c.p - 1) = static_cast<double>(r % c.distinct);
    EXPECT_EQ(detail::find_row_patterns(x).has_value(), c.found);
  }
}

// Unit weights given as a stored column take the row-by-row pass; without
// weights the fit goes by pattern. Fractional levels make X_j (X_i W) and
// X_i (X_j W) round differently; more rows than a chunk split the sums.
TEST(RowPatternsTest, FitsByPatternHaveTheBitsOfTheRowByRowFit) {
  struct Case {
    const char* name;
    Eigen::Index n;
    Eigen::Index p;
    std::vector<double> levels;
    Penalty penalty;
    bool robust;
    bool clustered = false;
  };
  const std::vector<Case> cases = {
      {"intercept alone", 500, 1, {}, Penalty::None{}, false},
      {"exposure, year, sex", 3000, 4, {0.0, 1.0, 2.0, 3.0, 7.0}, Penalty::Ridge{1e-4, true}, false},
      {"fractions and signs", 3000, 3, {-0.0, 0.1, -1.3, 2.7, 0.0}, Penalty::Ridge{1e-4, true}, true},
      {"six columns", 2000, 6, {1.0, 0.3}, Penalty::PriorScale{2.0, false}, false},
      {"two chunks", 2 * detail::kRowChunk + 123, 4, {0.0, 1.0, 5.0}, Penalty::Ridge{1e-4, true}, true},
      {"no penalty, two chunks", detail::kRowChunk + 1, 3, {0.0, 0.5, 1.25}, Penalty::None{}, true},
      {"clustered", 3000, 4, {0.0, 1.0, 4.0}, Penalty::Ridge{1e-4, true}, true, true},
      {"elastic net", 3000, 4, {0.0, 1.0, 4.0}, Penalty::ElasticNet{1e-3, 0.5, true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelInput input = patterned_input(c.n, c.p, c.levels.empty() ? std::vector<double>{1.0} : c.levels, 17);
    ASSERT_TRUE(detail::find_row_patterns(input.design).has_value());
    if (c.clustered) {
      input.cluster_labels = ClusterLabels(static_cast<std::size_t>(c.n));
      for (std::size_t r = 0; r < input.cluster_labels->size(); ++r) (*input.cluster_labels)[r] = r / 7;
    }
    TwoPartOptions options;
    options.penalty = c.penalty;
    options.robust = c.robust;
    const auto by_pattern = fit_two_part(input, options);
    input.weights = Matrix::Ones(c.n, 1);
    const auto by_row = fit_two_part(input, options);
    ASSERT_TRUE(by_pattern.has_value()) << by_pattern.error().message();
    ASSERT_TRUE(by_row.has_value()) << by_row.error().message();
    testing::expect_same_fit(*by_pattern, *by_row);
    EXPECT_EQ(by_pattern->n_clusters, by_row->n_clusters);
  }
}

// The failures of the steps come out as they do row by row.
TEST(RowPatternsTest, FailuresByPatternAreTheRowByRowFailures) {
  ModelInput input = patterned_input(400, 3, {0.0, 1.0, 2.0}, 5);
  TwoPartOptions options;
  options.max_iter = 1;
  EXPECT_EQ(fit_two_part(input, options).error(), ModelError(ModelError::Kind::NotConverged));

  // A column equal to the intercept: a singular A without a ridge.
  Matrix x(400, 3);
  x << input.design.leftCols(2), input.design.col(0);
  input.design = x;
  options = TwoPartOptions{};
  const auto by_pattern = fit_two_part(input, options);
  input.weights = Matrix::Ones(400, 1);
  const auto by_row = fit_two_part(input, options);
  ASSERT_EQ(by_pattern.has_value(), by_row.has_value());
  if (by_row) {
    testing::expect_same_fit(*by_pattern, *by_row);
  } else {
    EXPECT_EQ(by_pattern.error(), by_row.error());
  }
}

}  // namespace
}  // namespace hurdlekit
