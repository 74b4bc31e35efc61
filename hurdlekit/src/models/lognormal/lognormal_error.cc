/*
 * Gives every LognormalError kind its text, filling in the sizes held in rows and len, and streams
 * that text through operator<<.
 */
#include <ostream>
#include <string>

#include "hurdlekit/errors.h"

namespace hurdlekit {

std::string LognormalError::message() const {
  switch (kind) {
    case Kind::DimensionMismatch:
      return "design matrix rows (" + std::to_string(rows) + ") must match outcome length (" + std::to_string(len) +
             ")";
    case Kind::EmptyDesign:
      return "design matrix must have at least one column";
    case Kind::OutcomeNotColumn:
      return "outcome must be a single column matrix";
    case Kind::ClusterLabelsMismatch:
      // len is the labels' length and rows the outcome's: 3 labels for 5 rows give "(3) ... (5)".
      return "cluster labels length (" + std::to_string(len) + ") must match outcome rows (" + std::to_string(rows) +
             ")";
    case Kind::NonFiniteInput:
      return "inputs contain non-finite values";
    case Kind::NegativeOutcome:
      return "outcome contains negative values";
    case Kind::NoPositiveOutcomes:
      return "no positive outcomes";
    case Kind::LinearSolveFailed:
      return "linear solve failed";
  }
  // Only for a kind outside the listed enumerators.
  return "unknown log-normal error";
}

std::ostream& operator<<(std::ostream& out, const LognormalError& error) { return out << error.message(); }

}  // namespace hurdlekit
