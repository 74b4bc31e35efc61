// Errors of the two-part fits (with the shared linear solve) and of the log-normal fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <iosfwd>
#include <string>

namespace hurdlekit {

// Errors carry a kind plus fields that only some kinds fill; the rest stay zero.
struct ModelError {
  // Tag order is fixed.
  enum class Kind : std::uint8_t {
    DimensionMismatch,
    EmptyDesign,
    InvalidWeights,
    MissingWeights,
    MissingClusterLabels,
    NonFiniteInput,
    NegativeOutcome,
    NonPositiveWeight,
    NoPositiveOutcome,
    NotConverged,
    LinearSolveFailed,
    InvalidBootstrapIterations,
    EmptyBootstrapSample,
    TooManyBootstrapFailures,
    OutcomeNotColumn,
  };

  Kind kind;
  std::size_t rows = 0;   // DimensionMismatch
  std::size_t len = 0;    // DimensionMismatch
  std::size_t count = 0;  // TooManyBootstrapFailures

  // Variants without data convert from their kind.
  constexpr ModelError(Kind k) : kind(k) {}  // NOLINT(google-explicit-constructor)

  // Leaves count at zero, so defaulted equality still compares whole errors field by field.
  static constexpr ModelError dimension_mismatch(std::size_t rows, std::size_t len) {
    ModelError error(Kind::DimensionMismatch);
    error.rows = rows;
    error.len = len;
    return error;
  }
  static constexpr ModelError too_many_bootstrap_failures(std::size_t count) {
    ModelError error(Kind::TooManyBootstrapFailures);
    error.count = count;
    return error;
  }

  // The display text.
  std::string message() const;

  // Compares kind and all three fields, so two TooManyBootstrapFailures errors with different
  // counts are unequal.
  friend bool operator==(const ModelError&, const ModelError&) = default;
};

// Errors of the log-normal fit, kept apart from ModelError so its results never share that error
// type.
struct LognormalError {
  // Tag order is fixed.
  enum class Kind : std::uint8_t {
    DimensionMismatch,
    EmptyDesign,
    OutcomeNotColumn,
    ClusterLabelsMismatch,
    NonFiniteInput,
    NegativeOutcome,
    NoPositiveOutcomes,
    LinearSolveFailed,
  };

  Kind kind;
  std::size_t rows = 0;  // DimensionMismatch, ClusterLabelsMismatch
  std::size_t len = 0;   // DimensionMismatch, ClusterLabelsMismatch (number of labels)

  // The implicit conversion lets a bare Kind stand wherever a LognormalError is expected.
  constexpr LognormalError(Kind k) : kind(k) {}  // NOLINT(google-explicit-constructor)

  static constexpr LognormalError dimension_mismatch(std::size_t rows, std::size_t len) {
    LognormalError error(Kind::DimensionMismatch);
    error.rows = rows;
    error.len = len;
    return error;
  }
  // Takes the label count first and the row count second, the reverse of dimension_mismatch; both
  // land in the same two fields.
  static constexpr LognormalError cluster_labels_mismatch(std::size_t len, std::size_t rows) {
    LognormalError error(Kind::ClusterLabelsMismatch);
    error.len = len;
    error.rows = rows;
    return error;
  }

  std::string message() const;

  friend bool operator==(const LognormalError&, const LognormalError&) = default;
};

std::ostream& operator<<(std::ostream& out, const ModelError& error);
std::ostream& operator<<(std::ostream& out, const LognormalError& error);

// Holds either the value or a ModelError; any Kind converts to a ModelError implicitly.
template <class T>
using ModelResult = std::expected<T, ModelError>;

// The log-normal fit's counterpart, holding either the value or a LognormalError.
template <class T>
using LognormalResult = std::expected<T, LognormalError>;

}  // namespace hurdlekit
