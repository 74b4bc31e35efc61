// Designs whose rows take few distinct values, as a cost model's design of
// intercept and a few small-integer covariates does: every per-row term that is
// a function of the row and the coefficients alone is then formed once per
// distinct row and looked up, while the sums over the rows keep their order.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "hurdlekit/matrix.h"

namespace hurdlekit::detail {

// At most this many distinct rows, so a pattern number and a 0/1 indicator fit
// in one byte.
inline constexpr std::size_t kMaxRowPatterns = 128;
// Only the column counts with fixed-width kernels.
inline constexpr Eigen::Index kMaxPatternColumns = 6;

struct RowPatterns {
  Matrix rows;                      // m x p, the distinct rows in order of first appearance
  std::vector<std::uint8_t> codes;  // per design row, its row in `rows`
};

// The patterns of x, rows told apart by the bits of their entries; none when x
// has more than kMaxRowPatterns distinct rows or more than kMaxPatternColumns
// (or no) columns.
std::optional<RowPatterns> find_row_patterns(const Matrix& x);

// The codes of the rows at `indices`, in index order, with the same patterns.
RowPatterns select_pattern_rows(const RowPatterns& patterns, const IndexList& indices);

}  // namespace hurdlekit::detail
