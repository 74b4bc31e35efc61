/*
 * Checks that check_utf8 reports whether a text is well-formed UTF-8, how many bytes come before
 * the first bad sequence and how long that sequence is, and that describe_utf8_error turns such a
 * result into a message. It then checks that trimming drops Unicode white space from either end
 * and stops at bytes that form no UTF-8 character.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text/utf8.h"
#include "platform/text/white_space.h"

namespace platform {
namespace {

TEST(Utf8, FindsTheFirstBadSequence) {
  struct Case {
    std::string text;
    bool valid;
    // Equals the text's size when the text is valid.
    std::size_t valid_up_to;
    // Zero for a valid text and for one that ends inside a sequence; otherwise the lead byte plus
    // the continuation bytes accepted before the break.
    std::size_t bad_length;
  };
  // "Ærø" plus a blank and an emoji count 2+1+2+1+4 = 10 bytes. "\xE2\x82(" has a bad length of 2,
  // since its second byte is in range and the third is no continuation byte.
  const std::vector<Case> cases = {
      {"plain ascii text that is long enough", true, 36, 0},
      {"Ærø \xF0\x9F\x98\x80", true, 10, 0},
      {"abc\x80", false, 3, 1},                   // stray continuation byte
      {"abcdefghij\xC3(", false, 10, 1},          // lead without continuation
      {"\xC0\xAF", false, 0, 1},                  // overlong form
      {"\xE0\x80\x80", false, 0, 1},              // overlong three-byte form
      {"\xED\xA0\x80", false, 0, 1},              // surrogate
      {"\xF4\x90\x80\x80", false, 0, 1},          // above U+10FFFF
      {"\xE2\x82(", false, 0, 2},                 // broken after two bytes
      {"ok\xE2\x82", false, 2, 0},                // ends inside a sequence
      {"\xF5\x80\x80\x80", false, 0, 1},
  };
  for (const Case& c : cases) {
    const Utf8Check check = check_utf8(c.text);
    EXPECT_EQ(check.valid, c.valid) << c.text;
    EXPECT_EQ(check.valid_up_to, c.valid_up_to) << c.text;
    EXPECT_EQ(check.bad_length, c.bad_length) << c.text;
  }
  // A bad length of zero selects the "incomplete" wording; any other value gives the sequence's
  // length and start.
  EXPECT_EQ(describe_utf8_error(check_utf8("ab\xFF")),
            "invalid utf-8 sequence of 1 bytes from index 2");
  EXPECT_EQ(describe_utf8_error(check_utf8("ab\xE2\x82")),
            "incomplete utf-8 byte sequence from index 2");
}

TEST(WhiteSpace, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_white_space(" \t\r\n p1 \v\f"), "p1");
  EXPECT_EQ(trim_white_space("\xC2\xA0p1\xE2\x80\x83\xE3\x80\x80"), "p1");  // NBSP, em space, ideographic
  EXPECT_EQ(trim_white_space("\xC2\x85x\xE2\x80\xA8"), "x");                 // NEL, line separator
  EXPECT_EQ(trim_white_space("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");             // zero-width space is not white
  EXPECT_EQ(trim_white_space("  "), "");
  EXPECT_EQ(trim_white_space(""), "");
  EXPECT_EQ(trim_white_space(" a b "), "a b");
  // The leading blank is trimmed, and the lone lead byte then stops the trim from either side.
  EXPECT_EQ(trim_white_space(" \xC3"), "\xC3");  // invalid bytes end the trim
  EXPECT_EQ(trim_white_space("\x80 "), "\x80");
  EXPECT_EQ(trim_white_space_start("  x  "), "x  ");
  EXPECT_EQ(trim_white_space_end("  x  "), "  x");
}

}  // namespace
}  // namespace platform
