#pragma once
// White space as Unicode defines it (the White_Space property), for trimming
// texts read from CSV and JSON inputs.

#include <string_view>

namespace platform {

constexpr bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The text without leading white space. Bytes that are not valid UTF-8 end the trim.
std::string_view trim_white_space_start(std::string_view text);
// The text without trailing white space.
std::string_view trim_white_space_end(std::string_view text);
// The text without leading and trailing white space.
inline std::string_view trim_white_space(std::string_view text) {
  return trim_white_space_end(trim_white_space_start(text));
}

}  // namespace platform
