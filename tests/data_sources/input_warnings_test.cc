// The columns a WARN line lists are the file's own texts: a header can be a
// record of data without one, a cell of any length, or hold line breaks. Each
// name is one short line and the list is cut, so a line stays short.
#include "data_sources/input_warnings.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/lines.h"
#include "support/test_logger.h"

namespace corvane {
namespace {

std::vector<std::string> warned(const std::vector<std::string>& columns) {
  testing::use_test_logger();
  ::testing::internal::CaptureStdout();
  warn_missing_column("dod_deaths.csv", "person_id", columns);
  return testing::lines_of(::testing::internal::GetCapturedStdout());
}

TEST(InputWarnings, ListedColumnsStayOneShortLine) {
  const std::string line = " WARN dod_deaths.csv: no column person_id (columns: ";
  const std::string end = "); the file is not used";
  EXPECT_EQ(warned({"PERSON_ID", "DEATH_DATE"}),
            std::vector<std::string>{line + "PERSON_ID, DEATH_DATE" + end});
  EXPECT_EQ(warned({}), std::vector<std::string>{line + "none" + end});
  EXPECT_EQ(warned({"id\r\nP1", std::string(1 << 20, 'x')}),
            std::vector<std::string>{line + "id\\r\\nP1, " + std::string(64, 'x') +
                                     "\u2026(1048576 bytes)" + end});

  std::vector<std::string> many;
  std::string listed;
  for (int i = 0; i < 1234; ++i) {
    many.push_back("c" + std::to_string(i));
    if (i < 100) listed += (i > 0 ? ", c" : "c") + std::to_string(i);
  }
  EXPECT_EQ(warned(many), std::vector<std::string>{line + listed + " and 1,134 more" + end});
}

// A name holding a backslash and an n must not read as one holding a line
// break, and a bidirectional override must not turn the rest of the line round.
TEST(InputWarnings, ListedColumnsAreUnambiguous) {
  EXPECT_EQ(warned({"a\\nb", "a\nb",
                    "\xE2\x80\xAE"
                    "di_nosrep"}),
            std::vector<std::string>{
                " WARN dod_deaths.csv: no column person_id (columns: a\\\\nb, a\\nb, "
                "\\u{202e}di_nosrep); the file is not used"});
}

// No two lists give one line: every list of one or two names of up to two
// characters among those that join or close a list, or escape.
TEST(InputWarnings, NoTwoListsOfColumnsReadAlike) {
  const std::string letters = "a, )\\";
  std::vector<std::string> names = {""};
  for (const char first : letters) {
    names.emplace_back(1, first);
    for (const char second : letters) names.push_back(std::string{first, second});
  }
  std::map<std::string, std::vector<std::string>> seen;
  const auto list = [&](const std::vector<std::string>& columns) {
    const std::vector<std::string> lines = warned(columns);
    ASSERT_EQ(lines.size(), 1u);
    const auto [earlier, added] = seen.emplace(lines[0], columns);
    EXPECT_TRUE(added) << lines[0] << " lists [" << fmt::format("{}", fmt::join(columns, "|"))
                       << "] and [" << fmt::format("{}", fmt::join(earlier->second, "|")) << "]";
  };
  for (const std::string& first : names) {
    list({first});
    for (const std::string& second : names) list({first, second});
  }
}

}  // namespace
}  // namespace corvane
