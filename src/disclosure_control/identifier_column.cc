#include "disclosure_control/identifier_column.h"

#include <algorithm>
#include <array>

#include "platform/text/ascii_case.h"
#include "platform/text/format_character.h"
#include "platform/text/utf8.h"
#include "platform/text/white_space.h"

namespace corvane {
namespace {

// Written without separators, as names are compared.
constexpr std::array<std::string_view, 13> kIdentifierNames = {
    "caseid",   "pairid",   "personid",  "motherid",   "fatherid",
    "spouseid", "familyid", "controlid", "analysisid", "cohabitingpartnerid",
    "pnr",      "cpr",      "cprnr"};

bool is_dropped(char32_t c) {
  return c == '_' || c == '-' || c == '.' || platform::is_white_space(c) ||
         platform::is_format_character(c);
}

// The header as names are compared: ASCII letters lower-cased, separators and
// invisible characters dropped. Bytes that are not text are kept as U+FFFD, so
// they never vanish into a match.
std::string comparable_name(std::string_view header) {
  std::string name;
  std::size_t pos = 0;
  while (pos < header.size()) {
    const char32_t c = platform::decode_utf8(header, pos);
    if (is_dropped(c)) continue;
    if (c < 0x80) {
      name.push_back(platform::ascii_lower(static_cast<char>(c)));
    } else {
      platform::append_utf8(name, c);
    }
  }
  return name;
}

}  // namespace

bool is_identifier_column(std::string_view header) {
  const std::string name = comparable_name(header);
  return std::ranges::find(kIdentifierNames, name) != kIdentifierNames.end();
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
