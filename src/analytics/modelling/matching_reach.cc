#include "analytics/modelling/matching_reach.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "analytics/matching/case_control_matching.h"
#include "pairloom/day_number.h"

namespace corvane {
namespace {

// The matching strata: a control has its case's sex and municipality.
struct Stratum {
  std::string_view sex;
  std::string_view municipality;
  bool operator==(const Stratum&) const = default;
};

struct StratumHash {
  std::size_t operator()(const Stratum& stratum) const {
    const std::size_t sex = std::hash<std::string_view>{}(stratum.sex);
    const std::size_t municipality = std::hash<std::string_view>{}(stratum.municipality);
    return sex ^ (municipality + 0x9e3779b97f4a7c15ULL + (sex << 6) + (sex >> 2));
  }
};

// Fewer persons than this are searched and copied on one thread: starting the
// threads would cost more.
constexpr std::ptrdiff_t kThreadedFrom = 4096;

Stratum stratum_of(const PersonRecord& person) { return {person.sex, person.municipality}; }

// True when a day of the ascending list lies at most `window` days from `day`,
// counted in 64 bits and as the matching counts birth days.
bool within_window_of_any(std::span<const std::int32_t> days, std::int32_t day,
                          std::int64_t window) {
  const std::int64_t low = std::int64_t{day} - window;
  const auto first = std::partition_point(days.begin(), days.end(),
                                          [low](std::int32_t d) { return std::int64_t{d} < low; });
  return first != days.end() && std::int64_t{*first} <= std::int64_t{day} + window;
}

}  // namespace

std::vector<PersonRecord> persons_in_matching_reach(const std::vector<PersonRecord>& persons,
                                                    const RunConfig& config,
                                                    std::int32_t max_dx_age,
                                                    std::int32_t window_days) {
  // Birth days of the cases, per stratum, ascending. The map is only looked up.
  std::unordered_map<Stratum, std::vector<std::int32_t>, StratumHash> case_days;
  for (const PersonRecord& index_case : select_eligible_index_cases(persons, config, max_dx_age)) {
    case_days[stratum_of(index_case)].push_back(pairloom::day_number(*index_case.birth_date));
  }
  for (auto& entry : case_days) std::ranges::sort(entry.second);

  // A negative caliper matches nothing; the cases (at distance 0 from
  // themselves) are kept all the same.
  const std::int64_t window = std::max(window_days, 0);
  const auto in_reach = [&](const PersonRecord& person) {
    if (!person.birth_date) return false;  // never a subject of a run
    const auto found = case_days.find(stratum_of(person));
    return found != case_days.end() &&
           within_window_of_any(found->second, pairloom::day_number(*person.birth_date), window);
  };

  // Each person's test writes only its own flag, so the list is the same at
  // any thread count.
  std::vector<std::uint8_t> kept(persons.size());
  const auto count = static_cast<std::ptrdiff_t>(persons.size());
#pragma omp parallel for schedule(static) default(none) \
    shared(kept, persons, in_reach, count) if (count >= kThreadedFrom)
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    const auto at = static_cast<std::size_t>(i);
    kept[at] = in_reach(persons[at]) ? 1 : 0;
  }
  std::vector<std::size_t> positions;
  positions.reserve(static_cast<std::size_t>(std::ranges::count(kept, std::uint8_t{1})));
  for (std::size_t i = 0; i < persons.size(); ++i) {
    if (kept[i] != 0) positions.push_back(i);
  }
  // Each copy goes to its own slot.
  std::vector<PersonRecord> reach(positions.size());
  const auto copies = static_cast<std::ptrdiff_t>(positions.size());
#pragma omp parallel for schedule(static) default(none) \
    shared(reach, persons, positions, copies) if (copies >= kThreadedFrom)
  for (std::ptrdiff_t k = 0; k < copies; ++k) {
    const auto at = static_cast<std::size_t>(k);
    reach[at] = persons[positions[at]];
  }
  return reach;
}

}  // namespace corvane
