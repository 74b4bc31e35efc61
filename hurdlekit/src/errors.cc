// The texts of both error types. Six kinds mean the same in both fits and
// read the same: their texts are written once, below.
#include <ostream>
#include <string>
#include <string_view>

#include "hurdlekit/errors.h"

namespace hurdlekit {
namespace {

// Shared by the DimensionMismatch kind of both error types; rows 5 and len 4, for example, give
// "design matrix rows (5) must match outcome length (4)".
std::string dimension_mismatch_text(std::size_t rows, std::size_t len) {
  return "design matrix rows (" + std::to_string(rows) + ") must match outcome length (" + std::to_string(len) + ")";
}

// These texts are the ones that read the same in both types; message copies each into a
// std::string, since it returns owning text.
constexpr std::string_view kEmptyDesign = "design matrix must have at least one column";
constexpr std::string_view kNonFiniteInput = "inputs contain non-finite values";
constexpr std::string_view kNegativeOutcome = "outcome contains negative values";
constexpr std::string_view kLinearSolveFailed = "linear solve failed";
constexpr std::string_view kOutcomeNotColumn = "outcome must be a single column matrix";

}  // namespace

// The text comes from kind alone, or also from the error's rows, len or count fields for the three
// kinds that report sizes.
std::string ModelError::message() const {
  switch (kind) {
    case Kind::DimensionMismatch:
      return dimension_mismatch_text(rows, len);
    case Kind::EmptyDesign:
      return std::string(kEmptyDesign);
    case Kind::InvalidWeights:
      return "weights must be a single column matrix with the same number of rows as outcome";
    case Kind::MissingWeights:
      return "weighted fit requires weights in ModelInput";
    case Kind::MissingClusterLabels:
      return "clustered fit requires cluster labels in ModelInput";
    case Kind::NonFiniteInput:
      return std::string(kNonFiniteInput);
    case Kind::NegativeOutcome:
      return std::string(kNegativeOutcome);
    case Kind::NonPositiveWeight:
      return "weights must be strictly positive";
    case Kind::NoPositiveOutcome:
      return "positive outcome values required for gamma model";
    case Kind::NotConverged:
      return "model failed to converge";
    case Kind::LinearSolveFailed:
      return std::string(kLinearSolveFailed);
    case Kind::InvalidBootstrapIterations:
      return "bootstrap iterations must be positive";
    case Kind::EmptyBootstrapSample:
      return "bootstrap requires at least one row";
    case Kind::TooManyBootstrapFailures:
      // count is the number of failed bootstrap fits; 12 gives "too many bootstrap failures (12)".
      return "too many bootstrap failures (" + std::to_string(count) + ")";
    case Kind::OutcomeNotColumn:
      return std::string(kOutcomeNotColumn);
  }
  // Reached only when kind holds a value outside every enumerator listed above.
  return "unknown model error";
}

std::string LognormalError::message() const {
  switch (kind) {
    case Kind::DimensionMismatch:
      return dimension_mismatch_text(rows, len);
    case Kind::EmptyDesign:
      return std::string(kEmptyDesign);
    case Kind::OutcomeNotColumn:
      return std::string(kOutcomeNotColumn);
    // Here len is the labels' length and rows the outcome's, named in the reverse order of
    // DimensionMismatch: 3 labels for 5 rows read "cluster labels length (3) must match outcome
    // rows (5)".
    case Kind::ClusterLabelsMismatch:
      return "cluster labels length (" + std::to_string(len) + ") must match outcome rows (" + std::to_string(rows) +
             ")";
    case Kind::NonFiniteInput:
      return std::string(kNonFiniteInput);
    case Kind::NegativeOutcome:
      return std::string(kNegativeOutcome);
    case Kind::NoPositiveOutcomes:
      return "no positive outcomes";
    case Kind::LinearSolveFailed:
      return std::string(kLinearSolveFailed);
  }
  // Reached only when kind holds a value none of the cases names.
  return "unknown log-normal error";
}

// Both stream operators write message(), so an error prints as its text.
std::ostream& operator<<(std::ostream& out, const ModelError& error) { return out << error.message(); }

std::ostream& operator<<(std::ostream& out, const LognormalError& error) { return out << error.message(); }

}  // namespace hurdlekit
