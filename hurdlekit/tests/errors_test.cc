/*
 * Pins the message text of each listed ModelError and LognormalError kind, including the numbers
 * filled in by the factory functions, and the numeric value of each enum's last kind.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "hurdlekit/errors.h"

namespace hurdlekit {
namespace {

TEST(ModelErrorTest, DisplaysTheTextOfEveryVariant) {
  using Kind = ModelError::Kind;
  // Bare Kind values convert to ModelError here; the two kinds that carry numbers are built
  // through their factories.
  const std::vector<std::pair<ModelError, std::string>> cases = {
      {ModelError::dimension_mismatch(10, 9), "design matrix rows (10) must match outcome length (9)"},
      {Kind::EmptyDesign, "design matrix must have at least one column"},
      {Kind::InvalidWeights, "weights must be a single column matrix with the same number of rows as outcome"},
      {Kind::MissingWeights, "weighted fit requires weights in ModelInput"},
      {Kind::MissingClusterLabels, "clustered fit requires cluster labels in ModelInput"},
      {Kind::NonFiniteInput, "inputs contain non-finite values"},
      {Kind::NegativeOutcome, "outcome contains negative values"},
      {Kind::NonPositiveWeight, "weights must be strictly positive"},
      {Kind::NoPositiveOutcome, "positive outcome values required for gamma model"},
      {Kind::NotConverged, "model failed to converge"},
      {Kind::LinearSolveFailed, "linear solve failed"},
      {Kind::InvalidBootstrapIterations, "bootstrap iterations must be positive"},
      {Kind::EmptyBootstrapSample, "bootstrap requires at least one row"},
      {ModelError::too_many_bootstrap_failures(3), "too many bootstrap failures (3)"},
      {Kind::OutcomeNotColumn, "outcome must be a single column matrix"},
  };
  // Each message is compared as a whole string, so any change of wording or punctuation fails.
  for (const auto& [error, text] : cases) EXPECT_EQ(error.message(), text);
  // Pins OutcomeNotColumn at 14, so inserting or reordering kinds before it fails this test even
  // when every message still matches.
  EXPECT_EQ(static_cast<int>(Kind::OutcomeNotColumn), 14);
}

TEST(LognormalErrorTest, DisplaysTheTextOfEveryVariant) {
  using Kind = LognormalError::Kind;
  // LognormalError has its own text for the no-positive case, distinct from ModelError's gamma
  // wording.
  const std::vector<std::pair<LognormalError, std::string>> cases = {
      {LognormalError::dimension_mismatch(10, 9), "design matrix rows (10) must match outcome length (9)"},
      {Kind::EmptyDesign, "design matrix must have at least one column"},
      {Kind::OutcomeNotColumn, "outcome must be a single column matrix"},
      {LognormalError::cluster_labels_mismatch(4, 5), "cluster labels length (4) must match outcome rows (5)"},
      {Kind::NonFiniteInput, "inputs contain non-finite values"},
      {Kind::NegativeOutcome, "outcome contains negative values"},
      {Kind::NoPositiveOutcomes, "no positive outcomes"},
      {Kind::LinearSolveFailed, "linear solve failed"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.message(), text);
  // Likewise pins LinearSolveFailed, the last listed kind, at 7.
  EXPECT_EQ(static_cast<int>(Kind::LinearSolveFailed), 7);
}

TEST(ModelErrorTest, PlaceholdersTakePlainDecimals) {
  // A seven-digit count and a zero appear as plain digits, with no grouping separators or
  // exponent.
  EXPECT_EQ(ModelError::dimension_mismatch(1234567, 0).message(),
            "design matrix rows (1234567) must match outcome length (0)");
}

}  // namespace
}  // namespace hurdlekit
