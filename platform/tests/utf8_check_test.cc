/*
 * Checks the byte-pointer is_valid_utf8 and is_ascii on each good and bad sequence alone, after a
 * run of ASCII and inside one, and with a non-ASCII byte at every position of texts up to 39 bytes
 * long.
 */
#include "platform/arrow_ipc/utf8_check.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// Both helpers pass the string's bytes as unsigned char, which is what the checks take.
bool valid(const std::string& text) {
  return is_valid_utf8(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}
bool ascii(const std::string& text) {
  return is_ascii(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

TEST(Utf8Check, WellFormedSequencesOnly) {
  const std::string padding(37, 'a');  // past the 16-byte ASCII fast path
  for (const std::string good : {"", "abc", "\xC3\xA5", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                 "\xF4\x8F\xBF\xBF", "\xED\x9F\xBF", "\xEF\xBF\xBF"}) {
    EXPECT_TRUE(valid(good)) << good;
    // Since 37 is no multiple of 8 or 16, the sequence starts off any block boundary.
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

TEST(Utf8Check, AsciiAtEveryPosition) {
  // Each size below 40 is checked all ASCII, then with 0x80 at each position in turn.
  for (std::size_t size = 0; size < 40; ++size) {
    EXPECT_TRUE(ascii(std::string(size, 'x')));
    for (std::size_t at = 0; at < size; ++at) {
      std::string text(size, 'x');
      text[at] = '\x80';
      EXPECT_FALSE(ascii(text)) << size << " " << at;
    }
  }
}

}  // namespace
}  // namespace platform
