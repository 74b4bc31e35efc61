#include "common/path_text.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(PathText, ShowsBytesAsText) {
  EXPECT_EQ(path_text("in/descriptive_native"), "in/descriptive_native");
  EXPECT_EQ(path_text(std::string("in/\xff.arrow")), "in/\xef\xbf\xbd.arrow");
}

// On standard output a folder's name can neither drive the terminal nor start
// a line of its own, and an escape written in the name reads as written.
TEST(PathText, ShownPathIsOneLineOfPrintableText) {
  struct Case {
    std::string path;
    std::string shown;
  };
  const Case cases[] = {
      {"in/descriptive_native", "in/descriptive_native"},
      {"data/\xc3\x98ster \xe6\x97\xa5", "data/\xc3\x98ster \xe6\x97\xa5"},
      {"in\nWARN fake", "in\\nWARN fake"},
      {"in\\nWARN fake", "in\\\\nWARN fake"},
      {"in\x1b[31m\r\t", "in\\u{1b}[31m\\r\\t"},
      {"di\xe2\x80\xae"
       "etad\xe2\x80\x8b",
       "di\\u{202e}etad\\u{200b}"},
      {"say \"hi\"", "say \"hi\""},
      {std::string("in/\xff"), "in/\xef\xbf\xbd"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown_path(c.path), c.shown) << c.path;
}

}  // namespace
}  // namespace corvane
