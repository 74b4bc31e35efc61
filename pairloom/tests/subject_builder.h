#pragma once
// Small fixtures for the matching tests: subjects whose texts live in the builder.

#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pairloom/role_transition.h"
#include "pairloom/subject.h"
#include "platform/calendar/date.h"

namespace pairloom::testing {

// The (case, control) ids of a run's pairs, in the run's order.
using Pairs = std::vector<std::pair<std::string, std::string>>;

inline Pairs pairs_of(const MatchOutcome& outcome) {
  Pairs result;
  for (const auto& pair : outcome.pairs) result.emplace_back(pair.case_id, pair.control_id);
  return result;
}

inline platform::Date date(std::int64_t year, unsigned month, unsigned day) {
  return platform::Date{platform::days_from_civil(year, month, day)};
}

class SubjectBuilder {
 public:
  // Adds a subject; texts are copied into the builder, which must outlive the subjects.
  MatchingSubject& add(std::string id, platform::Date birth,
                       std::optional<platform::Date> event = std::nullopt,
                       std::initializer_list<std::pair<std::string, std::string>> attributes = {},
                       std::optional<std::string> family = std::nullopt) {
    auto& list = attributes_.emplace_back();
    for (const auto& [name, value] : attributes) list.push_back({keep(name), keep(value)});
    MatchingSubject subject;
    subject.participant.id = keep(std::move(id));
    if (family) subject.participant.family_id = keep(std::move(*family));
    subject.participant.attributes = list;
    subject.participant.birth_date = birth;
    subject.event_date = event;
    return subjects_.emplace_back(subject);
  }

  std::vector<MatchingSubject>& subjects() { return subjects_; }

 private:
  std::string_view keep(std::string text) { return texts_.emplace_back(std::move(text)); }

  std::deque<std::string> texts_;
  std::deque<std::vector<Attribute>> attributes_;
  std::vector<MatchingSubject> subjects_;
};

}  // namespace pairloom::testing
