/*
 * Checks ActiveCounts against a plain vector of flags: an empty list, a repeated deactivation, and
 * random deactivation runs over sizes near powers of two. After each step it compares
 * active_before, active and nth_active at every place.
 */
#include "pairloom/active_counts.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace pairloom {
namespace {

// Checks every count and every rank against a plain list of flags.
void expect_matches(const ActiveCounts& counts, const std::vector<bool>& flags) {
  std::size_t before = 0;
  std::vector<std::size_t> active_places;
  for (std::size_t place = 0; place < flags.size(); ++place) {
    ASSERT_EQ(counts.active_before(place), before) << "place " << place;
    ASSERT_EQ(counts.active(place), flags[place]);
    if (flags[place]) {
      active_places.push_back(place);
      ++before;
    }
  }
  // Asking at the size itself gives the total active count.
  ASSERT_EQ(counts.active_before(flags.size()), before);
  for (std::size_t rank = 0; rank < active_places.size(); ++rank) {
    ASSERT_EQ(counts.nth_active(rank), active_places[rank]) << "rank " << rank;
  }
}

TEST(ActiveCounts, EmptyListHasNoActiveEntries) {
  const ActiveCounts counts(0);
  EXPECT_EQ(counts.size(), 0U);
  EXPECT_EQ(counts.active_before(0), 0U);
}

TEST(ActiveCounts, DeactivatingTwiceChangesNothingTheSecondTime) {
  ActiveCounts counts(5);
  EXPECT_TRUE(counts.deactivate(2));
  EXPECT_FALSE(counts.deactivate(2));
  EXPECT_EQ(counts.active_before(5), 4U);
  // Active places are 0, 1, 3 and 4, so rank 2 is place 3.
  EXPECT_EQ(counts.nth_active(2), 3U);
}

// Sizes around powers of two, where the tree's descent changes its first step.
class ActiveCountsRandom : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ActiveCountsRandom, AgreesWithPlainFlagsAsEntriesGoInactive) {
  const std::size_t size = GetParam();
  ActiveCounts counts(size);
  std::vector<bool> flags(size, true);
  expect_matches(counts, flags);
  // Seeding with the size makes each size's sequence repeatable.
  std::mt19937_64 random(size);
  for (std::size_t step = 0; step < size; ++step) {
    const std::size_t place = std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
    // Random picks repeat places, which exercises the case where deactivate returns false.
    EXPECT_EQ(counts.deactivate(place), static_cast<bool>(flags[place]));
    flags[place] = false;
    expect_matches(counts, flags);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ActiveCountsRandom,
                         ::testing::Values(1, 2, 3, 7, 8, 9, 63, 64, 65, 300));

}  // namespace
}  // namespace pairloom
