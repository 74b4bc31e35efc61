#include "text/utf8.h"

#include <gtest/gtest.h>

#include "text/path_text.h"

namespace corvane {
namespace {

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
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_lossy(c.text), c.lossy);
}

TEST(PathText, ShowsBytesAsText) {
  EXPECT_EQ(path_text("in/descriptive_native"), "in/descriptive_native");
  EXPECT_EQ(path_text(std::string("in/\xff.arrow")), "in/\xef\xbf\xbd.arrow");
}

}  // namespace
}  // namespace corvane
