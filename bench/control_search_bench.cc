// The matching library's two control searches on cohorts of growing size:
// cases and the candidates in each case's birth-date window both grow with the
// cohort, so the plain search grows with its square and the indexed one about
// linearly. Both give the same pairs.
//
//   build/bench/control_search_bench --benchmark_min_time=2

#include <benchmark/benchmark.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pairloom/constraints.h"
#include "pairloom/role_transition.h"
#include "platform/calendar/date.h"

namespace {

// Subjects and the texts they borrow.
struct Cohort {
  std::vector<std::string> ids;
  std::vector<std::string> families;
  std::vector<std::array<pairloom::Attribute, 2>> attributes;
  std::vector<pairloom::MatchingSubject> subjects;
};

// Births over 20 years in two strata (by sex), families of three, and 0.2% of
// the subjects with an event within five years of birth, as in the program's
// cohorts but with few strata, so each window holds many candidates.
std::unique_ptr<Cohort> make_cohort(std::size_t size) {
  auto cohort = std::make_unique<Cohort>();
  std::mt19937_64 random(size);
  const auto between = [&](std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(random);
  };
  const std::int64_t first_birth = platform::days_from_civil(2000, 1, 1);
  cohort->ids.reserve(size);
  cohort->families.reserve(size);
  cohort->attributes.reserve(size);
  cohort->subjects.reserve(size);
  for (std::size_t i = 0; i < size; ++i) {
    cohort->ids.push_back("P" + std::to_string(10'000'000 + i));
    cohort->families.push_back("F" + std::to_string(i / 3));
    const bool male = between(0, 1) == 0;
    cohort->attributes.push_back({pairloom::Attribute{"sex", male ? "male" : "female"},
                                  pairloom::Attribute{"family", cohort->families.back()}});
    pairloom::MatchingSubject subject;
    subject.participant.id = cohort->ids.back();
    subject.participant.family_id = cohort->families.back();
    subject.participant.attributes = cohort->attributes.back();
    subject.participant.birth_date = platform::Date{first_birth + between(0, 20 * 365)};
    subject.participant.gender = male ? "M" : "F";
    if (between(0, 499) == 0) {
      subject.event_date =
          platform::Date{subject.participant.birth_date.days + between(0, 4 * 365)};
    }
    cohort->subjects.push_back(subject);
  }
  return cohort;
}

const Cohort& cohort_of(std::size_t size) {
  static std::map<std::size_t, std::unique_ptr<Cohort>> cohorts;
  auto& cohort = cohorts[size];
  if (!cohort) cohort = make_cohort(size);
  return *cohort;
}

void BM_ControlSearch(benchmark::State& state) {
  const Cohort& cohort = cohort_of(static_cast<std::size_t>(state.range(0)));
  const auto search =
      state.range(1) == 0 ? pairloom::ControlSearch::Indexed : pairloom::ControlSearch::Scan;
  pairloom::MatchCriteria criteria;
  criteria.strata_keys = {"sex"};
  criteria.unique_key = "family";
  criteria.birth_date_window_days = 31;
  const pairloom::GenderMismatch gender(true);
  const pairloom::ParentDateMismatch parents(365, pairloom::ParentDateMode::BothParents, false);
  const pairloom::SameFamily family;
  const std::array<std::reference_wrapper<const pairloom::MatchConstraint>, 3> constraints = {
      gender, parents, family};
  const std::vector<std::uint64_t> ratios = {4, 3, 2};
  std::size_t pairs = 0;
  for (auto _ : state) {
    const auto outcome = pairloom::run_role_transition_matching(cohort.subjects, criteria, ratios,
                                                                6, constraints, 42, search);
    pairs = outcome.pairs.size();
    benchmark::DoNotOptimize(outcome);
  }
  state.SetLabel(search == pairloom::ControlSearch::Indexed ? "indexed" : "scan");
  state.counters["pairs"] = static_cast<double>(pairs);
}
BENCHMARK(BM_ControlSearch)
    ->ArgsProduct({{125'000, 250'000, 500'000, 1'000'000}, {0, 1}})
    ->ArgNames({"persons", "scan"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
