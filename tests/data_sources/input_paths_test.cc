#include "data_sources/input_paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace corvane {
namespace {

TEST(ResolveInputPath, PresentAbsentRequiredOptional) {
  const testing::TempDir dir;
  dir.write_file("present.arrow", "x");
  std::filesystem::create_directory(dir.path() / "folder.arrow");
  std::filesystem::create_symlink(dir.path() / "nowhere", dir.path() / "dangling.arrow");
  std::filesystem::create_symlink("loop.arrow", dir.path() / "loop.arrow");

  const auto present = resolve_input_path(dir.path(), "present.arrow", true);
  ASSERT_TRUE(present);
  EXPECT_EQ(**present, dir.path() / "present.arrow");

  // A folder counts as present; opening it fails later.
  const auto folder = resolve_input_path(dir.path(), "folder.arrow", true);
  ASSERT_TRUE(folder);
  EXPECT_EQ(**folder, dir.path() / "folder.arrow");

  const auto optional_missing = resolve_input_path(dir.path(), "absent.arrow", false);
  ASSERT_TRUE(optional_missing);
  EXPECT_FALSE(*optional_missing);

  const auto missing = resolve_input_path(dir.path(), "absent.arrow", true);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), PipelineError::Kind::MissingInput);
  EXPECT_EQ(missing.error().text(), "Tried: " + (dir.path() / "absent.arrow").string());

  // A link that leads nowhere names a file the run cannot reach: it is found,
  // required or not, and opening it says why it cannot be read.
  for (const char* name : {"dangling.arrow", "loop.arrow"}) {
    for (const bool required : {true, false}) {
      const auto link = resolve_input_path(dir.path(), name, required);
      ASSERT_TRUE(link) << name;
      EXPECT_EQ(*link, dir.path() / name);
    }
  }
}

TEST(ResolveInputPath, JoinsWithOneSeparator) {
  const auto missing = resolve_input_path("no/such/dir/", "cohort_base.arrow", true);
  ASSERT_FALSE(missing);
  EXPECT_EQ(pipeline_error_display_fmt(missing.error()),
            "missing required input: Tried: no/such/dir/cohort_base.arrow");
}

}  // namespace
}  // namespace corvane
