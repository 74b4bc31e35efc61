/*
 * Turns vnds and dod records into dated censoring events and folds them into per-person maps:
 * emigration keeps the latest date and death the earliest. A record is skipped when its id is
 * blank or no date parses. The id text is copied into the map only the first time the person is
 * seen.
 */
#include "data_sources/censoring_records.h"

#include <cstddef>
#include <string>

#include "platform/text/ascii_case.h"
#include "platform/text/white_space.h"

namespace corvane {
namespace {

// The record's key: its id text as read, or none when the id is absent or blank.
std::optional<std::string_view> record_key(std::optional<std::string_view> person_id) {
  // An absent id becomes an empty text and is dropped like a blank one; a key that is kept keeps
  // its surrounding white space.
  const std::string_view id = person_id.value_or(std::string_view{});
  if (platform::trim_white_space(id).empty()) return std::nullopt;
  return id;
}

// A date field: present, non-blank and parsing once trimmed.
std::optional<platform::Date> date_field(std::optional<std::string_view> field, DateParser parse) {
  if (!field) return std::nullopt;
  const std::string_view text = platform::trim_white_space(*field);
  if (text.empty()) return std::nullopt;
  // Only the date text is trimmed before parsing; the key stays exactly as read.
  return parse(text);
}

// ASCII-case-insensitive "emigration"; the text is not trimmed.
bool is_emigration_type(std::optional<std::string_view> type) {
  return type && platform::equals_ignoring_ascii_case(*type, "emigration");
}

// Keeps, per key, the date that `better` prefers over the one already held.
template <typename Better>
void keep_date(TextMap<platform::Date>& dates, const CensoringEvent& event, Better better) {
  // On equal dates `better` returns false, so the date already held stays.
  if (const auto found = dates.find(event.person_id); found != dates.end()) {
    if (better(event.date, found->second)) found->second = event.date;
    return;
  }
  dates.emplace(std::string(event.person_id), event.date);
}

}  // namespace

std::optional<CensoringEvent> emigration_event(const VndsRecord& record, DateParser parse) {
  const auto key = record_key(record.person_id);
  if (!key) return std::nullopt;
  auto date = date_field(record.last_emigration, parse);
  // The event date is only a fallback: a parsable last_emigration wins even when the event type is
  // also emigration.
  if (!date && is_emigration_type(record.last_event_type)) {
    date = date_field(record.last_event_date, parse);
  }
  if (!date) return std::nullopt;
  return CensoringEvent{*key, *date};
}

std::optional<CensoringEvent> death_event(const DodRecord& record, DateParser parse) {
  const auto key = record_key(record.person_id);
  if (!key) return std::nullopt;
  const auto date = date_field(record.death_date, parse);
  if (!date) return std::nullopt;
  return CensoringEvent{*key, *date};
}

void add_emigration_record(EmigrationDates& emigrations, const VndsRecord& record,
                           DateParser parse) {
  if (const auto event = emigration_event(record, parse)) {
    // seen > held lets a later emigration date replace an earlier one, whatever the order of the
    // records.
    keep_date(emigrations, *event,
              [](platform::Date seen, platform::Date held) { return seen > held; });
  }
}

void add_death_record(DeathDates& deaths, const DodRecord& record, DateParser parse) {
  if (const auto event = death_event(record, parse)) {
    keep_date(deaths, *event, [](platform::Date seen, platform::Date held) { return seen < held; });
  }
}

}  // namespace corvane
