/*
 * Tests apply_disclosure_controls on a real temporary folder tree. The stage scans the CSV tables
 * of the output folder and blocks those with identifier columns. It copies the rest to the
 * safe-export folder with count cells between 0 and the minimum shown as "<5", and writes
 * disclosure_download_check.csv into both folders. The DisclosureStage fixture owns the folders
 * and settings, and run() captures the stage's log lines. Tests change folders_ or disclosure_
 * before calling run(), and the later tests check that failures leave the safe-export folder
 * byte-identical and without a report.
 */
#include "disclosure_control/apply_disclosure_controls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "config/disclosure_settings.h"
#include "config/folder_settings.h"
#include "disclosure_control/export_journal.h"
#include "e2e/program_runner.h"
#include "support/file_bytes.h"
#include "support/lines.h"
#include "support/temp_dir.h"
#include "support/test_logger.h"

namespace corvane {

// gtest calls this overload to print DisclosureCheckRow values when an EXPECT_EQ on rows fails.
// Absent optionals are shown as "-".
void PrintTo(const DisclosureCheckRow& row, std::ostream* out) {
  *out << "{" << row.file << ", " << row.status << ", " << row.blocked_reason.value_or("-") << ", "
       << row.masked_cells << ", " << row.output_file.value_or("-") << "}";
}

namespace {

namespace fs = std::filesystem;

using testing::file_bytes;

// Every entry of a folder, hidden ones and the lock file included, with the
// bytes of each file.
std::map<std::string, std::string> everything_in(const fs::path& folder) {
  // Subfolders map to "<folder>" instead of bytes, so a before/after comparison also catches
  // folders that appear or vanish.
  std::map<std::string, std::string> entries;
  for (const std::string& entry : testing::folder_entries(folder)) {
    entries[entry] = fs::is_regular_file(folder / entry) ? file_bytes(folder / entry) : "<folder>";
  }
  return entries;
}

// Header row of the report. Expected reports are built by appending data rows to it, while an
// empty run writes no header at all.
const std::string kReportHeader = "file,status,blocked_reason,masked_cells,output_file\n";

// An output folder "out" and a safe-export folder "safe" below a fresh folder.
class DisclosureStage : public ::testing::Test {
 protected:
  // Only the output folder is created. The safe-export folder is left absent, so tests can see
  // that the stage creates it, or that it does not when switched off.
  DisclosureStage() {
    // The temporary folder itself is passed as the input folder, and "out" and "safe" lie below
    // it.
    folders_ = FolderSettings::for_input(dir_.path(), dir_.path() / "out", dir_.path() / "safe");
    fs::create_directories(folders_.output_dir);
  }

  // Writes below dir_, so it only matches folders_.output_dir while that still points at dir_/out.
  // Tests that move the output folder write their files directly instead.
  fs::path table(const std::string& name, const std::string& content) const {
    return dir_.write_file("out/" + name, content);
  }
  std::string output(const std::string& name) const {
    return file_bytes(folders_.output_dir / name);
  }
  std::string copy(const std::string& name) const {
    return file_bytes(folders_.safe_export_dir / name);
  }
  bool has_copy(const std::string& name) const {
    return fs::exists(folders_.safe_export_dir / name);
  }

  // Runs the stage, keeping its log lines.
  Result<std::vector<DisclosureCheckRow>> run() {
    // Set before capturing so the stage's log lines reach stdout in the " INFO ..." form the tests
    // compare.
    testing::use_test_logger();
    ::testing::internal::CaptureStdout();
    // Reads folders_ and disclosure_ at call time, so changes made before a run take effect.
    auto rows = apply_disclosure_controls(folders_, disclosure_);
    log_ = testing::lines_of(::testing::internal::GetCapturedStdout());
    return rows;
  }

  testing::TempDir dir_;
  FolderSettings folders_;
  DisclosureSettings disclosure_;  // minimum cell 5
  std::vector<std::string> log_;
};

// Rows come back sorted by file name. Blocked tables list their identifier headers verbatim in
// header order, with the leading blank of " person_id" kept.
TEST_F(DisclosureStage, BlocksIdentifierTablesAndMasksSmallCounts) {
  table("matched_pairs_from_r.csv", "pair_id,case_id,control_id\n1,10,20\n");
  table("counts.csv",
        "group,persons,discount_rate,value,N\n"
        "a,3,0.03,2,4\n"
        "b,12,0.05,3,40\n");
  table("padded.csv", " person_id,cost\n1,3\n");
  table("family.csv", "year,person_id,family_id,persons\n2020,1,2,3\n");

  auto rows = run();
  ASSERT_TRUE(rows) << pipeline_error_debug_fmt(rows.error());
  const std::vector<DisclosureCheckRow> expected = {
      {"counts.csv", "exported_masked", std::nullopt, 2, "counts.csv"},
      {"family.csv", "blocked_individual_level", "person_id,family_id", 0, std::nullopt},
      {"matched_pairs_from_r.csv", "blocked_individual_level", "pair_id,case_id,control_id", 0,
       std::nullopt},
      {"padded.csv", "blocked_individual_level", " person_id", 0, std::nullopt},
  };
  // counts.csv masks 2 cells, persons 3 and N 4. The value 2 stays, since "value" alone is no
  // count header, and 12 and 40 are at or above the minimum.
  EXPECT_EQ(*rows, expected);
  // Rates are no counts: "discount" is not the word "count".
  EXPECT_EQ(copy("counts.csv"),
            "group,persons,discount_rate,value,N\n"
            "a,<5,0.03,2,<5\n"
            "b,12,0.05,3,40\n");
  EXPECT_FALSE(has_copy("matched_pairs_from_r.csv"));
  EXPECT_FALSE(has_copy("padded.csv"));
  EXPECT_FALSE(has_copy("family.csv"));

  // The blocked reason is quoted in the report only where it contains a comma. " person_id" is
  // written as is, and missing fields are left empty.
  const std::string report = kReportHeader +
                             "counts.csv,exported_masked,,2,counts.csv\n"
                             "family.csv,blocked_individual_level,\"person_id,family_id\",0,\n"
                             "matched_pairs_from_r.csv,blocked_individual_level,"
                             "\"pair_id,case_id,control_id\",0,\n"
                             "padded.csv,blocked_individual_level, person_id,0,\n";
  EXPECT_EQ(output("disclosure_download_check.csv"), report);
  EXPECT_EQ(copy("disclosure_download_check.csv"), report);
  EXPECT_EQ(log_, (std::vector<std::string>{" INFO disclosure report written: files=4"}));
}

struct CellCase {
  std::string cell;
  std::string copied;
};

// Masked are numbers strictly between 0 and 5, however written: padded, signed, with decimals or
// exponent. 5, 0, -1, NaN, inf, NA, a quoted "1,000" and an empty cell are copied unchanged.
TEST_F(DisclosureStage, CellsOfCountColumnsAgainstTheMinimum) {
  const std::vector<CellCase> cases = {{"3", "<5"},    {" 3 ", "<5"},
                                       {"3.0", "<5"},  {"4.999", "<5"},
                                       {"+2", "<5"},   {"1e0", "<5"},
                                       {"0.5", "<5"},  {"5", "5"},
                                       {"0", "0"},     {"-1", "-1"},
                                       {"NaN", "NaN"}, {"inf", "inf"},
                                       {"NA", "NA"},   {"\"1,000\"", "\"1,000\""},
                                       {"", ""}};
  std::string content = "label,persons,cost\n";
  std::string expected = content;
  for (const auto& c : cases) {
    content += "x," + c.cell + ",3\n";
    expected += "x," + c.copied + ",3\n";
  }
  table("cells.csv", content);
  auto rows = run();
  ASSERT_TRUE(rows) << pipeline_error_debug_fmt(rows.error());
  EXPECT_EQ(copy("cells.csv"), expected);
  ASSERT_EQ(rows->size(), 1u);
  // Seven cases turn into "<5": 3, " 3 ", 3.0, 4.999, +2, 1e0 and 0.5.
  EXPECT_EQ((*rows)[0].masked_cells, 7u);
}

TEST_F(DisclosureStage, LongFormatValuesOfCountMetrics) {
  // The robustness table and the bundles carry counts as metric/value records.
  table("bundle.csv",
        "table,Metric , VALUE,value,persons\n"
        "t,persons,3,3,2\n"
        "t,scd_n_persons,4,4,10\n"
        "t,n_rows,2,2,10\n"
        "t,N,1,1,10\n"
        "t,n_zero,1,1,10\n"
        "t,mean_cost,3,3,10\n"
        "t,discount_rate,0.03,0.03,10\n"
        "t,matched_cases,12,12,10\n"
        "t,pairs,NA,NA,10\n");
  // Headers match with case and surrounding blanks ignored: "Metric " names the metric and both "
  // VALUE" and "value" hold values.
  auto rows = run();
  ASSERT_TRUE(rows) << pipeline_error_debug_fmt(rows.error());
  // Every "value" column is a value; "persons" masks by its header.
  EXPECT_EQ(copy("bundle.csv"),
            "table,Metric , VALUE,value,persons\n"
            "t,persons,<5,<5,<5\n"
            "t,scd_n_persons,<5,<5,10\n"
            "t,n_rows,<5,<5,10\n"
            "t,N,<5,<5,10\n"
            "t,n_zero,<5,<5,10\n"
            "t,mean_cost,3,3,10\n"
            "t,discount_rate,0.03,0.03,10\n"
            "t,matched_cases,12,12,10\n"
            "t,pairs,NA,NA,10\n");
  // 11 = persons row (two value cells plus persons 2) 3, plus scd_n_persons, n_rows, N and n_zero
  // with 2 each. The other metrics are no counts, and 12 and NA would stay anyway.
  EXPECT_EQ((*rows)[0].masked_cells, 11u);

  // "measure" names the metric as well, and any of two metric columns counts.
  table("bundle.csv", "MEASURE,metric,value\npersons,mean,3\nmean,Patients,2\nmean,mean,1\n");
  // Row 1 masks through MEASURE=persons and row 2 through metric=Patients. Row 3 names no count in
  // either column, so its 1 stays.
  rows = run();
  ASSERT_TRUE(rows);
  EXPECT_EQ(copy("bundle.csv"),
            "MEASURE,metric,value\npersons,mean,<5\nmean,Patients,<5\nmean,mean,1\n");

  // Without a value column the metric column changes nothing.
  table("bundle.csv", "metric,scd_value\npersons,3\n");
  // "scd_value" is not taken as a value column, so the small 3 is copied.
  rows = run();
  ASSERT_TRUE(rows);
  EXPECT_EQ(copy("bundle.csv"), "metric,scd_value\npersons,3\n");
}

TEST_F(DisclosureStage, CountsAndIdentifiersUnderOtherSpellings) {
  // Each header except discount_rate is a count under some spelling (camel case, run together, n
  // prefix), so every cell below the minimum in those columns is masked.
  table("counts.csv",
        "EventCount,ncases,recordcount,nPatients,n_zero,packages,discount_rate\n"
        "1,2,3,4,1,4,0.03\n");
  table("ids_camel.csv", "PersonID,cost\n1,3\n");
  table("ids_dash.csv", "person-id,cost\n1,3\n");
  table("ids_blank.csv", "person id,cost\n1,3\n");
  table("ids_zwsp.csv", "person_id\xE2\x80\x8B,cost\n1,3\n");
  table("ids_pnr.csv", "year,pnr\n2020,1\n");
  table("ids_cpr.csv", "CPR,x\n1,2\n");
  auto rows = run();
  ASSERT_TRUE(rows) << pipeline_error_debug_fmt(rows.error());
  EXPECT_EQ(copy("counts.csv"),
            "EventCount,ncases,recordcount,nPatients,n_zero,packages,discount_rate\n"
            "<5,<5,<5,<5,<5,<5,0.03\n");
  // Identifier headers are recognised across case, dash, blank and extra trailing bytes, and the
  // reason repeats the header byte for byte.
  const std::vector<std::pair<std::string, std::string>> blocked = {
      {"ids_blank.csv", "person id"}, {"ids_camel.csv", "PersonID"},
      {"ids_cpr.csv", "CPR"},         {"ids_dash.csv", "person-id"},
      {"ids_pnr.csv", "pnr"},         {"ids_zwsp.csv", "person_id\xE2\x80\x8B"}};
  // counts.csv sorts before every ids_ name, so the blocked rows start at index 1, in the byte
  // order of this list.
  ASSERT_EQ(rows->size(), blocked.size() + 1);
  for (std::size_t i = 0; i < blocked.size(); ++i) {
    const DisclosureCheckRow expected = {blocked[i].first, "blocked_individual_level",
                                         blocked[i].second, 0, std::nullopt};
    EXPECT_EQ((*rows)[i + 1], expected);
    EXPECT_FALSE(has_copy(blocked[i].first));
  }
}

TEST_F(DisclosureStage, CopiesAreWrittenAnew) {
  // The copy loses the bytes before the header, turns CRLF and lone CR into LF, and ends with a
  // newline. "x,y" stays quoted, 2 becomes "<5" and 7 stays.
  table("crlf.csv",
        "\xEF\xBB\xBF"
        "a,persons\r\n\"x,y\",2\r\nplain,7\r");
  table("cr.csv", "a,b\rone,two\r");
  table("empty.csv", "");
  table("quoted.csv", "\"a\"\"b\",c\n\"\",\"line\nbreak\"\n");
  table("single.csv", "a\n\"\"\n");
  auto rows = run();
  ASSERT_TRUE(rows) << pipeline_error_debug_fmt(rows.error());
  EXPECT_EQ(copy("crlf.csv"), "a,persons\n\"x,y\",<5\nplain,7\n");
  EXPECT_EQ(copy("cr.csv"), "a,b\none,two\n");
  // An empty table is copied as one row holding one empty quoted field.
  EXPECT_EQ(copy("empty.csv"), "\"\"\n");
  // An empty field beside others is written bare, while a field holding a line break stays quoted.
  EXPECT_EQ(copy("quoted.csv"), "\"a\"\"b\",c\n,\"line\nbreak\"\n");
  // A one-column row whose only field is empty keeps its quotes, so the row is not written as a
  // blank line.
  EXPECT_EQ(copy("single.csv"), "a\n\"\"\n");
  const std::vector<DisclosureCheckRow> expected = {
      {"cr.csv", "exported", std::nullopt, 0, "cr.csv"},
      {"crlf.csv", "exported_masked", std::nullopt, 1, "crlf.csv"},
      {"empty.csv", "exported", std::nullopt, 0, "empty.csv"},
      {"quoted.csv", "exported", std::nullopt, 0, "quoted.csv"},
      {"single.csv", "exported", std::nullopt, 0, "single.csv"},
  };
  EXPECT_EQ(*rows, expected);
}

TEST_F(DisclosureStage, ScansOnlyTheOutputFoldersOwnTables) {
  // The safe folder is placed inside the output folder to show it is not scanned.
  folders_.safe_export_dir = folders_.output_dir / "safe_download";
  table("b.csv", "persons\n2\n");
  table("a.txt", "persons\n2\n");
  table("nested/c.csv", "persons\n2\n");
  fs::create_directory(folders_.output_dir / "folder.csv");
  const fs::path secret = dir_.write_file("secret.csv", "persons\n1\n");
  fs::create_symlink(secret, folders_.output_dir / "link.csv");
  auto rows = run();
  ASSERT_TRUE(rows) << pipeline_error_debug_fmt(rows.error());
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].file, "b.csv");
  EXPECT_FALSE(has_copy("link.csv"));

  // A second run: the safe folder below the output folder is never scanned.
  rows = run();
  ASSERT_TRUE(rows);
  // On the second run the first report sits in the output folder as a plain .csv table and is
  // scanned too.
  EXPECT_EQ(rows->size(), 2u);  // b.csv and the first report
}

// Two names that are not UTF-8 are two tables: each gets its own copy under its
// own name, byte for byte, and its own shown name in the report.
TEST_F(DisclosureStage, NamesThatAreNotTextKeepTheirOwnCopies) {
  // Listed bytewise: a\xEF\xBF\xBE (U+FFFE) before a\xFE and a\xFF; shown with
  // their bytes escaped, the last two sort first.
  table("a\xEF\xBF\xBE.csv", "persons\n1\n");
  // Persons 1 and 2 are masked and 30 is not, so each copy shows which table it came from.
  table("a\xFE.csv", "persons\n2\n");
  table("a\xFF.csv", "persons\n30\n");
  auto rows = run();
  ASSERT_TRUE(rows) << pipeline_error_debug_fmt(rows.error());
  // Names that are not valid UTF-8 are shown with lowercase \x escapes in rows and report, while a
  // valid name is shown as its own bytes.
  const std::vector<DisclosureCheckRow> expected = {
      {"a\\xfe.csv", "exported_masked", std::nullopt, 1, "a\\xfe.csv"},
      {"a\\xff.csv", "exported", std::nullopt, 0, "a\\xff.csv"},
      {"a\xEF\xBF\xBE.csv", "exported_masked", std::nullopt, 1, "a\xEF\xBF\xBE.csv"},
  };
  EXPECT_EQ(*rows, expected);
  EXPECT_EQ(copy("a\xFE.csv"), "persons\n<5\n");
  EXPECT_EQ(copy("a\xFF.csv"), "persons\n30\n");
  EXPECT_EQ(copy("a\xEF\xBF\xBE.csv"), "persons\n<5\n");
  // Three copies plus the report: the two invalid names did not collapse into one file.
  EXPECT_EQ(testing::folder_entries(folders_.safe_export_dir).size(), 4u);
  EXPECT_EQ(copy("disclosure_download_check.csv"),
            kReportHeader +
                "a\\xfe.csv,exported_masked,,1,a\\xfe.csv\n"
                "a\\xff.csv,exported,,0,a\\xff.csv\n"
                "a\xEF\xBF\xBE.csv,exported_masked,,1,a\xEF\xBF\xBE.csv\n");
}

TEST_F(DisclosureStage, LinksInTheWayOfWrittenFilesAreReplaced) {
  table("a.csv", "persons\n2\n");
  const fs::path elsewhere = dir_.write_file("elsewhere.csv", "not to be overwritten\n");
  fs::create_directories(folders_.safe_export_dir);
  // Symlinks stand where both copies and both reports will go, all pointing at one file outside.
  fs::create_symlink(elsewhere, folders_.safe_export_dir / "a.csv");
  fs::create_symlink(elsewhere, folders_.safe_export_dir / "disclosure_download_check.csv");
  fs::create_symlink(elsewhere, folders_.output_dir / "disclosure_download_check.csv");
  auto rows = run();
  ASSERT_TRUE(rows) << pipeline_error_debug_fmt(rows.error());
  // The link target is untouched and each written path is a regular file, so the links were
  // replaced, not followed.
  EXPECT_EQ(file_bytes(elsewhere), "not to be overwritten\n");
  for (const fs::path& written : {folders_.safe_export_dir / "a.csv",
                                  folders_.safe_export_dir / "disclosure_download_check.csv",
                                  folders_.output_dir / "disclosure_download_check.csv"}) {
    EXPECT_FALSE(fs::is_symlink(written)) << written;
  }
  EXPECT_EQ(copy("a.csv"), "persons\n<5\n");
  EXPECT_EQ(output("disclosure_download_check.csv"),
            kReportHeader + "a.csv,exported_masked,,1,a.csv\n");
}

TEST_F(DisclosureStage, SecondRunScansTheFirstReportAndKeepsOldCopies) {
  table("a.csv", "persons\n3\n");
  // First run: a.csv is exported with 3 masked.
  ASSERT_TRUE(run());
  // The table turns individual-level: its earlier copy stays, nothing is removed.
  table("a.csv", "person_id,persons\n1,3\n");
  auto rows = run();
  ASSERT_TRUE(rows) << pipeline_error_debug_fmt(rows.error());
  const std::vector<DisclosureCheckRow> expected = {
      {"a.csv", "blocked_individual_level", "person_id", 0, std::nullopt},
      {"disclosure_download_check.csv", "exported", std::nullopt, 0,
       "disclosure_download_check.csv"},
  };
  EXPECT_EQ(*rows, expected);
  // The blocked table's earlier masked copy is still there, since the stage does not remove copies
  // of now-blocked tables.
  EXPECT_EQ(copy("a.csv"), "persons\n<5\n");
  // The first run's report has no identifier headers and no small counts in count columns, so it
  // is exported unmasked.
  const std::string report = kReportHeader +
                             "a.csv,blocked_individual_level,person_id,0,\n"
                             "disclosure_download_check.csv,exported,,0,"
                             "disclosure_download_check.csv\n";
  EXPECT_EQ(output("disclosure_download_check.csv"), report);
  EXPECT_EQ(copy("disclosure_download_check.csv"), report);
}

TEST_F(DisclosureStage, NoTablesGiveEmptyReports) {
  auto rows = run();
  ASSERT_TRUE(rows);
  EXPECT_TRUE(rows->empty());
  // With no tables both reports are empty files, without even the header row, and the safe folder
  // is still created.
  EXPECT_EQ(output("disclosure_download_check.csv"), "");
  EXPECT_TRUE(fs::exists(folders_.safe_export_dir / "disclosure_download_check.csv"));
  EXPECT_EQ(copy("disclosure_download_check.csv"), "");
  EXPECT_EQ(log_, (std::vector<std::string>{" INFO disclosure report written: files=0"}));
}

TEST_F(DisclosureStage, SwitchedOffDoesNothing) {
  // With apply off, neither folder is written to and no safe-export folder is created.
  disclosure_.apply = false;
  table("a.csv", "persons\n3\n");
  auto rows = run();
  ASSERT_TRUE(rows);
  EXPECT_TRUE(rows->empty());
  EXPECT_FALSE(fs::exists(folders_.safe_export_dir));
  EXPECT_FALSE(fs::exists(folders_.output_dir / "disclosure_download_check.csv"));
  EXPECT_EQ(log_, (std::vector<std::string>{" INFO disclosure stage skipped"}));
}

TEST_F(DisclosureStage, ThousandsSeparatorsInTheLogLine) {
  // Names t10000 to t11203 all have five digits, so their byte order is numeric order. 1204 is
  // logged with a thousands separator as "1,204".
  for (int i = 0; i < 1204; ++i) table("t" + std::to_string(10000 + i) + ".csv", "a\n1\n");
  auto rows = run();
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->size(), 1204u);
  EXPECT_EQ(log_, (std::vector<std::string>{" INFO disclosure report written: files=1,204"}));
}

struct FailureCase {
  std::string name;
  std::string content;
  PipelineError::Kind kind;
};

// A bad table stops the stage and the safe-export folder is left exactly as it
// was: no copy of a table before or after it, no report, no temporary file.
TEST_F(DisclosureStage, BadTablesLeaveTheSafeFolderAsItWas) {
  const std::vector<FailureCase> cases = {
      {"ragged.csv", "a,b\n1,2\n3\n", PipelineError::Kind::Csv},
      {"ragged_blocked.csv", "person_id,b\n1,2\n3,4,5\n", PipelineError::Kind::Csv},
      {"utf8.csv", "a,b\n1,\xFF\n", PipelineError::Kind::Csv},
      {"utf8_header.csv", "a\xC3,b\n1,2\n", PipelineError::Kind::Csv},
      // Late in a table larger than the reading blocks, after much was copied.
      {"ragged_late.csv", "a,persons\n" + std::string(100000, 'x') + ",3\n1\n",
       PipelineError::Kind::Csv},
      // A quote left open used to make the rest of the table one text cell: not
      // a number, so copied unmasked, with the small counts 2 and 1 inside it.
      {"open_quote.csv", "group,n_persons\nx,\"3\nb,2\nc,1\n", PipelineError::Kind::Csv},
      {"open_quote_header.csv", "group,\"n_persons\nx,3\n", PipelineError::Kind::Csv},
      {"open_quote_late.csv", "a,persons\n" + std::string(100000, 'x') + ",3\n\"y,1\n",
       PipelineError::Kind::Csv},
  };
  // a_first.csv sorts before each bad table and z_last.csv after it, so the check covers copies
  // that would come both before and after the failure.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder per case keeps one case's leftovers from affecting the next.
    const testing::TempDir dir;
    folders_.output_dir = dir.path() / "out";
    folders_.safe_export_dir = dir.path() / "safe";
    dir.write_file("out/a_first.csv", "persons\n2\n");
    dir.write_file("out/" + c.name, c.content);
    dir.write_file("out/z_last.csv", "persons\n2\n");
    // An earlier run's export: copies of the same tables, its report, another file.
    dir.write_file("safe/a_first.csv", "persons\n<5\nfrom the earlier run\n");
    dir.write_file("safe/z_last.csv", "earlier copy\n");
    dir.write_file("safe/disclosure_download_check.csv", "earlier report\n");
    dir.write_file("safe/unrelated.txt", "kept\n");
    // Names and bytes of the earlier export, compared after the failed run.
    const auto before = everything_in(folders_.safe_export_dir);
    auto rows = run();
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error().kind(), c.kind);
    EXPECT_EQ(everything_in(folders_.safe_export_dir), before);
    // The output folder's report is not written either, and no log line appears.
    EXPECT_FALSE(fs::exists(dir.path() / "out/disclosure_download_check.csv"));
    EXPECT_TRUE(log_.empty());
  }
}

TEST_F(DisclosureStage, LeavesNothingButCopiesAndTheReport) {
  table("a.csv", "persons\n2\n");
  table("b.csv", "person_id\n2\n");
  ASSERT_TRUE(run());
  // Only the copy of the unblocked a.csv and the report remain: no staging folder, journal or lock
  // file.
  EXPECT_EQ(testing::folder_entries(folders_.safe_export_dir),
            (std::vector<std::string>{"a.csv", "disclosure_download_check.csv"}));
  // The folder's lock is gone with the stage: the next run takes it again.
  ASSERT_TRUE(run());
}

TEST_F(DisclosureStage, UnreadableTableIsACsvError) {
  // Permission bits do not stop root from reading, so the read failure could not be provoked.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  const fs::path locked = table("locked.csv", "a\n1\n");
  fs::permissions(locked, fs::perms::none);
  auto rows = run();
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error().kind(), PipelineError::Kind::Csv);
}

// A regular file stands where a parent of the safe folder should be, so creating it fails with an
// Io error before any report is written.
TEST_F(DisclosureStage, SafeFolderThatCannotBeCreated) {
  table("a.csv", "persons\n2\n");
  dir_.write_file("blocker", "a file where a folder should be");
  folders_.safe_export_dir = dir_.path() / "blocker" / "safe";
  auto rows = run();
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error().kind(), PipelineError::Kind::Io);
  EXPECT_FALSE(fs::exists(folders_.output_dir / "disclosure_download_check.csv"));
}

TEST_F(DisclosureStage, ReportThatCannotBeWritten) {
  table("a.csv", "persons\n2\n");
  // A folder in the report's place: the output folder's report fails first and the
  // safe-export folder's is then not attempted.
  fs::create_directories(folders_.output_dir / "disclosure_download_check.csv");
  auto rows = run();
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error().kind(), PipelineError::Kind::Csv);
  EXPECT_FALSE(fs::exists(folders_.safe_export_dir / "disclosure_download_check.csv"));
  EXPECT_TRUE(log_.empty());

  // The safe-export folder's report fails: the copy made before does not appear
  // without its report, nor the output folder's report, which describes it.
  fs::remove(folders_.output_dir / "disclosure_download_check.csv");
  fs::create_directories(folders_.safe_export_dir / "disclosure_download_check.csv");
  rows = run();
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error().kind(), PipelineError::Kind::Csv);
  EXPECT_FALSE(fs::exists(folders_.output_dir / "disclosure_download_check.csv"));
  // The a.csv copy was held back with the failed report, and the folder keeps only the folder put
  // in the report's place.
  EXPECT_FALSE(has_copy("a.csv"));
  EXPECT_EQ(testing::folder_entries(folders_.safe_export_dir),
            std::vector<std::string>{"disclosure_download_check.csv"});
  EXPECT_TRUE(log_.empty());
}

// A folder stands where a.csv's copy goes. The run fails with a Csv error, b.csv's copy is not
// made, and no report is written.
TEST_F(DisclosureStage, CopyThatCannotBeCreated) {
  table("a.csv", "persons\n2\n");
  table("b.csv", "persons\n2\n");
  fs::create_directories(folders_.safe_export_dir / "a.csv");
  auto rows = run();
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error().kind(), PipelineError::Kind::Csv);
  EXPECT_FALSE(has_copy("b.csv"));
  // Only the blocking folder remains: the stage made nothing else in the safe folder.
  EXPECT_EQ(testing::folder_entries(folders_.safe_export_dir), std::vector<std::string>{"a.csv"});
  EXPECT_FALSE(fs::exists(folders_.output_dir / "disclosure_download_check.csv"));
}

TEST_F(DisclosureStage, OutputFolderThatCannotBeListed) {
  // The output folder does not exist, so listing it fails with an Io error.
  folders_.output_dir = dir_.path() / "missing";
  auto rows = run();
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error().kind(), PipelineError::Kind::Io);
}

TEST_F(DisclosureStage, SafeFolderOnTheOutputFoldersPathWritesNothing) {
  table("a.csv", "persons\n2\n");
  fs::create_directories(folders_.output_dir / "inner");
  // The safe folder is the output folder itself, the same with a trailing slash, its parent, and
  // the same reached through "..". Each is refused as InvalidArgument.
  for (const fs::path& safe : {folders_.output_dir, fs::path(folders_.output_dir.string() + "/"),
                               dir_.path(), folders_.output_dir / "inner" / ".."}) {
    SCOPED_TRACE(safe.string());
    folders_.safe_export_dir = safe;
    auto rows = run();
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error().kind(), PipelineError::Kind::InvalidArgument);
    // The table is untouched and no copy lands in the parent folder.
    EXPECT_EQ(output("a.csv"), "persons\n2\n");
    EXPECT_FALSE(fs::exists(folders_.output_dir / "disclosure_download_check.csv"));
    EXPECT_FALSE(fs::exists(dir_.path() / "a.csv"));
  }
  // An output folder not yet created below the safe folder is refused as well.
  folders_.safe_export_dir = dir_.path() / "new";
  folders_.output_dir = dir_.path() / "new" / "out";
  auto rows = run();
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error().kind(), PipelineError::Kind::InvalidArgument);
  // Refused before anything is created: "new" does not exist afterwards.
  EXPECT_FALSE(fs::exists(dir_.path() / "new"));
}

// A safe-export folder that the stage locks itself was not looked at before
// the first stage: what a killed run left in it is put back before the new
// export is made, with a line that says so.
TEST_F(DisclosureStage, AKilledRunsExportIsPutBackWhenTheStageLocksTheFolder) {
  // 30 is at or above the minimum, so the first run's copy is the table as written.
  table("a.csv", "persons\n30\n");
  ASSERT_TRUE(run());
  const fs::path safe = folders_.safe_export_dir;
  const fs::path staging = safe / std::string(kExportStagingName);
  // Builds by hand what a killed run leaves: a staging folder with "new" and "old" parts, and a
  // journal.
  for (const fs::path& folder : {staging, staging / "new", staging / "old"}) {
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_all);
  }
  // old/a.csv is a hard link to the finished first run's copy, the export the folder held before.
  fs::create_hard_link(safe / "a.csv", staging / "old/a.csv");
  dir_.write_file("safe/" + std::string(kExportStagingName) + "/new/a.csv", "killed\n");
  struct stat info {};
  ASSERT_EQ(::lstat((staging / "new/a.csv").c_str(), &info), 0);
  const fs::path journal = safe / std::string(kExportJournalName);
  // The journal ties a.csv to the inode of the killed run's new file. The rename below keeps that
  // inode, so the entry matches the file now at safe/a.csv.
  testing::write_bytes(journal, journal_text({{"a.csv", info.st_ino}}));
  fs::permissions(journal, fs::perms::owner_read | fs::perms::owner_write);
  fs::rename(staging / "new/a.csv", safe / "a.csv");

  table("a.csv", "persons\n40\n");
  auto rows = run();
  ASSERT_TRUE(rows) << pipeline_error_debug_fmt(rows.error());
  // 40 is above the minimum, so the copy shows the new export was made after the undo.
  EXPECT_EQ(copy("a.csv"), "persons\n40\n");
  EXPECT_THAT(log_, ::testing::Contains(::testing::HasSubstr(
                        "safe: an unfinished export was undone; the folder holds the export it "
                        "held before")));
  // After the undo and the new export, neither journal nor staging folder is left.
  EXPECT_FALSE(fs::exists(journal));
  EXPECT_FALSE(fs::exists(staging));
}

}  // namespace
}  // namespace corvane
