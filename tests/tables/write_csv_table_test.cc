/*
 * Tests write_csv_table, which writes a range of rows to "{name}.csv" in an open folder, with a
 * column for each entry of the row type's `columns` tuple. The fixture makes a fresh temporary
 * folder, holds it open as a run holds its output folder, and reads files back by table name. The
 * small row types exercise value kinds, quoting, empty records and zero columns. The rows go first
 * to a temporary file, so a failed write keeps any earlier table whole. Whether a failure is
 * reported as Csv or Io depends on where it happens.
 */
#include "tables/write_csv_table.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/held_folder.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Optional doubles give empty cells when absent.
struct CostRow {
  std::string cohort_type;
  std::int32_t year = 0;
  std::string group;
  std::uint64_t persons = 0;
  double total_cost = 0;
  std::optional<double> ci_low;
  std::optional<double> ci_high;

  static constexpr auto columns =
      std::make_tuple(column("cohort_type", &CostRow::cohort_type), column("year", &CostRow::year),
                      column("group", &CostRow::group), column("persons", &CostRow::persons),
                      column("total_cost", &CostRow::total_cost),
                      column("ci_low", &CostRow::ci_low), column("ci_high", &CostRow::ci_high));
};

// Covers every value kind once: optional text and integer, signed and unsigned integers, and bool.
struct KindsRow {
  std::optional<std::string> label;
  std::optional<std::int32_t> year;
  std::int64_t delta = 0;
  std::uint64_t count = 0;
  std::optional<std::uint64_t> cells;
  bool flag = false;

  static constexpr auto columns =
      std::make_tuple(column("label", &KindsRow::label), column("year", &KindsRow::year),
                      column("delta", &KindsRow::delta), column("count", &KindsRow::count),
                      column("cells", &KindsRow::cells), column("flag", &KindsRow::flag));
};

// The trailing number column shows where a quoted field ends within the record.
struct TextRow {
  std::string text;
  std::int32_t n = 0;

  static constexpr auto columns =
      std::make_tuple(column("text", &TextRow::text), column("n", &TextRow::n));
};

struct ValueRow {
  double value = 0;

  static constexpr auto columns = std::make_tuple(column("value", &ValueRow::value));
};

struct LabelRow {
  std::string label;

  static constexpr auto columns = std::make_tuple(column("label", &LabelRow::label));
};

// Header names that themselves need quoting.
struct OddHeaderRow {
  std::string a;
  std::string b;

  static constexpr auto columns =
      std::make_tuple(column("a,1", &OddHeaderRow::a), column("say \"b\"", &OddHeaderRow::b));
};

// No columns: the header and every record have no bytes.
struct NoColumnRow {
  static constexpr auto columns = std::make_tuple();
};

class WriteCsvTable : public ::testing::Test {
 protected:
  // An ASSERT failure here ends the test before it runs.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "corvane_tables_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    held_.emplace(dir_);
  }
  void TearDown() override {
    // The held descriptor is closed before the folder is removed.
    held_.reset();
    fs::remove_all(dir_);
  }

  const OpenFolder& folder() const { return held_->folder(); }

  std::string read(std::string_view name) const {
    std::ifstream in(dir_ / fmt::format("{}.csv", name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  template <typename Rows>
  std::string written(const Rows& rows) {
    const auto status = write_csv_table(folder(), "table", rows);
    EXPECT_TRUE(status.has_value()) << pipeline_error_display_fmt(status.error());
    return read("table");
  }

  fs::path dir_;
  std::optional<testing::HeldFolder> held_;
};

TEST_F(WriteCsvTable, HeaderWithFirstRowAndLineFeedAfterEveryRecord) {
  const std::vector<CostRow> rows = {
      {"full", 2019, "scd", 250, 1234.5, 0.25, 1e-6},
      {"matched", -1, "non_scd", 0, 22000, std::nullopt, std::nullopt},
  };
  // Any range is accepted; this span writes only the header and the first row.
  EXPECT_EQ(written(std::span(rows).first(1)),
            "cohort_type,year,group,persons,total_cost,ci_low,ci_high\n"
            "full,2019,scd,250,1234.5,0.25,1e-6\n");
  // -1 stays signed, 22000 prints as "22000.0", absent values give empty cells, and every record,
  // the last one included, ends with "\n".
  EXPECT_EQ(written(rows),
            "cohort_type,year,group,persons,total_cost,ci_low,ci_high\n"
            "full,2019,scd,250,1234.5,0.25,1e-6\n"
            "matched,-1,non_scd,0,22000.0,,\n");
}

TEST_F(WriteCsvTable, ValueKinds) {
  const std::vector<KindsRow> rows = {
      {std::nullopt, std::nullopt, 0, 0, std::nullopt, false},
      {"", 2014, -1, 1234567, 0, true},
      {"x", -2147483647 - 1, std::numeric_limits<std::int64_t>::min(),
       std::numeric_limits<std::uint64_t>::max(), 18446744073709551615ULL, false},
  };
  // An absent label and an empty label both give an empty cell; the extremes of int32, int64 and
  // uint64 print exactly, and bool prints as true or false.
  EXPECT_EQ(written(rows),
            "label,year,delta,count,cells,flag\n"
            ",,0,0,,false\n"
            ",2014,-1,1234567,0,true\n"
            "x,-2147483648,-9223372036854775808,18446744073709551615,18446744073709551615,"
            "false\n");
}

TEST_F(WriteCsvTable, FloatTexts) {
  const std::vector<ValueRow> rows = {
      {1},
      {22000},
      {0.5},
      {-12.5},
      {0.1 + 0.2},
      {1.0 / 3.0},
      {1e15},
      {1e16},
      {1.5e16},
      {0.0001},
      {0.000012345},
      {1e-6},
      {2.5e-7},
      {std::numeric_limits<double>::denorm_min()},
      {std::numeric_limits<double>::max()},
      {std::nan("")},
      {std::numeric_limits<double>::infinity()},
      {-std::numeric_limits<double>::infinity()},
      {-0.0},
      {9999999999999998.0},
  };
  // Same texts as table_float_text gives, so cells use that formatting unchanged.
  EXPECT_EQ(written(rows),
            "value\n1.0\n22000.0\n0.5\n-12.5\n0.30000000000000004\n0.3333333333333333\n"
            "1000000000000000.0\n1e16\n1.5e16\n0.0001\n0.000012345\n1e-6\n2.5e-7\n5e-324\n"
            "1.7976931348623157e308\nNaN\ninf\n-inf\n-0.0\n9999999999999998.0\n");
}

// Quoting is used only for a comma, a quote, LF or CR; spaces, tabs, semicolons, apostrophes and
// non-ASCII text are written as they are.
TEST_F(WriteCsvTable, QuotesOnlyWhenNeeded) {
  const struct {
    std::string text;
    std::string field;
  } cases[] = {
      {"person_id,pair_id", "\"person_id,pair_id\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"carriage\rreturn", "\"carriage\rreturn\""},
      {"crlf\r\n", "\"crlf\r\n\""},
      {"  padded  ", "  padded  "},
      {"\ttab", "\ttab"},
      {"semi;colon 'single'", "semi;colon 'single'"},
      {"Ærø", "Ærø"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(written(std::vector<TextRow>{{c.text, 7}}), "text,n\n" + c.field + ",7\n") << c.text;
  }
  // Header names follow the same quoting rule.
  EXPECT_EQ(written(std::vector<OddHeaderRow>{{"1", "2"}}), "\"a,1\",\"say \"\"b\"\"\"\n1,2\n");
}

TEST_F(WriteCsvTable, RecordWithoutBytesIsTwoQuotes) {
  // A single empty field is written as "" so the record is not a blank line; with no columns, the
  // header and two rows give three such lines.
  EXPECT_EQ(written(std::vector<LabelRow>{{""}, {"x"}, {""}}), "label\n\"\"\nx\n\"\"\n");
  EXPECT_EQ(written(std::vector<NoColumnRow>(2)), "\"\"\n\"\"\n\"\"\n");
  // Two empty fields make a comma, which is a byte of its own.
  EXPECT_EQ(written(std::vector<OddHeaderRow>{{"", ""}}), "\"a,1\",\"say \"\"b\"\"\"\n,\n");
}

// No rows gives zero bytes without a header, yet the file exists and its longer old content is
// gone.
TEST_F(WriteCsvTable, TableWithoutRowsIsEmptyFileReplacingAnOldOne) {
  { std::ofstream(dir_ / "table.csv") << "old content that is longer than the new one\n"; }
  EXPECT_EQ(written(std::vector<CostRow>{}), "");
  EXPECT_TRUE(fs::exists(dir_ / "table.csv"));

  { std::ofstream(dir_ / "table.csv") << std::string(20000, 'x'); }
  // A 20000-byte old file is replaced whole by the short new table.
  EXPECT_EQ(written(std::vector<LabelRow>{{"new"}}), "label\nnew\n");
}

TEST_F(WriteCsvTable, FileNameIsTableNameWithCsvExtension) {
  ASSERT_TRUE(write_csv_table(folder(), "descriptive_annual_by_scd", std::vector<LabelRow>{{"a"}}));
  EXPECT_EQ(read("descriptive_annual_by_scd"), "label\na\n");
  // Only the table is left in the folder, with no temporary file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// Row i=3, for example, is `row "3",xxx` and is written as `"row ""3"",xxx",3`. The final
// 12000-byte field, with its 3000 quotes doubled, must come out unbroken.
TEST_F(WriteCsvTable, LongTablesCrossTheBufferIntact) {
  // Records of varying length, quoted fields and one field longer than the buffer.
  std::vector<TextRow> rows;
  std::string expected = "text,n\n";
  for (int i = 0; i < 5000; ++i) {
    rows.push_back({fmt::format("row \"{}\",{}", i, std::string(i % 17, 'x')), i});
    expected += fmt::format("\"row \"\"{}\"\",{}\",{}\n", i, std::string(i % 17, 'x'), i);
  }
  std::string huge;
  for (int i = 0; i < 3000; ++i) huge += "ab\"c";
  rows.push_back({huge, -5});
  std::string quoted;
  for (int i = 0; i < 3000; ++i) quoted += "ab\"\"c";
  expected += "\"" + quoted + "\",-5\n";
  EXPECT_EQ(written(rows), expected);
}

// The folder is removed while it is held open: nothing can be made in it, and
// nothing is made where its path was.
TEST_F(WriteCsvTable, RemovedFolderIsCsvErrorAndCreatesNothing) {
  // The folder is held before it is removed, so the writer gets a descriptor to a folder that no
  // longer exists.
  fs::create_directory(dir_ / "gone");
  const testing::HeldFolder gone(dir_ / "gone");
  fs::remove(dir_ / "gone");
  const auto status = write_csv_table(gone.folder(), "table", std::vector<LabelRow>{{"a"}});
  ASSERT_FALSE(status);
  ASSERT_EQ(status.error().kind(), PipelineError::Kind::Csv);
  // The Csv error wraps an io failure, ENOENT, on the path of the target file.
  EXPECT_EQ(status.error().as_csv()->kind, CsvErrorKind::Io);
  EXPECT_EQ(status.error().as_csv()->io.os_code, ENOENT);
  EXPECT_EQ(status.error().as_csv()->io.path, dir_ / "gone" / "table.csv");
  EXPECT_TRUE(pipeline_error_display_fmt(status.error()).starts_with("csv error: "));
  EXPECT_FALSE(fs::exists(dir_ / "gone"));

  // An empty table fails the same way: the file is opened before any row.
  const auto empty = write_csv_table(gone.folder(), "table", std::vector<LabelRow>{});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().kind(), PipelineError::Kind::Csv);
}

// A directory at the table's path is an EISDIR io failure inside a Csv error.
TEST_F(WriteCsvTable, FolderInTheWayIsCsvError) {
  fs::create_directory(dir_ / "table.csv");
  const auto status = write_csv_table(folder(), "table", std::vector<LabelRow>{{"a"}});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().kind(), PipelineError::Kind::Csv);
  EXPECT_EQ(status.error().as_csv()->io.os_code, EISDIR);
}

// Holds the largest file this process may write to `bytes` (writes beyond it
// fail with EFBIG) until the end of the scope.
class FileSizeLimit {
 public:
  // SIGXFSZ is ignored so that writing past the limit fails with EFBIG instead of ending the
  // process; only the soft limit is changed.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    previous_signal_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit and the signal handling are put back in the order opposite to setting them.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, previous_signal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  sighandler_t previous_signal_;
};

// With a limit of zero, a small table is held in the buffer until the final write, which fails as
// Io. A large table fills the buffer, and that write fails mid-table as Csv. In both cases the old
// table stays and the temporary file is removed.
TEST_F(WriteCsvTable, WriteFailuresWhileWritingAreCsvAndAtTheEndAreIo) {
  { std::ofstream(dir_ / "table.csv") << "old\n"; }
  // The rows go to the temporary file first; no byte of it may be written.
  const FileSizeLimit nothing(0);

  // Less than a buffer: only the final write fails.
  const auto small = write_csv_table(folder(), "table", std::vector<LabelRow>{{"a"}});
  ASSERT_FALSE(small);
  ASSERT_EQ(small.error().kind(), PipelineError::Kind::Io);
  EXPECT_EQ(small.error().as_io()->os_code, EFBIG);
  EXPECT_TRUE(pipeline_error_display_fmt(small.error()).starts_with("io error: "));

  // The old table stays whole, and the temporary is gone.
  EXPECT_EQ(read("table"), "old\n");
  // Only table.csv is left: the failed temporary file is not left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  // More than a buffer: the write of the full buffer fails while rows remain.
  const std::vector<LabelRow> many(5000, LabelRow{"some label text"});
  const auto large = write_csv_table(folder(), "table", many);
  ASSERT_FALSE(large);
  ASSERT_EQ(large.error().kind(), PipelineError::Kind::Csv);
  EXPECT_EQ(large.error().as_csv()->io.os_code, EFBIG);
  EXPECT_EQ(read("table"), "old\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(WriteCsvTable, AnyRangeOfRows) {
  const std::vector<LabelRow> rows = {{"a"}, {"b"}, {"c"}};
  // A reversed view is written in its own order, showing that any range of rows works.
  const auto reversed = rows | std::views::reverse;
  EXPECT_EQ(written(reversed), "label\nc\nb\na\n");
}

}  // namespace
}  // namespace corvane
