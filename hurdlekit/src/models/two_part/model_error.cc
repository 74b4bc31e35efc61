/*
 * Turns each ModelError kind into a fixed English message, splicing in the numeric fields only for
 * the kinds that carry them, and lets an error be written to any output stream through that same
 * message.
 */
#include <ostream>
#include <string>

#include "hurdlekit/errors.h"

namespace hurdlekit {

std::string ModelError::message() const {
  switch (kind) {
    case Kind::DimensionMismatch:
      // Only this kind reads rows and len, as decimal text from std::to_string.
      return "design matrix rows (" + std::to_string(rows) + ") must match outcome length (" + std::to_string(len) +
             ")";
    case Kind::EmptyDesign:
      return "design matrix must have at least one column";
    case Kind::InvalidWeights:
      return "weights must be a single column matrix with the same number of rows as outcome";
    case Kind::MissingWeights:
      return "weighted fit requires weights in ModelInput";
    case Kind::MissingClusterLabels:
      return "clustered fit requires cluster labels in ModelInput";
    case Kind::NonFiniteInput:
      return "inputs contain non-finite values";
    case Kind::NegativeOutcome:
      return "outcome contains negative values";
    case Kind::NonPositiveWeight:
      return "weights must be strictly positive";
    case Kind::NoPositiveOutcome:
      return "positive outcome values required for gamma model";
    case Kind::NotConverged:
      return "model failed to converge";
    case Kind::LinearSolveFailed:
      return "linear solve failed";
    case Kind::InvalidBootstrapIterations:
      return "bootstrap iterations must be positive";
    case Kind::EmptyBootstrapSample:
      return "bootstrap requires at least one row";
    case Kind::TooManyBootstrapFailures:
      // Only this kind reads count.
      return "too many bootstrap failures (" + std::to_string(count) + ")";
    case Kind::OutcomeNotColumn:
      return "outcome must be a single column matrix";
  }
  // Reached only when kind holds a value none of the cases above names, since the switch has no
  // default.
  return "unknown model error";
}

// Streams exactly the text message() builds, so logs and callers see the same wording.
std::ostream& operator<<(std::ostream& out, const ModelError& error) { return out << error.message(); }

}  // namespace hurdlekit
