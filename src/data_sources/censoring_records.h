#pragma once
// The three intermediate censoring maps and the record rules that fill the
// emigration and death maps from the rows of the vnds and dod tables.
//
// The table readers hand over each record's fields as optional texts (none when
// the record lacks the column), exactly as read: no trimming, no case change.
// Date texts go through the caller's date parser, so these rules stay free of
// any reader.

#include <optional>
#include <string_view>

#include "data_sources/censoring_map.h"
#include "data_sources/text_map.h"
#include "platform/calendar/date.h"

namespace corvane {

// person_id -> dates of "cohort_analysis.arrow"; a later row replaces an earlier one.
using CohortAnalysisDates = TextMap<CensorDates>;
// person_id -> the latest emigration date of the vnds records.
using EmigrationDates = TextMap<platform::Date>;
// person_id -> the earliest death date of the dod records.
using DeathDates = TextMap<platform::Date>;

// Parses a "%Y-%m-%d" date text; none when it does not parse.
using DateParser = std::optional<platform::Date> (*)(std::string_view text);

// The fields of one "vnds_person_summary" record that censoring reads.
struct VndsRecord {
  std::optional<std::string_view> person_id;
  std::optional<std::string_view> last_emigration;
  std::optional<std::string_view> last_event_date;
  std::optional<std::string_view> last_event_type;
};

// The fields of one "dod_deaths" record that censoring reads.
struct DodRecord {
  std::optional<std::string_view> person_id;
  std::optional<std::string_view> death_date;
};

// A dated event of one person; `person_id` is the key exactly as read
// (surrounding white space included) and views the record's text.
struct CensoringEvent {
  std::string_view person_id;
  platform::Date date;
};

// The record's emigration: `last_emigration` when it holds a date, else
// `last_event_date` when `last_event_type` is "emigration" in any ASCII case.
// None for a blank id or without a date.
std::optional<CensoringEvent> emigration_event(const VndsRecord& record, DateParser parse);

// The record's death date; none for a blank id or without a valid `death_date`.
std::optional<CensoringEvent> death_event(const DodRecord& record, DateParser parse);

// Folds one vnds record into the map, keeping the latest date per person.
void add_emigration_record(EmigrationDates& emigrations, const VndsRecord& record,
                           DateParser parse);

// Folds one dod record into the map, keeping the earliest date per person.
void add_death_record(DeathDates& deaths, const DodRecord& record, DateParser parse);

}  // namespace corvane
