#pragma once
// ASCII letter case: 'A' to 'Z' folded to 'a' to 'z', every other byte kept as it
// is (so the bytes of UTF-8 characters never change and never match a letter).
// Names and keywords that the program accepts "in any letter case" mean this,
// whatever the locale.

#include <algorithm>
#include <string>
#include <string_view>

namespace platform {

constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether the two texts are the same once both are folded.
constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

inline std::string to_ascii_lower(std::string_view text) {
  std::string lowered(text);
  std::ranges::transform(lowered, lowered.begin(), ascii_lower);
  return lowered;
}

}  // namespace platform
