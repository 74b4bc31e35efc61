/*
 * Checks is_format_character against two fixed lists of code points: each one in the first must be
 * reported as a format character and none in the second. A failing check prints the code point in
 * hexadecimal.
 */
#include "platform/text/format_character.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(FormatCharacter, InvisibleMarksOnly) {
  for (const char32_t c : {0xADu, 0x200Bu, 0x200Cu, 0x200Du, 0x200Eu, 0x202Eu, 0x2060u, 0x2066u,
                           0xFEFFu, 0xFFFBu, 0xE0001u, 0xE007Fu}) {
    EXPECT_TRUE(is_format_character(c)) << std::hex << static_cast<unsigned>(c);
  }
  for (const char32_t c : {0x20u, 0x5Fu, 0x2Du, 0xA0u, 0x200Au, 0x2010u, 0x2028u, 0xFFFDu, 0x1F600u,
                           0xE0080u, 0x10FFFFu, 0u}) {
    EXPECT_FALSE(is_format_character(c)) << std::hex << static_cast<unsigned>(c);
  }
}

}  // namespace
}  // namespace platform
