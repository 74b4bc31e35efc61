#pragma once
// Format characters as Unicode defines them (general category Cf): invisible
// marks such as the zero-width space, the joiners, the byte-order mark, the soft
// hyphen and the bidirectional controls. Two names that differ only in them look
// the same on screen.

#include <array>
#include <utility>

namespace platform {

// The ranges of category Cf, first and last code point of each, ascending
// (Unicode 15).
inline constexpr std::array<std::pair<char32_t, char32_t>, 21> kFormatCharacterRanges = {{
    {0xAD, 0xAD},       {0x600, 0x605},     {0x61C, 0x61C},     {0x6DD, 0x6DD},
    {0x70F, 0x70F},     {0x890, 0x891},     {0x8E2, 0x8E2},     {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
}};

constexpr bool is_format_character(char32_t c) {
  for (const auto& [first, last] : kFormatCharacterRanges) {
    if (c < first) return false;
    if (c <= last) return true;
  }
  return false;
}

}  // namespace platform
