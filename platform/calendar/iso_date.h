#pragma once
// Date texts in the form year-month-day ("2019-03-07"), as the CSV and JSON
// inputs write them.

#include <optional>
#include <string_view>

#include "platform/calendar/date.h"

namespace platform {

// The date of a "%Y-%m-%d" text, or none. White space around the text and
// directly before the month and the day is allowed; the year is one to four
// digits, or any number of digits after a sign ("+12019", "-0044"); month and
// day are one or two digits; the date must exist within the supported years.
std::optional<Date> parse_iso_date(std::string_view text);

}  // namespace platform
