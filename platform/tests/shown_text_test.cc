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

// A listed name must not look like another: a backslash is doubled, and format
// characters, which are invisible or reorder the line on a terminal, are escaped.
TEST(ShownName, NoTwoNamesLookAlike) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"person_id", "person_id"},
      {"", ""},
      {"D\xC3\xB8"
       "dsdato \xC3\xA9t\xC3\xA9",
       "D\xC3\xB8"
       "dsdato \xC3\xA9t\xC3\xA9"},                  // accents, precomposed
      {"e\xCC\x81t\xC3\xA9", "e\xCC\x81t\xC3\xA9"},  // and as a letter with a combining mark
      {"\xE6\x97\xA5\xE4\xBB\x98", "\xE6\x97\xA5\xE4\xBB\x98"},
      // A backslash and an n, and a line break: two names, two texts.
      {"a\\nb", "a\\\\nb"},
      {"a\nb", "a\\nb"},
      {"\\", "\\\\"},
      {"\\u{202e}", "\\\\u{202e}"},
      {"c100 and 5 more", "c100 and 5 more"},  // escaped only where names are listed
      {"\x1B[31mred\r\t", "\\u{1b}[31mred\\r\\t"},
      // A byte that forms no UTF-8 character, and U+FFFD itself: escaped as the
      // disclosure report shows a file name's bytes, each byte of a broken
      // sequence on its own.
      {"bad \xFF byte", "bad \\xff byte"},
      {"bad \xEF\xBF\xBD char", "bad \xEF\xBF\xBD char"},
      {"\\xff", "\\\\xff"},
      {"\xC3(\xE2\x82.", "\\xc3(\\xe2\\x82."},
      {"\xED\xA0\x80", "\\xed\\xa0\\x80"},  // a surrogate's bytes
      {"end\xF0\x9F\x98", "end\\xf0\\x9f\\x98"},
      // Bidirectional embeddings and overrides U+202A-U+202E.
      {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE",
       "\\u{202a}\\u{202b}\\u{202c}\\u{202d}\\u{202e}"},
      {"di\xE2\x80\xAE"
       "etad",
       "di\\u{202e}etad"},
      // Bidirectional isolates U+2066-U+2069.
      {"\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", "\\u{2066}\\u{2067}\\u{2068}\\u{2069}"},
      // Zero-width space, non-joiner and joiner, and the byte-order mark.
      {"id\xE2\x80\x8B\xE2\x80\x8C\xE2\x80\x8D\xEF\xBB\xBF",
       "id\\u{200b}\\u{200c}\\u{200d}\\u{feff}"},
      // The rest of Cf: soft hyphen, Arabic number sign, left-to-right mark, word
      // joiner, interlinear annotation anchor, musical symbol begin beam, tags.
      {"\xC2\xAD\xD8\x80\xE2\x80\x8E\xE2\x81\xA0\xEF\xBF\xB9\xF0\x9D\x85\xB3\xF3\xA0\x80\x81"
       "\xF3\xA0\x81\xBF",
       "\\u{ad}\\u{600}\\u{200e}\\u{2060}\\u{fff9}\\u{1d173}\\u{e0001}\\u{e007f}"},
      // Cut after a whole escape, never inside one: the doubled backslash and
      // a format character's escape count as the bytes they are shown in.
      {std::string(62, 'w') + "\\", std::string(62, 'w') + "\\\\"},
      {std::string(63, 'w') + "\\", std::string(63, 'w') + "\u2026(64 bytes)"},
      {std::string(56, 'w') + "\xE2\x80\xAE", std::string(56, 'w') + "\\u{202e}"},
      {std::string(57, 'w') + "\xE2\x80\xAE", std::string(57, 'w') + "\u2026(60 bytes)"},
      {std::string(65, '\\'), std::string(64, '\\') + "\u2026(65 bytes)"},
      {std::string(60, 'w') + "\xFF", std::string(60, 'w') + "\\xff"},
      {std::string(61, 'w') + "\xFF", std::string(61, 'w') + "\u2026(62 bytes)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown_name(c.name), c.shown) << c.name.substr(0, 80);
  }
  // A link's target, a path, keeps its backslashes and format characters, and
  // shows a byte that is no UTF-8 as U+FFFD, as the path in a log line does.
  EXPECT_EQ(shown_text("a\\nb\xE2\x80\xAE\xFF"), "a\\nb\xE2\x80\xAE\xEF\xBF\xBD");
}

// In a list "(a, b)" a name must neither read as two names nor close the list
// and write what follows it: its commas and closing parentheses are escaped.
TEST(ShownListedName, NeitherSplitsNorEndsTheList) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"person_id", "person_id"},
      {"death date (ISO)", "death date (ISO\\)"},
      {"x, y", "x\\, y"},
      {",)", "\\,\\)"},
      {"a); the file is not used. WARN x (b", "a\\); the file is not used. WARN x (b"},
      // A backslash before a comma is doubled, so "\\," stays an escaped comma.
      {"a\\,b", "a\\\\\\,b"},
      {"\xE2\x80\xAE,\n", "\\u{202e}\\,\\n"},
      // A list too long to show ends "and 5 more)"; a name that ends so has its
      // blank escaped, and only such a name.
      {"c100 and 5 more", "c100\\u{20}and 5 more"},
      {" and 1234567 more", "\\u{20}and 1234567 more"},
      {"x  and 5 more", "x \\u{20}and 5 more"},
      {"x and 5 more and 6 more", "x and 5 more\\u{20}and 6 more"},
      {"cost and fee", "cost and fee"},
      {"and 5 more", "and 5 more"},
      {"x and more", "x and more"},
      {"x and  more", "x and  more"},
      {"x and 5 mores", "x and 5 mores"},
      {"x and 5 more ", "x and 5 more "},
      {"x and five more", "x and five more"},
      {"x and 5a more", "x and 5a more"},
      {"x and 1,134 more", "x and 1\\,134 more"},  // the comma tells it already
      // Cut after a whole escape, never inside one.
      {std::string(62, 'w') + ",", std::string(62, 'w') + "\\,"},
      {std::string(63, 'w') + ")", std::string(63, 'w') + "\u2026(64 bytes)"},
      {std::string(48, 'w') + " and 5 more", std::string(48, 'w') + "\\u{20}and 5 more"},
      {std::string(49, 'w') + " and 5 more",
       std::string(49, 'w') + "\\u{20}and 5 mor\u2026(60 bytes)"},
      {std::string(58, 'w') + " and 5 more", std::string(58, 'w') + "\\u{20}\u2026(69 bytes)"},
      {std::string(59, 'w') + " and 5 more", std::string(59, 'w') + "\u2026(70 bytes)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown_listed_name(c.name), c.shown) << c.name.substr(0, 80);
  }
}

}  // namespace
}  // namespace platform
