#include "platform/text/shown_text.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/text/format_character.h"
#include "platform/text/utf8.h"

namespace platform {
namespace {

// C0 and C1 controls, DEL, and the two Unicode line and paragraph separators:
// what would break the line or drive the terminal.
bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// How much a text is escaped beyond its controls: a name also has its
// backslashes doubled, its format characters and its bytes that are no UTF-8
// escaped; a listed name its commas, closing parentheses and the blank before
// an ending " and N more" as well.
enum class Escapes { kControls, kName, kListedName };

// Where a text ends in " and N more" (N digits), the place of its first blank;
// otherwise npos. Shown raw, a list's last name of that form reads as a list
// cut after the name before it.
std::size_t cut_list_look_alike(std::string_view text) {
  constexpr std::string_view kAnd = " and ";
  constexpr std::string_view kMore = " more";
  if (!text.ends_with(kMore)) return std::string_view::npos;
  text.remove_suffix(kMore.size());
  const auto last_non_digit =
      std::find_if(text.rbegin(), text.rend(), [](char c) { return c < '0' || c > '9'; });
  const auto digits = static_cast<std::size_t>(last_non_digit - text.rbegin());
  if (digits == 0) return std::string_view::npos;
  text.remove_suffix(digits);
  if (!text.ends_with(kAnd)) return std::string_view::npos;
  return text.size() - kAnd.size();
}

constexpr std::string_view kReplacementCharacterUtf8 = "\xEF\xBF\xBD";

std::string escaped(std::string_view text, std::size_t max_bytes, Escapes escapes) {
  const bool unambiguous = escapes != Escapes::kControls;
  const bool listed = escapes == Escapes::kListedName;
  const std::size_t escaped_blank = listed ? cut_list_look_alike(text) : std::string_view::npos;
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t before = out.size();
    const std::size_t start = pos;
    const char32_t c = decode_utf8(text, pos);
    const std::string_view bytes = text.substr(start, pos - start);
    if (unambiguous && c == kReplacementCharacter && bytes != kReplacementCharacterUtf8) {
      // As the disclosure report shows a file name's bytes: a U+FFFD would read
      // as the character itself.
      for (const char byte : bytes)
        out += fmt::format("\\x{:02x}", static_cast<unsigned char>(byte));
    } else if (start == escaped_blank) {
      out += "\\u{20}";
    } else if (c == U'\n') {
      out += "\\n";
    } else if (c == U'\r') {
      out += "\\r";
    } else if (c == U'\t') {
      out += "\\t";
    } else if (unambiguous && c == U'\\') {
      out += "\\\\";
    } else if (listed && (c == U',' || c == U')')) {
      out += '\\';
      out += static_cast<char>(c);
    } else if (is_control(c) || (unambiguous && is_format_character(c))) {
      out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
    } else {
      append_utf8(out, c);
    }
    // An escape is cut whole, never in half.
    if (out.size() > max_bytes) {
      out.resize(before);
      return out + fmt::format("\u2026({} bytes)", text.size());
    }
  }
  return out;
}

}  // namespace

std::string shown_text(std::string_view text, std::size_t max_bytes) {
  return escaped(text, max_bytes, Escapes::kControls);
}

std::string shown_name(std::string_view name, std::size_t max_bytes) {
  return escaped(name, max_bytes, Escapes::kName);
}

std::string shown_listed_name(std::string_view name, std::size_t max_bytes) {
  return escaped(name, max_bytes, Escapes::kListedName);
}

}  // namespace platform
