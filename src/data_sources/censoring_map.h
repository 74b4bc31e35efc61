#pragma once
// The censoring dates of the run's persons, keyed by person id text (compared
// byte for byte). Panel expansion reads only `censor_date`, once per panel
// person; the map offers lookups and no iteration, so no output can take its
// order from it.

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "data_sources/text_map.h"
#include "platform/calendar/date.h"

namespace corvane {

struct CensorDates {
  std::optional<platform::Date> censor_date;  // end of the person's follow-up
  std::optional<platform::Date> death_date;
  std::optional<platform::Date> emigration_date;
  bool operator==(const CensorDates&) const = default;
};

class CensoringMap {
 public:
  CensoringMap() = default;
  // Takes over the entries of `entries`.
  explicit CensoringMap(TextMap<CensorDates> entries) : entries_(std::move(entries)) {}

  // Sets the dates of `person_id`, replacing any earlier entry.
  void insert_or_assign(std::string_view person_id, const CensorDates& dates);

  // The entry of `person_id`, or null when the person has none.
  const CensorDates* find(std::string_view person_id) const;
  // The person's censor date; none without an entry or without a censor date.
  std::optional<platform::Date> censor_date_of(std::string_view person_id) const;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void reserve(std::size_t count) { entries_.reserve(count); }

 private:
  TextMap<CensorDates> entries_;
};

}  // namespace corvane
