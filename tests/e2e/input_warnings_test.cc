// Inputs that are present but cannot be used, whole or in part: the run goes on
// as before, and says once per input and column at WARN what it did not use.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/example_run.h"
#include "e2e/expected_outputs.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::ExampleRunFolder;
using testing::ProgramRun;

void write(const fs::path& path, const std::string& content) {
  // A default ofstream truncates any existing file. It closes at the end of the statement, so the
  // content is on disk before the next call.
  std::ofstream(path, std::ios::binary) << content;
}

// Each line that starts with " WARN " is kept without those six characters, so lines compare
// directly with the expected text. All other lines are dropped.
std::vector<std::string> warn_lines(const std::string& out) {
  std::vector<std::string> lines;
  for (const std::string& line : testing::lines_of(out)) {
    if (line.starts_with(" WARN ")) lines.push_back(line.substr(6));
  }
  return lines;
}

// The example's own warning of its censoring table: one emigration date is
// written "2014/05/31".
constexpr const char* kExampleVndsWarning =
    "vnds_person_summary.csv: 1 of 79 values of last_emigration are not dates; they count as "
    "missing";

// The example's rows that lack a key or a needed value.
const std::vector<std::string> kExampleRowWarnings = {
    "cohort_base.arrow: 2 of 2,002 rows have no reference_date; they are not used",
    "lpr_cost_placeholder.arrow: 4 of 1,258 rows have no year; they are not used",
    "lmdb_cost_placeholder.arrow: 3 of 1,720 rows have no year; they are not used",
    "lmdb_cost_placeholder.arrow: 49 of 1,720 rows have no cost; they are not used",
    "lmdb_atc_level1.arrow: 7 of 6,194 rows have no atc_code; they are not used",
};

struct Case {
  const char* name;
  // The change edits the copied input folder in place before the run.
  void (*change)(const fs::path& input);
  // Only the example's own warnings are left out here: the vnds date warning and the row warnings,
  // which the test adds itself.
  std::vector<std::string> warnings;  // besides the example's own
};

// The whole file is read before the caller writes the same path again, so the new header and the
// old rows end up in one file. A file with only a header line returns the new header and nothing
// else.
std::string replace_first_line(const fs::path& path, const std::string& header) {
  std::ifstream in(path, std::ios::binary);
  std::string first;
  std::getline(in, first);
  std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return header + "\n" + rest;
}

void use_json_dod(const fs::path& input, const std::string& json) {
  // The CSV is removed so that the JSON file is the one read for deaths.
  fs::remove(input / "dod_deaths.csv");
  write(input / "dod_deaths.json", json);
}

// A CSV header of c001 to c{count}, the last name replaced by `last` when
// given, and one row.
std::string csv_of_columns(int count, const std::string& last = "") {
  std::string header;
  std::string row;
  // For count 3 and last "x", the header is "c001,c002,x" and the one row is "1,1,1".
  for (int i = 1; i <= count; ++i) {
    if (i > 1) {
      header += ',';
      row += ',';
    }
    // `{:03}` pads the number to three digits, so c001 sorts and lists before c010.
    header += i == count && !last.empty() ? last : fmt::format("c{:03}", i);
    row += '1';
  }
  return header + "\n" + row + "\n";
}

// The names c001, c002, ... to c{count} as a WARN line lists them.
std::string listed_columns(int count) {
  std::string listed;
  // listed_columns(3) gives "c001, c002, c003", the separator a WARN line uses between names.
  for (int i = 1; i <= count; ++i) listed += fmt::format("{}c{:03}", i > 1 ? ", " : "", i);
  return listed;
}

// The cohort analysis file whose first column is named Person_ID, that name
// replaced by another of its nine bytes.
void use_cohort_analysis_with_first_column(const fs::path& input, std::string_view name) {
  std::ifstream in(
      fs::path(CORVANE_SOURCE_DIR) / "tests/analytics/data/cohort_analysis_no_person_id.arrow",
      std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only the first "Person_ID" in the raw Arrow bytes is overwritten.
  const std::size_t at = bytes.find("Person_ID");
  ASSERT_NE(at, std::string::npos);
  // The new name must also be nine bytes, so no byte in the file moves and the rest of the Arrow
  // file still reads.
  ASSERT_EQ(name.size(), 9u);
  bytes.replace(at, name.size(), name);
  write(input / "cohort_analysis.arrow", bytes);
}

const Case kCases[] = {
    {"dod header in capitals",
     [](const fs::path& in) {
       // The header is in capitals. The expected warning shows that names are matched by case, so
       // PERSON_ID does not count as person_id.
       write(in / "dod_deaths.csv",
             replace_first_line(in / "dod_deaths.csv", "PERSON_ID,DEATH_DATE"));
     },
     {"dod_deaths.csv: no column person_id (columns: PERSON_ID, DEATH_DATE); the file is not "
      "used"}},
    {"dod without its date column",
     [](const fs::path& in) {
       // The date column is renamed to "died", so person_id is found but death_date is not.
       write(in / "dod_deaths.csv", replace_first_line(in / "dod_deaths.csv", "person_id,died"));
     },
     {"dod_deaths.csv: no column death_date (columns: person_id, died); the file is not used"}},
    {"dod empty",
     [](const fs::path& in) { write(in / "dod_deaths.csv", ""); },
     {"dod_deaths.csv: no column person_id (the file is empty); the file is not used"}},
    {"vnds empty",
     [](const fs::path& in) { write(in / "vnds_person_summary.csv", ""); },
     {"vnds_person_summary.csv: no column person_id (the file is empty); the file is not used"}},
    // A header without rows has nothing to use, and loses nothing.
    {"dod header without rows",
     [](const fs::path& in) { write(in / "dod_deaths.csv", "person_id,death_date\n"); },
     {}},
    {"dod header with a backslash, a line break and a bidirectional override",
     [](const fs::path& in) {
       write(in / "dod_deaths.csv", replace_first_line(in / "dod_deaths.csv",
                                                       "person\\nid,\"\xE2\x80\xAE"
                                                       "etad\nhtaed\""));
     },
     {"dod_deaths.csv: no column person_id (columns: person\\\\nid, \\u{202e}etad\\nhtaed); the "
      "file is not used"}},
    // A name with a comma must not list as two names, nor one with a closing
    // parenthesis end the list and write the rest of the line.
    {"dod header of plain names",
     [](const fs::path& in) { write(in / "dod_deaths.csv", "x,y,z\nP0035,2009-06-05,1\n"); },
     {"dod_deaths.csv: no column person_id (columns: x, y, z); the file is not used"}},
    {"dod header with a comma in a name",
     [](const fs::path& in) { write(in / "dod_deaths.csv", "\"x, y\",z\nP0035,2009-06-05\n"); },
     {"dod_deaths.csv: no column person_id (columns: x\\, y, z); the file is not used"}},
    {"dod header with a closing parenthesis in a name",
     [](const fs::path& in) {
       // The ")" inside the quoted name is written "\)". A reader therefore cannot take it as the
       // end of the column list, with the rest as new text.
       write(in / "dod_deaths.csv",
             "\"a); the file is not used. WARN x (b\",death_date\nP0035,2009-06-05\n");
     },
     {"dod_deaths.csv: no column person_id (columns: a\\); the file is not used. WARN x (b, "
      "death_date); the file is not used"}},
    {"vnds id renamed",
     [](const fs::path& in) {
       // Only the id column is renamed, so the warning lists all five header names as they now
       // stand.
       write(in / "vnds_person_summary.csv",
             replace_first_line(in / "vnds_person_summary.csv",
                                "id,last_emigration,last_event_date,last_event_type,n_migrations"));
     },
     {"vnds_person_summary.csv: no column person_id (columns: id, last_emigration, "
      "last_event_date, last_event_type, n_migrations); the file is not used"}},
    {"vnds dates renamed",
     [](const fs::path& in) {
       // Neither date column is present, and the warning names both as the missing alternatives.
       write(in / "vnds_person_summary.csv",
             replace_first_line(in / "vnds_person_summary.csv",
                                "person_id,emigrated,event_date,event_type,n_migrations"));
     },
     {"vnds_person_summary.csv: no column last_emigration or last_event_date (columns: "
      "person_id, emigrated, event_date, event_type, n_migrations); the file is not used"}},
    {"cohort analysis without person_id",
     [](const fs::path& in) {
       // overwrite_existing replaces the example's own cohort analysis file.
       fs::copy_file(
           fs::path(CORVANE_SOURCE_DIR) / "tests/analytics/data/cohort_analysis_no_person_id.arrow",
           in / "cohort_analysis.arrow", fs::copy_options::overwrite_existing);
     },
     {"cohort_analysis.arrow: no column person_id (columns: Person_ID, id, censor_date); the "
      "file is not used"}},
    {"cohort analysis with 64-bit dates",
     [](const fs::path& in) {
       // Date64 and Timestamp columns are not rejected as a file. Instead, each such column counts
       // as missing in every row.
       fs::copy_file(
           fs::path(CORVANE_SOURCE_DIR) / "tests/analytics/data/cohort_analysis_64bit_dates.arrow",
           in / "cohort_analysis.arrow", fs::copy_options::overwrite_existing);
     },
     {"cohort_analysis.arrow: column censor_date is Date64, not Date32 or Int32 (write Date32); "
      "censor_date counts as missing in all 2 rows",
      "cohort_analysis.arrow: column emigration_date is Timestamp, not Date32 or Int32 (write "
      "Date32); emigration_date counts as missing in all 2 rows"}},
    {"json number",
     [](const fs::path& in) { use_json_dod(in, "5"); },
     {"dod_deaths.json: the file holds a number, not an array of objects; the file is not "
      "used"}},
    {"json null",
     [](const fs::path& in) { use_json_dod(in, "null"); },
     {"dod_deaths.json: the file holds null, not an array of objects; the file is not used"}},
    {"json array of numbers",
     [](const fs::path& in) { use_json_dod(in, "[1,2,3]"); },
     {"dod_deaths.json: 3 of 3 elements are not objects; they are not used"}},
    {"json object",
     [](const fs::path& in) { use_json_dod(in, "{\"a\":1}"); },
     {"dod_deaths.json: the file holds an object, not an array of objects; the file is not "
      "used"}},
    {"json objects without the columns",
     [](const fs::path& in) { use_json_dod(in, "[{\"a\":1},{\"b\":2},7]"); },
     {"dod_deaths.json: 1 of 3 elements are not objects; they are not used",
      "dod_deaths.json: no column person_id (columns: a, b); the file is not used"}},
    {"json member names with commas and parentheses",
     [](const fs::path& in) { use_json_dod(in, "[{\"x, y\":1,\"(z)\":2,\"\\\\,\":3}]"); },
     {"dod_deaths.json: no column person_id (columns: (z\\), \\\\\\,, x\\, y); the file is not "
      "used"}},
    // No columns, and one column named none, read two ways.
    {"json records without members",
     [](const fs::path& in) { use_json_dod(in, "[{},{}]"); },
     {"dod_deaths.json: no column person_id (no columns); the file is not used"}},
    {"json records of one member named none",
     [](const fs::path& in) { use_json_dod(in, "[{\"none\":1}]"); },
     {"dod_deaths.json: no column person_id (columns: none); the file is not used"}},
    {"dod header none",
     [](const fs::path& in) { write(in / "dod_deaths.csv", "none\nP0035\n"); },
     {"dod_deaths.csv: no column person_id (columns: none); the file is not used"}},
    // A list cut after 100 names, and one whose last name ends as a cut list.
    {"dod header of 105 names",
     [](const fs::path& in) { write(in / "dod_deaths.csv", csv_of_columns(105)); },
     {"dod_deaths.csv: no column person_id (columns: " + listed_columns(100) +
      " and 5 more); the file is not used"}},
    {"dod header of 100 names, the last ending as a cut list",
     [](const fs::path& in) {
       write(in / "dod_deaths.csv", csv_of_columns(100, "c100 and 5 more"));
     },
     {"dod_deaths.csv: no column person_id (columns: " + listed_columns(99) +
      ", c100\\u{20}and 5 more); the file is not used"}},
    // A byte that is no UTF-8, as the disclosure report shows one, and U+FFFD.
    {"cohort analysis column name with a byte that is no UTF-8",
     [](const fs::path& in) { use_cohort_analysis_with_first_column(in, "Person\xFFID"); },
     {"cohort_analysis.arrow: no column person_id (columns: Person\\xffID, id, censor_date); "
      "the file is not used"}},
    {"cohort analysis column name with U+FFFD",
     [](const fs::path& in) { use_cohort_analysis_with_first_column(in, "Pers\xEF\xBF\xBDID"); },
     {"cohort_analysis.arrow: no column person_id (columns: Pers\xEF\xBF\xBDID, id, "
      "censor_date); the file is not used"}},
    {"dates that are no dates",
     [](const fs::path& in) {
       // notadate, 2013-02-30 and 05/06/2009 are the three values that are not dates. The empty
       // value of P0300 is counted as missing instead. The padded date of P0302 is not among the
       // three, so it is read as a date.
       write(in / "dod_deaths.csv",
             "person_id,death_date\nP0035,notadate\nP0107,2013-02-30\nP0201,05/06/2009\n"
             "P0300,\nP0301,2012-01-01\nP0302, 2012-01-02 \n");
     },
     {"dod_deaths.csv: 1 of 6 rows have no death_date; they are not used",
      "dod_deaths.csv: 3 of 6 values of death_date are not dates; they count as missing"}},
    {"counts and years that are no numbers",
     [](const fs::path& in) {
       // "20x2" is the one year that fails, and its record is dropped, so contacts and services
       // are counted over the other three records. The empty services value is not counted among
       // the values that are not numbers.
       write(in / "primary_care_usage.csv",
             "person_id,year,contacts,services\nP0001,2013,abc,5\nP0001,2014,1,\n"
             "P0002,20x2,15,31\nP0002,2013,1,1e\n");
     },
     {"primary_care_usage.csv: 1 of 4 values of year are not years; their records are not "
      "used",
      "primary_care_usage.csv: 1 of 3 values of contacts are not numbers; they count as 0",
      "primary_care_usage.csv: 1 of 3 values of services are not numbers; they count as 0"}},
};

TEST(InputWarnings, EachUnusableInputIsNamedOnceWithWhatWasNotUsed) {
  // One folder serves every case. Each case gets its own input copy and its own output folder, so
  // the cases do not touch each other's files.
  const ExampleRunFolder folder;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // &c - kCases is the case's index, so the folders are named in-0, in-1 and so on.
    const fs::path input = folder.add_input(std::string("in-") + std::to_string(&c - kCases));
    c.change(input);
    const ProgramRun run =
        folder.run(input.filename().string(), "out-" + input.filename().string());
    EXPECT_EQ(run.exit_status, 0) << run.err;
    // Each line once; the order follows the order the inputs are read in.
    std::vector<std::string> expected = c.warnings;
    // Cases named "vnds..." replace the censoring CSV, so the example's own vnds warning goes
    // away. Every other case keeps that warning.
    if (!std::string(c.name).starts_with("vnds")) expected.push_back(kExampleVndsWarning);
    expected.insert(expected.end(), kExampleRowWarnings.begin(), kExampleRowWarnings.end());
    // Both lists are sorted, so order does not matter but duplicates do. A warning that appears
    // twice makes the lists differ.
    std::ranges::sort(expected);
    std::vector<std::string> found = warn_lines(run.out);
    std::ranges::sort(found);
    EXPECT_EQ(found, expected) << run.out;
  }
}

// The warnings change no table: a run whose input has only unusable values where
// there were none writes what a run without those values writes.
TEST(InputWarnings, TablesAreThoseOfTheInputWithoutTheUnusableValues) {
  const ExampleRunFolder folder;
  const fs::path unusable = folder.add_input("unusable");
  const fs::path blank = folder.add_input("blank");
  const std::string header = "person_id,death_date\n";
  // Both dates are unusable: one is not a date at all, and the other names a day that does not
  // exist.
  write(unusable / "dod_deaths.csv", header + "P0035,notadate\nP0107,2013-02-30\n");
  // The same persons appear with empty dates, the input the unusable values should be treated as.
  write(blank / "dod_deaths.csv", header + "P0035,\nP0107,\n");
  ASSERT_EQ(folder.run("unusable", "out-unusable").exit_status, 0);
  ASSERT_EQ(folder.run("blank", "out-blank").exit_status, 0);
  // The summary names the folders; every table must be the same.
  auto unusable_files = testing::file_tree(folder.path("out-unusable"));
  auto blank_files = testing::file_tree(folder.path("out-blank"));
  unusable_files.erase("protocol_analysis_summary.md");
  blank_files.erase("protocol_analysis_summary.md");
  // Apart from the summary, the file names and contents must match, so the unusable dates change
  // no table.
  EXPECT_EQ(unusable_files, blank_files);
}

}  // namespace
}  // namespace corvane
