#include "common/path_text.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(PathText, ShowsBytesAsText) {
  EXPECT_EQ(path_text("in/descriptive_native"), "in/descriptive_native");
  EXPECT_EQ(path_text(std::string("in/\xff.arrow")), "in/\xef\xbf\xbd.arrow");
}

}  // namespace
}  // namespace corvane
