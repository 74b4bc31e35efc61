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

}  // namespace
}  // namespace platform
