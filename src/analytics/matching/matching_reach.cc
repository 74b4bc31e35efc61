/*
 * Finds the persons within a matching run's reach. MatchingReach groups the eligible index cases'
 * birth day numbers by sex and municipality and sorts each list. contains looks up a person's
 * stratum and binary-searches that list for a case day within the window.
 * persons_in_matching_reach applies that test to every person and copies the hits, in person
 * order, into a new list.
 */
#include "analytics/matching/matching_reach.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "analytics/matching/case_control_matching.h"
#include "common/parallel_positions.h"
#include "pairloom/day_number.h"

namespace corvane {
namespace {

// True when a day of the ascending list lies at most `window` days from `day`,
// counted in 64 bits and as the matching counts birth days.
bool within_window_of_any(std::span<const std::int32_t> days, std::int32_t day,
                          std::int64_t window) {
  // The 64-bit bounds keep day plus or minus window from overflowing. Example: with case days
  // {100, 200}, day 150 and window 30, the first day at or above 120 is 200, which is above 180,
  // so the result is false; with window 50 it is true.
  const std::int64_t low = std::int64_t{day} - window;
  const auto first = std::partition_point(days.begin(), days.end(),
                                          [low](std::int32_t d) { return std::int64_t{d} < low; });
  return first != days.end() && std::int64_t{*first} <= std::int64_t{day} + window;
}

}  // namespace

// Combines both text hashes so that equal strata hash alike, as the map's equality requires.
std::size_t MatchingReach::StratumHash::operator()(const Stratum& stratum) const {
  const std::size_t sex = std::hash<std::string_view>{}(stratum.sex);
  const std::size_t municipality = std::hash<std::string_view>{}(stratum.municipality);
  return sex ^ (municipality + 0x9e3779b97f4a7c15ULL + (sex << 6) + (sex >> 2));
}

MatchingReach::MatchingReach(const std::vector<PersonRecord>& persons, const CohortWindow& window,
                             std::int32_t max_dx_age, std::int32_t window_days)
    : window_(std::max(window_days, 0)) {
  for (const PersonRecord& index_case : select_eligible_index_cases(persons, window, max_dx_age)) {
    // The keys view the selected case records' texts, so those records must outlive this object.
    case_days_[Stratum{index_case.sex, index_case.municipality}].push_back(
        pairloom::day_number(*index_case.birth_date));
  }
  // The sort is what lets within_window_of_any binary-search each list.
  for (auto& entry : case_days_) std::ranges::sort(entry.second);
}

bool MatchingReach::contains(const PersonRecord& person) const {
  if (!person.birth_date) return false;
  const auto found = case_days_.find(Stratum{person.sex, person.municipality});
  return found != case_days_.end() &&
         within_window_of_any(found->second, pairloom::day_number(*person.birth_date), window_);
}

std::vector<PersonRecord> persons_in_matching_reach(const std::vector<PersonRecord>& persons,
                                                    const CohortWindow& window,
                                                    std::int32_t max_dx_age,
                                                    std::int32_t window_days) {
  const MatchingReach reach(persons, window, max_dx_age, window_days);

  const std::vector<std::size_t> positions = positions_where(
      std::span(persons), [&](const PersonRecord& person) { return reach.contains(person); });
  // Each copy goes to its own slot.
  std::vector<PersonRecord> copies(positions.size());
  const auto copy_count = static_cast<std::ptrdiff_t>(positions.size());
#pragma omp parallel for schedule(static) default(none) \
    shared(copies, persons, positions, copy_count) if (copy_count >= kParallelPositionsFrom)
  // The loop runs on several threads only when there are at least kParallelPositionsFrom copies;
  // below that it stays serial.
  for (std::ptrdiff_t k = 0; k < copy_count; ++k) {
    const auto at = static_cast<std::size_t>(k);
    copies[at] = persons[positions[at]];
  }
  return copies;
}

}  // namespace corvane
