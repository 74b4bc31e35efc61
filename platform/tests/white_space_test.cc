#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text/white_space.h"

namespace platform {
namespace {

TEST(WhiteSpace, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_white_space(" \t\r\n p1 \v\f"), "p1");
  EXPECT_EQ(trim_white_space("\xC2\xA0p1\xE2\x80\x83\xE3\x80\x80"),
            "p1");                                                // NBSP, em space, ideographic
  EXPECT_EQ(trim_white_space("\xC2\x85x\xE2\x80\xA8"), "x");      // NEL, line separator
  EXPECT_EQ(trim_white_space("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");  // zero-width space is not white
  EXPECT_EQ(trim_white_space("  "), "");
  EXPECT_EQ(trim_white_space(""), "");
  EXPECT_EQ(trim_white_space(" a b "), "a b");
  EXPECT_EQ(trim_white_space(" \xC3"), "\xC3");  // invalid bytes end the trim
  EXPECT_EQ(trim_white_space("\x80 "), "\x80");
  EXPECT_EQ(trim_white_space_start("  x  "), "x  ");
  EXPECT_EQ(trim_white_space_end("  x  "), "  x");
}

// UTF-8 bytes of one code point below U+10000.
std::string utf8(char32_t c) {
  if (c < 0x80) return std::string(1, static_cast<char>(c));
  if (c < 0x800) {
    return {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
  }
  return {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
          static_cast<char>(0x80 | (c & 0x3F))};
}

TEST(WhiteSpace, EveryWhiteSpaceCodePointIsTrimmedAtEitherEnd) {
  const std::vector<char32_t> white = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                                       0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                       0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                                       0x2029, 0x202F, 0x205F, 0x3000};
  for (const char32_t c : white) {
    SCOPED_TRACE(static_cast<unsigned>(c));
    EXPECT_TRUE(is_white_space(c));
    EXPECT_EQ(trim_white_space(utf8(c) + "x" + utf8(c)), "x");
    EXPECT_EQ(trim_white_space(utf8(c) + utf8(c)), "");
  }
  // Neighbours of white space that are not.
  for (const char32_t c : {0x08, 0x0E, 0x1F, 0x84, 0x86, 0x9F, 0xA1, 0x180E, 0x200B, 0x2027, 0x202A,
                           0x202E, 0x2060, 0x3001, 0xFEFF}) {
    SCOPED_TRACE(static_cast<unsigned>(c));
    EXPECT_FALSE(is_white_space(c));
    EXPECT_EQ(trim_white_space(utf8(c) + "x" + utf8(c)), utf8(c) + "x" + utf8(c));
  }
}

TEST(WhiteSpace, BytesThatAreNotUtf8EndTheTrim) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  const std::vector<Case> cases = {
      {" \xC3", "\xC3"},                           // a lead byte without its continuation
      {"\x80 ", "\x80"},                           // a continuation byte alone
      {"\xA0 x \xA0", "\xA0 x \xA0"},              // the second byte of NBSP without its first
      {"\xE2\x80 x", "\xE2\x80 x"},                // a three-byte form cut short
      {"\xC0\xA0x\xC0\xA0", "\xC0\xA0x\xC0\xA0"},  // overlong space
      {"\xC0\x89x", "\xC0\x89x"},                  // overlong tab
      {"\xE0\x80\xA0x\xE0\x82\xA0", "\xE0\x80\xA0x\xE0\x82\xA0"},  // overlong space and NBSP
      {"\xFF \xC2\xA0", "\xFF"},  // white space after an invalid byte is still trimmed
      {"\xC2\xA0 \xFE", "\xFE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(trim_white_space(c.text), c.trimmed);
  }
}

}  // namespace
}  // namespace platform
