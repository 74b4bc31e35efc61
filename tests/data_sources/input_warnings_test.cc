// The columns a WARN line lists are the file's own texts: a header can be a
// record of data without one, a cell of any length, or hold line breaks. Each
// name is one short line and the list is cut, so a line stays short.
#include "data_sources/input_warnings.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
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
// No columns must not read as a column named none, a cut list not as one whose
// last name ends as a cut list does, nor a byte that is no UTF-8 as U+FFFD.
TEST(InputWarnings, ListedColumnsAreUnambiguous) {
  std::vector<std::string> c1_to_c105;
  std::string c1_to_c100;
  for (int i = 1; i <= 105; ++i) {
    c1_to_c105.push_back("c" + std::to_string(i));
    if (i <= 100) c1_to_c100 += (i > 1 ? ", c" : "c") + std::to_string(i);
  }
  std::vector<std::string> c1_to_c99_and_more(c1_to_c105.begin(), c1_to_c105.begin() + 99);
  c1_to_c99_and_more.push_back("c100 and 5 more");
  const std::string c1_to_c99 = c1_to_c100.substr(0, c1_to_c100.rfind(", "));

  struct Case {
    std::vector<std::string> columns;
    std::string listed;
  };
  const std::vector<Case> cases = {
      {{"a\\nb", "a\nb",
        "\xE2\x80\xAE"
        "di_nosrep"},
       "(columns: a\\\\nb, a\\nb, \\u{202e}di_nosrep)"},
      {{}, "(no columns)"},
      {{"none"}, "(columns: none)"},
      {c1_to_c105, "(columns: " + c1_to_c100 + " and 5 more)"},
      {c1_to_c99_and_more, "(columns: " + c1_to_c99 + ", c100\\u{20}and 5 more)"},
      {{"id\xFF", "id\xEF\xBF\xBD", "id\\xff"}, "(columns: id\\xff, id\xEF\xBF\xBD, id\\\\xff)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(warned(c.columns),
              std::vector<std::string>{" WARN dod_deaths.csv: no column person_id " + c.listed +
                                       "; the file is not used"});
  }
}

// No two lists give one line: a line tells which names a list holds or, when
// the list is cut, which it shows and how many more it has. Every list of no,
// one or two names among the short ones that join, close, escape or cut a list,
// name no columns, or are no UTF-8 or look like it, on their own and after 99
// plain names, so that a second name is cut.
TEST(InputWarnings, NoTwoListsOfColumnsReadAlike) {
  const std::string letters = "a, )\\";
  std::vector<std::string> names = {""};
  for (const char first : letters) {
    names.emplace_back(1, first);
    for (const char second : letters) names.push_back(std::string{first, second});
  }
  for (const char* name : {"none", " and 1 more", "a and 1 more", "a and 2 more", "\xFF",
                           "\xEF\xBF\xBD", "\\xff", "\\u{20}"}) {
    names.emplace_back(name);
  }
  std::vector<std::string> plain;
  for (int i = 1; i < 100; ++i) plain.push_back("c" + std::to_string(i));

  // What a line shows of a list: the names it lists, and how many it has.
  using Shown = std::pair<std::vector<std::string>, std::size_t>;
  std::map<std::string, Shown> seen;
  const auto list = [&](const std::vector<std::string>& columns) {
    const std::vector<std::string> lines = warned(columns);
    ASSERT_EQ(lines.size(), 1u);
    const std::size_t listed = std::min<std::size_t>(columns.size(), 100);
    const Shown shown{{columns.begin(), columns.begin() + static_cast<std::ptrdiff_t>(listed)},
                      columns.size()};
    const auto [earlier, added] = seen.emplace(lines[0], shown);
    EXPECT_TRUE(added || earlier->second == shown)
        << lines[0] << " lists [" << fmt::format("{}", fmt::join(columns, "|")) << "] and ["
        << fmt::format("{}", fmt::join(earlier->second.first, "|")) << "] of "
        << earlier->second.second;
  };
  for (const std::vector<std::string>& before : {std::vector<std::string>{}, plain}) {
    list(before);
    for (const std::string& first : names) {
      std::vector<std::string> columns = before;
      columns.push_back(first);
      list(columns);
      for (const std::string& second : names) {
        columns.push_back(second);
        list(columns);
        columns.pop_back();
      }
    }
  }
}

}  // namespace
}  // namespace corvane
