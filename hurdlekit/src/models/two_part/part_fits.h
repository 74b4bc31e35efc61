// The two parts and their covariances on raw columns, for the fit that derives
// the participation indicator from the outcome and may have no prior weights:
// neither is stored as a column of its own then.
#pragma once

#include <optional>

#include "hurdlekit/errors.h"
#include "hurdlekit/matrix.h"
#include "hurdlekit/records.h"
#include "models/two_part/row_patterns.h"

namespace hurdlekit::detail {

// Row r's prior weight: prior[r], or 1 for every row when prior is null.
// Row r's participation indicator: indicator.values[r], or, from_outcome,
// 1 where the outcome values[r] is above 0 and else 0.
struct IndicatorColumn {
  const double* values;
  bool from_outcome;
};

// The stored per-row columns, as the row terms read them.
struct StoredColumn {
  const double* values;
  double operator[](Eigen::Index r) const { return values[r]; }
};
// Multiplying by this 1 leaves every value as it is, so unit weights give what
// a stored column of ones gives.
struct UnitColumn {
  double operator[](Eigen::Index) const { return 1.0; }
};
struct PositiveIndicator {
  const double* outcome;
  double operator[](Eigen::Index r) const { return outcome[r] > 0.0 ? 1.0 : 0.0; }
};

// f(prior column), with the prior's type chosen once.
template <class F>
decltype(auto) with_prior(const double* prior, F&& f) {
  return prior != nullptr ? f(StoredColumn{prior}) : f(UnitColumn{});
}

template <class F>
decltype(auto) with_indicator(IndicatorColumn indicator, F&& f) {
  return indicator.from_outcome ? f(PositiveIndicator{indicator.values}) : f(StoredColumn{indicator.values});
}

// The cost part's fit and, when its steps solved the normal equations, their
// penalised A: the prior weights are its working weights at every step, so it is
// also the bread of the covariance at the fitted coefficients.
struct GammaPartFit {
  GlmFit fit;
  std::optional<Matrix> bread;
};

// patterns, when given, are those of the design the part is fitted on; they
// change no bit of the result, only how the per-row terms are formed. With
// them, the cost part does not read x_positive, which may be left empty.
[[nodiscard]] ModelResult<GlmFit> logistic_part(const Matrix& x, IndicatorColumn indicator, const double* prior,
                                                const TwoPartOptions& options, const RowPatterns* patterns = nullptr);
[[nodiscard]] ModelResult<GammaPartFit> gamma_part(const Matrix& x_positive, const Matrix& y_positive,
                                                   const double* prior, const TwoPartOptions& options,
                                                   const RowPatterns* patterns = nullptr);

[[nodiscard]] ModelResult<Matrix> logistic_part_covariance(const Matrix& x, IndicatorColumn indicator,
                                                           const double* prior, const Matrix& coefficients,
                                                           const ClusterLabels* labels, const TwoPartOptions& options,
                                                           const RowPatterns* patterns = nullptr);
// bread, when given, stands for the cost part's A at the coefficients.
[[nodiscard]] ModelResult<Matrix> gamma_part_covariance(const Matrix& x_positive, const double* cost,
                                                        const double* prior, const Matrix& coefficients,
                                                        const Matrix* bread, const ClusterLabels* labels,
                                                        const TwoPartOptions& options);

}  // namespace hurdlekit::detail
