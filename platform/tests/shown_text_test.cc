#include "platform/text/shown_text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ShownText, OneShortLineWhateverTheTextHolds) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"person_id", "person_id"},
      {"", ""},
      {"D\xC3\xB8"
       "dsdato",
       "D\xC3\xB8"
       "dsdato"},  // non-ASCII letters stay
      {"a\nb\r\nc\td", "a\\nb\\r\\nc\\td"},
      {"\x1B[31mred", "\\u{1b}[31mred"},
      {std::string("nul\0", 4), "nul\\u{0}"},
      {"\xC2\x85"
       "next line\xE2\x80\xA8",
       "\\u{85}next line\\u{2028}"},
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
      {std::string(64, 'w'), std::string(64, 'w')},
      {std::string(65, 'w'), std::string(64, 'w') + "\u2026(65 bytes)"},
      {std::string(10'000'000, 'w'), std::string(64, 'w') + "\u2026(10000000 bytes)"},
      // Cut after a whole character or escape, never inside one.
      {std::string(63, 'w') + "\xC3\xB8", std::string(63, 'w') + "\u2026(65 bytes)"},
      {std::string(62, 'w') + "\n", std::string(62, 'w') + "\\n"},
      {std::string(63, 'w') + "\n", std::string(63, 'w') + "\u2026(64 bytes)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown_text(c.text), c.shown) << c.text.substr(0, 80);
  }
  EXPECT_EQ(shown_text("abcdef", 3), "abc\u2026(6 bytes)");
}

}  // namespace
}  // namespace platform
