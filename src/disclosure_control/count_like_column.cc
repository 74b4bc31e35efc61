#include "disclosure_control/count_like_column.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/text/white_space.h"

namespace corvane {
namespace {

// Names that count people, pairs or records; matched as whole words, so a word
// merely containing one ("discount") does not count.
constexpr std::array<std::string_view, 26> kCountWords = {
    "count",        "counts",     "persons",     "person_years",  "pairs",           "cases",
    "controls",     "records",    "rows",        "events",        "episodes",        "dispenses",
    "contacts",     "services",   "deaths",      "emigrations",   "matched",         "unmatched",
    "total_people", "total_rows", "total_cases", "matched_cases", "unmatched_cases", "n_rows",
    "n_people",     "n_positive"};

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The lower-cased words of a name, in order.
std::vector<std::string> words_of(std::string_view name) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : name) {
    if (is_word_byte(c)) {
      word.push_back(ascii_lower(c));
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

const std::vector<std::vector<std::string>>& count_word_runs() {
  static const std::vector<std::vector<std::string>> runs = [] {
    std::vector<std::vector<std::string>> split;
    for (const std::string_view word : kCountWords) split.push_back(words_of(word));
    return split;
  }();
  return runs;
}

}  // namespace

bool is_count_like_name(std::string_view name) {
  const std::string_view trimmed = platform::trim_white_space(name);
  if (trimmed.size() == 1 && ascii_lower(trimmed[0]) == 'n') return true;

  const std::vector<std::string> words = words_of(name);
  return std::ranges::any_of(count_word_runs(), [&](const std::vector<std::string>& run) {
    return !std::ranges::search(words, run).empty();
  });
}

std::vector<std::size_t> count_like_columns(const std::vector<std::string>& headers) {
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < headers.size(); ++i) {
    if (is_count_like_name(headers[i])) positions.push_back(i);
  }
  return positions;
}

}  // namespace corvane
