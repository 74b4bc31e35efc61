#pragma once
// The library's own records of the persons in a matching run.
//
// A participant borrows its texts and its attribute list from the caller, who
// keeps them alive for the run: a national cohort has a million subjects, so a
// run copies nothing per subject.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/calendar/date.h"

namespace pairloom {

// One named attribute; strata and the unique key are looked up by name.
struct Attribute {
  std::string_view name;
  std::string_view value;
};

struct Participant {
  std::string_view id;  // compared byte by byte
  std::optional<std::string_view> family_id;
  std::span<const Attribute> attributes;  // one entry per name
  platform::Date birth_date;
  std::optional<std::string_view> gender;  // compared byte by byte
  std::optional<platform::Date> first_parent_birth_date;
  std::optional<platform::Date> second_parent_birth_date;
};

// A participant of one run; only a subject with an event date can become a case.
// Within a run a subject is identified by its position in the subject list.
struct MatchingSubject {
  Participant participant;
  std::optional<platform::Date> event_date;
};

// The value of the attribute called `name`, or none. Should a name appear twice,
// the first entry counts.
std::optional<std::string_view> find_attribute(std::span<const Attribute> attributes,
                                               std::string_view name);

}  // namespace pairloom
