/*
 * Tests the UTF-8 helpers: validity on byte pointers and on strings, the first bad sequence and
 * its message, lossy conversion, and decoding code points one at a time and encoding them back.
 * The good and bad sequences are checked at the start of a text, after ASCII and inside it, so
 * both the byte-by-byte and the block-wise ASCII scans meet them.
 */
#include "platform/text/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

bool valid(const std::string& text) {
  return is_valid_utf8(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}
bool ascii(const std::string& text) {
  return is_ascii(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

TEST(Utf8Check, WellFormedSequencesOnly) {
  // A sequence after 37 ASCII bytes follows two whole 16-byte blocks and lies off any 16-byte
  // boundary.
  const std::string padding(37, 'a');  // past the 16-byte ASCII fast path
  for (const std::string good : {"", "abc", "\xC3\xA5", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                 "\xF4\x8F\xBF\xBF", "\xED\x9F\xBF", "\xEF\xBF\xBF"}) {
    EXPECT_TRUE(valid(good)) << good;
    EXPECT_TRUE(valid(padding + good + padding)) << good;
  }
  for (const std::string bad :
       {"\x80", "\xBF", "\xC0\xAF", "\xC1\xBF", "\xC3", "\xC3\x28", "\xE0\x80\xAF", "\xED\xA0\x80",
        "\xE2\x82", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF"}) {
    EXPECT_FALSE(valid(bad)) << "at the start";
    EXPECT_FALSE(valid(padding + bad)) << "after ASCII";
    EXPECT_FALSE(valid(padding + bad + padding)) << "inside ASCII";
  }
}

// The 0x80 byte is placed in whole 8-byte words and in the bytes left over after them, for each
// size up to 39.
TEST(Utf8Check, AsciiAtEveryPosition) {
  for (std::size_t size = 0; size < 40; ++size) {
    EXPECT_TRUE(ascii(std::string(size, 'x')));
    for (std::size_t at = 0; at < size; ++at) {
      std::string text(size, 'x');
      text[at] = '\x80';
      EXPECT_FALSE(ascii(text)) << size << " " << at;
    }
  }
}

TEST(Utf8Check, FindsTheFirstBadSequence) {
  struct Case {
    std::string text;
    bool valid;
    std::size_t valid_up_to;
    std::size_t bad_length;
  };
  // "\xE2\x82(" fails at its third byte, so the bad length is 2. "ok\xE2\x82" runs out of bytes,
  // so the bad length is 0 and the valid prefix is the 2 bytes "ok".
  const std::vector<Case> cases = {
      {"plain ascii text that is long enough", true, 36, 0},
      {"Ærø \xF0\x9F\x98\x80", true, 10, 0},
      {"abc\x80", false, 3, 1},           // stray continuation byte
      {"abcdefghij\xC3(", false, 10, 1},  // lead without continuation
      {"\xC0\xAF", false, 0, 1},          // overlong form
      {"\xE0\x80\x80", false, 0, 1},      // overlong three-byte form
      {"\xED\xA0\x80", false, 0, 1},      // surrogate
      {"\xF4\x90\x80\x80", false, 0, 1},  // above U+10FFFF
      {"\xE2\x82(", false, 0, 2},         // broken after two bytes
      {"ok\xE2\x82", false, 2, 0},        // ends inside a sequence
      {"\xF5\x80\x80\x80", false, 0, 1},
  };
  for (const Case& c : cases) {
    const Utf8Check check = check_utf8(c.text);
    EXPECT_EQ(check.valid, c.valid) << c.text;
    EXPECT_EQ(check.valid_up_to, c.valid_up_to) << c.text;
    EXPECT_EQ(check.bad_length, c.bad_length) << c.text;
  }
  EXPECT_EQ(describe_utf8_error(check_utf8("ab\xFF")),
            "invalid utf-8 sequence of 1 bytes from index 2");
  EXPECT_EQ(describe_utf8_error(check_utf8("ab\xE2\x82")),
            "incomplete utf-8 byte sequence from index 2");
}

// Uses the string_view overload of is_valid_utf8.
TEST(Utf8, Validity) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"Ærø 日本 😀", true},
      {"\xef\xbf\xbd", true},  // U+FFFD spelled out
      {"\xff", false},
      {"\xc0\xaf", false},          // overlong "/"
      {"\xe0\x80\xaf", false},      // overlong
      {"\xed\xa0\x80", false},      // surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xf0\x9f\x98", false},      // truncated
      {"\xf0\x9f\x98\x80", true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
}

TEST(Utf8, LossyReplacesEachBrokenSequenceOnce) {
  const std::string fffd = "\xef\xbf\xbd";
  struct Case {
    std::string text;
    std::string lossy;
  };
  // A broken sequence is the longest invalid prefix. E2 82 then "x" fails at the "x", so E2 82
  // become one U+FFFD. C0 is never a lead byte, so C0 and the stray AF each become one. ED A0
  // fails at A0, which is above ED's limit of 9F, so ED alone is replaced, then A0 and 80 each as
  // strays.
  const Case cases[] = {
      {"ok", "ok"},
      {"a\xff"
       "b",
       "a" + fffd + "b"},
      {"\xe2\x82"
       "x",
       fffd + "x"},  // truncated 3-byte sequence
      {"\xf0\x9f\x98"
       "x",
       fffd + "x"},                          // truncated 4-byte sequence
      {"\xc0\xaf", fffd + fffd},             // C0 never starts a sequence
      {"\xed\xa0\x80", fffd + fffd + fffd},  // surrogate: lead, then two strays
      {"\x80\x80", fffd + fffd},
      {"\xe2\x82\xac", "\xe2\x82\xac"},  // the euro sign stays
      {"ok\xf0\x9f\x98", "ok" + fffd},   // cut off by the end of the text
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_lossy(c.text), c.lossy);
}

TEST(Utf8, DecodesCodePointsAndEncodesThemBack) {
  // The bytes are A (1), Æ (2), € (3), the emoji (4) and a lone FF (1), 11 in all.
  const std::string text = "A\xc3\x86\xe2\x82\xac\xf0\x9f\x98\x80\xff";
  std::size_t pos = 0;
  std::string again;
  for (const char32_t expected :
       {U'A', U'\u00C6', U'\u20AC', U'\U0001F600', kReplacementCharacter}) {
    const char32_t code = decode_utf8(text, pos);
    EXPECT_EQ(code, expected);
    // Encoding the replacement character writes EF BF BD, so the round trip gives back the input
    // only where it was valid.
    append_utf8(again, code);
  }
  // Each decode advances pos past exactly the bytes it used, so after five calls pos reaches the
  // end.
  EXPECT_EQ(pos, text.size());
  EXPECT_EQ(again, "A\xc3\x86\xe2\x82\xac\xf0\x9f\x98\x80\xef\xbf\xbd");
}

}  // namespace
}  // namespace platform
