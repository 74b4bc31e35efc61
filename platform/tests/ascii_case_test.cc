#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text/ascii_case.h"

namespace platform {
namespace {

static_assert(ascii_lower('A') == 'a' && ascii_lower('Z') == 'z');
static_assert(ascii_lower('@') == '@' && ascii_lower('[') == '[' && ascii_lower('a') == 'a');
static_assert(equals_ignoring_ascii_case("INFO", "info"));

TEST(AsciiCase, FoldsOnlyAsciiLetters) {
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    const bool upper = byte >= 'A' && byte <= 'Z';
    EXPECT_EQ(ascii_lower(c), upper ? static_cast<char>(byte + 32) : c) << byte;
  }
  // UTF-8 letters keep their bytes: "Å" and "ÆØ" are not "å" and "æø".
  EXPECT_EQ(to_ascii_lower("Total_N \xC3\x85r \xC3\x86\xC3\x98"),
            "total_n \xC3\x85r \xC3\x86\xC3\x98");
  EXPECT_EQ(to_ascii_lower(""), "");
}

TEST(AsciiCase, ComparesIgnoringCase) {
  struct Case {
    std::string a;
    std::string b;
    bool equal;
  };
  const std::vector<Case> cases = {
      {"Emigration", "emigration", true},
      {"EMIGRATION", "eMiGrAtIoN", true},
      {"inf", "infinity", false},  // a prefix is not the text
      {"", "", true},
      {"csv", "csv ", false},
      {"\xC3\x85", "\xC3\xA5", false},  // non-ASCII letters are not folded
      {"[", "{", false},                // 0x5B and 0x7B differ by 32 but are not letters
      {"@", "`", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(equals_ignoring_ascii_case(c.a, c.b), c.equal);
    EXPECT_EQ(equals_ignoring_ascii_case(c.b, c.a), c.equal);
  }
}

}  // namespace
}  // namespace platform
