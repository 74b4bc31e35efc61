#include "disclosure_control/identifier_column.h"

#include <algorithm>
#include <array>

#include "platform/text/white_space.h"

namespace corvane {
namespace {

constexpr std::array<std::string_view, 10> kIdentifierNames = {
    "case_id",   "pair_id",   "person_id",  "mother_id",   "father_id",
    "spouse_id", "family_id", "control_id", "analysis_id", "cohabiting_partner_id"};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The header without white space and byte-order marks around it.
std::string_view bare_header(std::string_view header) {
  std::string_view text = platform::trim_white_space(header);
  while (text.starts_with(kByteOrderMark)) {
    text = platform::trim_white_space(text.substr(kByteOrderMark.size()));
  }
  return text;
}

bool equals_ascii_lower(std::string_view text, std::string_view lower) {
  return std::ranges::equal(text, lower, [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

}  // namespace

bool is_identifier_column(std::string_view header) {
  const std::string_view text = bare_header(header);
  return std::ranges::any_of(kIdentifierNames,
                             [&](std::string_view name) { return equals_ascii_lower(text, name); });
}

std::optional<std::string> blocked_reason(const std::vector<std::string>& headers) {
  std::optional<std::string> reason;
  for (const std::string& header : headers) {
    if (!is_identifier_column(header)) continue;
    if (reason) {
      reason->push_back(',');
      reason->append(header);
    } else {
      reason = header;
    }
  }
  return reason;
}

}  // namespace corvane
