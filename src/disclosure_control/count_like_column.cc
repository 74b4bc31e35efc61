#include "disclosure_control/count_like_column.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "platform/text/ascii_case.h"
#include "platform/text/white_space.h"

namespace corvane {
namespace {

// Parts of names that count people, pairs or records.
constexpr std::array<std::string_view, 26> kCountNames = {
    "count",        "counts",     "persons",     "person_years",  "pairs",           "cases",
    "controls",     "records",    "rows",        "events",        "episodes",        "dispenses",
    "contacts",     "services",   "deaths",      "emigrations",   "matched",         "unmatched",
    "total_people", "total_rows", "total_cases", "matched_cases", "unmatched_cases", "n_rows",
    "n_people",     "n_positive"};

// Words that name groups of people whatever surrounds them.
constexpr std::array<std::string_view, 5> kPeopleWords = {"people", "patients", "individuals",
                                                          "births", "packages"};

// The only word that holds "count" without counting anything.
constexpr std::string_view kDiscount = "discount";

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_word_byte(char c) { return is_lower(c) || is_upper(c) || (c >= '0' && c <= '9'); }

// The first word of the name: it ends at a byte that is no letter or digit, or
// where an upper-case letter follows a lower-case one.
std::string_view first_word(std::string_view name) {
  const auto start = std::ranges::find_if(name, is_word_byte);
  auto end = start;
  while (end != name.end() && is_word_byte(*end)) {
    if (end != start && is_upper(*end) && is_lower(*(end - 1))) break;
    ++end;
  }
  return std::string_view(start, end);
}

// The text with each "discount" taken out, left to right in one pass.
std::string without_discount(std::string_view text) {
  std::string kept;
  std::size_t pos = 0;
  while (true) {
    const std::size_t found = text.find(kDiscount, pos);
    kept.append(text.substr(pos, found - pos));
    if (found == std::string_view::npos) return kept;
    pos = found + kDiscount.size();
  }
}

bool contains_any(std::string_view text, std::span<const std::string_view> parts) {
  return std::ranges::any_of(
      parts, [&](std::string_view part) { return text.find(part) != std::string_view::npos; });
}

}  // namespace

bool is_count_like_name(std::string_view name) {
  const std::string_view trimmed = platform::trim_white_space(name);
  const std::string lowered = platform::to_ascii_lower(trimmed);
  if (lowered == "n") return true;
  if (platform::to_ascii_lower(first_word(trimmed)) == "n") return true;
  if (contains_any(without_discount(lowered), kCountNames)) return true;
  return contains_any(lowered, kPeopleWords);
}

std::vector<std::size_t> count_like_columns(const std::vector<std::string>& headers) {
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < headers.size(); ++i) {
    if (is_count_like_name(headers[i])) positions.push_back(i);
  }
  return positions;
}

}  // namespace corvane
