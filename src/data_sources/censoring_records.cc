#include "data_sources/censoring_records.h"

#include <cstddef>
#include <string>

namespace corvane {
namespace {

// Byte length of the Unicode white-space character that `text` starts with, or 0.
std::size_t leading_space_length(std::string_view text) {
  if (text.empty()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(0);
  if (first == ' ' || (first >= '\t' && first <= '\r')) return 1;
  if (text.size() >= 2 && first == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) return 2;
  if (text.size() < 3) return 0;
  const unsigned char second = byte(1);
  const unsigned char third = byte(2);
  const bool space =
      (first == 0xE1 && second == 0x9A && third == 0x80) ||  // U+1680
      (first == 0xE2 && second == 0x80 &&                    // U+2000..200A, 2028, 2029, 202F
       ((third >= 0x80 && third <= 0x8A) || third == 0xA8 || third == 0xA9 || third == 0xAF)) ||
      (first == 0xE2 && second == 0x81 && third == 0x9F) ||  // U+205F
      (first == 0xE3 && second == 0x80 && third == 0x80);    // U+3000
  return space ? 3 : 0;
}

// Byte length of the Unicode white-space character that `text` ends with, or 0.
std::size_t trailing_space_length(std::string_view text) {
  for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
    if (leading_space_length(text.substr(text.size() - length)) == length) return length;
  }
  return 0;
}

// The text without surrounding white space (Unicode White_Space, as a text
// field's blanks may come from any editor).
std::string_view trim_white_space(std::string_view text) {
  while (const std::size_t length = leading_space_length(text)) text.remove_prefix(length);
  while (const std::size_t length = trailing_space_length(text)) text.remove_suffix(length);
  return text;
}

// The record's key: its id text as read, or none when the id is absent or blank.
std::optional<std::string_view> record_key(std::optional<std::string_view> person_id) {
  const std::string_view id = person_id.value_or(std::string_view{});
  if (trim_white_space(id).empty()) return std::nullopt;
  return id;
}

// A date field: present, non-blank and parsing once trimmed.
std::optional<platform::Date> date_field(std::optional<std::string_view> field, DateParser parse) {
  if (!field) return std::nullopt;
  const std::string_view text = trim_white_space(*field);
  if (text.empty()) return std::nullopt;
  return parse(text);
}

// ASCII-case-insensitive "emigration"; the text is not trimmed.
bool is_emigration_type(std::optional<std::string_view> type) {
  constexpr std::string_view kEmigration = "emigration";
  if (!type || type->size() != kEmigration.size()) return false;
  for (std::size_t i = 0; i < kEmigration.size(); ++i) {
    char c = (*type)[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kEmigration[i]) return false;
  }
  return true;
}

// Keeps, per key, the date that `better` prefers over the one already held.
template <typename Better>
void keep_date(TextMap<platform::Date>& dates, const CensoringEvent& event, Better better) {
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
