/*
 * Tests read_table_csv_or_json and read_text_table, which load a table from a CSV path or else a
 * JSON path into TextRow values keyed by column or member name. The fixture makes a fresh folder
 * for each test, named after the process id and the test, and removes it afterwards. read_csv and
 * read_json write the given text to t.csv or t.json and pass the other path as nullopt. Cases
 * cover keys kept as written, later duplicates winning, the CSV-then-JSON-then-nothing choice,
 * JSON values as cell text, error positions and messages, nesting and NUL bytes, FIFOs, dangling
 * links and the shape record.
 */
#include "data_sources/table_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;

// A row as an ordered map, for comparisons.
std::map<std::string, std::string> cells(const TextRow& row) {
  // emplace keeps a key's first cell, so this map shows a whole row only because a row holds each
  // key once, as the duplicate-column tests show.
  std::map<std::string, std::string> out;
  for (std::size_t i = 0; i < row.size(); ++i) out.emplace(row.key(i), row.value(i));
  return out;
}

std::vector<std::map<std::string, std::string>> all_cells(const std::vector<TextRow>& rows) {
  std::vector<std::map<std::string, std::string>> out;
  for (const TextRow& row : rows) out.push_back(cells(row));
  return out;
}

class TableReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep folders of parallel runs and of different tests apart;
    // TearDown removes the folder with everything a test wrote.
    dir_ = fs::temp_directory_path() /
           ("table_reader_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write(const std::string& name, const std::string& content) {
    const fs::path path = dir_ / name;
    // Binary mode writes the bytes unchanged, so "\r\n", NUL and invalid UTF-8 reach the reader as
    // given; the temporary stream is flushed and closed at the end of the statement, before the
    // path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  Result<std::vector<TextRow>> read_csv(const std::string& content) {
    return read_table_csv_or_json(write("t.csv", content), std::nullopt);
  }
  Result<std::vector<TextRow>> read_json(const std::string& content) {
    return read_table_csv_or_json(std::nullopt, write("t.json", content));
  }

  fs::path dir_;
};

TEST_F(TableReaderTest, CsvRowsKeyedByTheHeaderAsWritten) {
  // The header holds "person_id" and "person_id " as two keys, lines end in "\r\n" and in "\n", a
  // quoted field keeps its comma and a doubled quote becomes one quote.
  auto rows =
      read_csv("person_id,death_date,person_id ,x\r\np1,2020-01-02, a ,\n\"p,2\",,b,\"q\"\"\"\n");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ(
      cells((*rows)[0]),
      (std::map<std::string, std::string>{
          {"person_id", "p1"}, {"death_date", "2020-01-02"}, {"person_id ", " a "}, {"x", ""}}));
  EXPECT_EQ((*rows)[1].find("person_id"), "p,2");
  EXPECT_EQ((*rows)[1].find("x"), "q\"");
  EXPECT_EQ((*rows)[1].find("death_date"), "");
  // Lookups match the key exactly, with no case folding, and an absent key gives no value, which
  // differs from the empty cell of death_date.
  EXPECT_FALSE((*rows)[1].find("PERSON_ID"));
  EXPECT_FALSE((*rows)[1].find("missing"));
}

TEST_F(TableReaderTest, CsvLaterDuplicateColumnWins) {
  // With "v" twice in the header, the row keeps the later column's cell and has two keys, not
  // three.
  auto rows = read_csv("id,v,v\n1,first,second\n");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(cells((*rows)[0]), (std::map<std::string, std::string>{{"id", "1"}, {"v", "second"}}));
}

TEST_F(TableReaderTest, CsvWithoutRecords) {
  // An empty file, blank lines only and a header with no records all read successfully as zero
  // rows.
  for (const std::string text : {"", "\n\n", "person_id,death_date\n"}) {
    auto rows = read_csv(text);
    ASSERT_TRUE(rows) << text;
    EXPECT_TRUE(rows->empty()) << text;
  }
}

TEST_F(TableReaderTest, CsvErrorsFailTheWholeRead) {
  auto short_record = read_csv("a,b\n1,2\n3\n");
  ASSERT_FALSE(short_record);
  EXPECT_EQ(pipeline_error_display_fmt(short_record.error()),
            "csv error: " + (dir_ / "t.csv").string() +
                ": CSV error: record 2 (line: 3, byte: 8): found record with 1 fields, but the "
                "previous record has 2 fields");

  // The bad byte is in field 1 of record 1, and byte 4 is where that record starts, just after the
  // header.
  auto bad_text = read_csv("a,b\n1,\xFF\n");
  ASSERT_FALSE(bad_text);
  EXPECT_EQ(pipeline_error_display_fmt(bad_text.error()),
            "csv error: " + (dir_ / "t.csv").string() +
                ": CSV parse error: record 1 (line 2, field: 1, byte: 4): invalid utf-8 sequence "
                "of 1 bytes from index 0");

  // A quote left open used to take the rest of the file as one field.
  auto open_quote =
      read_csv("person_id,death_date\np1,2020-01-02\n\"p2,2020-01-03\np3,2020-01-04\n");
  ASSERT_FALSE(open_quote);
  EXPECT_EQ(pipeline_error_display_fmt(open_quote.error()),
            "csv error: " + (dir_ / "t.csv").string() +
                ": CSV parse error: record 2 (line 3, field: 0, byte: 35): a quoted field is still "
                "open at the end of the file");

  // A folder in the CSV's place fails as a CSV I/O error carrying EISDIR and the folder's path,
  // and the valid JSON beside it is not read.
  fs::create_directory(dir_ / "folder.csv");
  auto folder = read_table_csv_or_json(dir_ / "folder.csv", write("t.json", "[{\"a\":1}]"));
  ASSERT_FALSE(folder);
  ASSERT_EQ(folder.error().kind(), PipelineError::Kind::Csv);
  EXPECT_EQ(folder.error().as_csv()->kind, CsvErrorKind::Io);
  EXPECT_EQ(folder.error().as_csv()->io.os_code, EISDIR);
  EXPECT_EQ(folder.error().as_csv()->path, dir_ / "folder.csv");
}

TEST_F(TableReaderTest, ChoosesCsvThenJsonThenNothing) {
  const fs::path json = write("t.json", "[{\"person_id\":\"from json\"}]");
  const fs::path bad_csv = write("bad.csv", "a,b\n1\n");
  const fs::path absent = dir_ / "absent.csv";

  // A CSV that exists is chosen even when malformed, so its error stands and the JSON is not read.
  auto malformed_csv_wins = read_table_csv_or_json(bad_csv, json);
  ASSERT_FALSE(malformed_csv_wins);
  EXPECT_EQ(malformed_csv_wins.error().kind(), PipelineError::Kind::Csv);

  auto json_when_no_csv = read_table_csv_or_json(absent, json);
  ASSERT_TRUE(json_when_no_csv);
  ASSERT_EQ(json_when_no_csv->size(), 1u);
  EXPECT_EQ((*json_when_no_csv)[0].find("person_id"), "from json");

  // No paths, or only paths that do not exist, give an empty table and no error.
  for (const auto& [csv, json_path] :
       std::vector<std::pair<std::optional<fs::path>, std::optional<fs::path>>>{
           {std::nullopt, std::nullopt}, {absent, std::nullopt}, {absent, dir_ / "absent.json"}}) {
    auto none = read_table_csv_or_json(csv, json_path);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
  }
}

TEST_F(TableReaderTest, JsonValuesBecomeTexts) {
  // Only the object element gives a row; the number, string, nested array and null at the top
  // level give none. Null becomes an empty cell, strings lose their quotes, big keeps all its
  // digits, and arrays and objects are written back as compact JSON text with object keys in name
  // order and the later duplicate "b" kept.
  auto rows = read_json(R"([1, {"n": null, "i": 12, "t": true, "f": false, "a": [1, 2],
      "s": "line\nbreak \u00e6", "neg": -7, "big": 18446744073709551615, "x": 1.5,
      "o": {"z": [true, null], "b": "x", "b": "y"}}, "text", [{"inner": 1}], null])");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(cells((*rows)[0]),
            (std::map<std::string, std::string>{{"n", ""},
                                                {"i", "12"},
                                                {"t", "true"},
                                                {"f", "false"},
                                                {"a", "[1,2]"},
                                                {"s", "line\nbreak \xC3\xA6"},
                                                {"neg", "-7"},
                                                {"big", "18446744073709551615"},
                                                {"x", "1.5"},
                                                {"o", R"({"b":"y","z":[true,null]})"}}));
}

TEST_F(TableReaderTest, JsonLaterDuplicateMemberWinsAndRowsKeepTheirOrder) {
  // The empty object still yields a row, an empty one, so rows stay in step with the array's
  // objects.
  auto rows = read_json(R"([{"id": "a", "d": "1", "d": "2"}, {}, {"d": "3", "id": "b"}])");
  ASSERT_TRUE(rows);
  EXPECT_EQ(all_cells(*rows), (std::vector<std::map<std::string, std::string>>{
                                  {{"id", "a"}, {"d", "2"}}, {}, {{"id", "b"}, {"d", "3"}}}));
  EXPECT_TRUE((*rows)[1].empty());
}

TEST_F(TableReaderTest, JsonThatIsNotAnArrayGivesNoRows) {
  // A top-level value that is not an array, or an array with no elements, is not an error: it
  // gives zero rows.
  for (const std::string text :
       {R"({"person_id": "p1"})", "12", "\"x\"", "null", "[]", " [ ] \n"}) {
    auto rows = read_json(text);
    ASSERT_TRUE(rows) << text;
    EXPECT_TRUE(rows->empty()) << text;
  }
}

TEST_F(TableReaderTest, JsonSyntaxErrorsCarryLineAndColumn) {
  struct Case {
    std::string text;
    std::uint64_t line;
    std::uint64_t column;
  };
  const std::vector<Case> cases = {
      {"[{\"a\": 1}] x", 1, 12},       // trailing characters
      {"[{\"a\": 1}]\n\n  ]", 3, 3},   // trailing bracket on a later line
      {"[\n  {\"a\": 1,}\n]", 2, 11},  // comma before the closing brace
      {"", 1, 1},                      // nothing at all
      {"[{\"a\": tru}]", 1, 11},       // found at the character after the bad word
  };
  for (const Case& c : cases) {
    auto rows = read_json(c.text);
    ASSERT_FALSE(rows) << c.text;
    ASSERT_EQ(rows.error().kind(), PipelineError::Kind::Json) << c.text;
    const JsonError& error = *rows.error().as_json();
    EXPECT_EQ(error.line, c.line) << c.text << ": " << error.message;
    EXPECT_EQ(error.column, c.column) << c.text << ": " << error.message;
    EXPECT_FALSE(error.message.empty());
    // The message must be the parser's description alone, with no "[json.exception" prefix.
    EXPECT_EQ(error.message.find("[json.exception"), std::string::npos) << error.message;
  }
}

// The parser quotes the token it was reading, and a token can be a whole string
// of the file: a register value of any length in the error line. The message
// now says what was wrong and where, and holds no text of the input.
TEST_F(TableReaderTest, JsonErrorsQuoteNoInput) {
  // A value of 1 << 20 characters would make any echo of the input obvious; the debug form must
  // stay under 400 characters regardless.
  const std::string value(1 << 20, 'w');
  const std::string row = "[{\"person_id\": \"p1\", \"death_date\": \"";
  struct Case {
    std::string name;
    std::string text;
    std::string message;
    std::uint64_t column;
  };
  // An unclosed string is reported one past the last byte; the overflowing number's column 100,009
  // is its last digit, after the 9 characters of "[{\"a\": 1e" and 100,000 nines.
  const std::vector<Case> cases = {
      {"a string that never closes", row + value,
       "syntax error while parsing value - invalid string: missing closing quote",
       row.size() + value.size() + 1},
      {"a line break ends the string", row + value + "\n\"}]",
       "syntax error while parsing value - invalid string: control character U+000A (LF) must "
       "be escaped to \\u000A or \\n",
       row.size() + value.size() + 1},
      {"a byte that is no UTF-8 ends the string", row + value + "\xFF\"}]",
       "syntax error while parsing value - invalid string: ill-formed UTF-8 byte",
       row.size() + value.size() + 1},
      {"a member name that never closes", "[{\"" + value,
       "syntax error while parsing object key - invalid string: missing closing quote; expected "
       "string literal",
       value.size() + 4},
      {"a number beyond a double", "[{\"a\": 1e" + std::string(100'000, '9') + "}]",
       "number overflow", 100'009},
      {"a word that is no literal", "[{\"a\": truth}]",
       "syntax error while parsing value - invalid literal", 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto rows = read_json(c.text);
    ASSERT_FALSE(rows);
    const JsonError* error = rows.error().as_json();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message, c.message);
    EXPECT_EQ(error->line, 1u);
    EXPECT_EQ(error->column, c.column);
    // The display form holds only the path, the message and the position.
    EXPECT_EQ(pipeline_error_display_fmt(rows.error()),
              fmt::format("json error: {}: {} at line 1 column {}", (dir_ / "t.json").string(),
                          c.message, c.column));
    EXPECT_LT(pipeline_error_debug_fmt(rows.error()).size(), 400u);
  }
}

// The parser takes a NUL byte for the end of its input: a document followed by
// a NUL and anything at all used to pass, and a NUL inside one read as its end.
// A NUL is never JSON text; it is the error, at its own byte, wherever it stands.
TEST_F(TableReaderTest, ANulByteIsAJsonErrorAtItsPlace) {
  const std::string nul(1, '\0');
  const std::string document = R"([{"person_id":"P0035","death_date":"2009-06-05"}])";
  const std::string long_value(100'000, 'w');
  // kBlock places NULs at block edges: after the 7 prefix bytes, kBlock - 8 w's put the NUL at
  // column kBlock and kBlock - 7 at kBlock + 1.
  constexpr std::size_t kBlock = std::size_t{1} << 16;  // the reader's block
  struct Case {
    std::string name;
    std::string text;
    std::uint64_t line;
    std::uint64_t column;
    std::string message = "unexpected NUL byte (U+0000)";
  };
  const std::vector<Case> cases = {
      {"after a whole document, before garbage", document + nul + "garbage]]{", 1,
       document.size() + 1},
      {"4,096 of them after a whole document", document + std::string(4096, '\0'), 1,
       document.size() + 1},
      {"after a whole document and a line break", document + "\n" + nul, 2, 1},
      {"inside a string", "[{\"person_id\":\"P00" + nul + "35\"}]", 1, 19},
      {"between members", "[{\"person_id\":\"P0035\"," + nul + "\"death_date\":\"x\"}]", 1, 23},
      {"inside a word", "[{\"a\":tr" + nul + "ue}]", 1, 9},
      {"right after a number", "[1" + nul + "]", 1, 3},
      {"as the first byte", nul + document, 1, 1},
      // Columns count bytes, as for every JSON error: "\xC3\x86" is one character.
      {"after a two-byte character on a later line", "[\n{\"person_id\":\"\xC3\x86\"" + nul + "}]",
       2, 18},
      {"beyond the first block read", "[{\"a\":\"" + long_value + nul + "\"}]", 1,
       7 + long_value.size() + 1},
      {"the last byte of the first block",
       "[{\"a\":\"" + std::string(kBlock - 8, 'w') + nul + "\"}]", 1, kBlock},
      {"the first byte of the second block",
       "[{\"a\":\"" + std::string(kBlock - 7, 'w') + nul + "\"}]", 1, kBlock + 1},
      {"before nesting beyond the limit",
       "[{\"a\":" + nul + std::string(200, '[') + std::string(200, ']') + "}]", 1, 7},
      // Whatever the parser found wrong before the NUL, the NUL is the error.
      {"after a word that is no literal", "[{\"a\": truth" + nul + "}]", 1, 13},
      {"after nesting beyond the limit",
       "[{\"a\":" + std::string(200, '[') + nul + std::string(200, ']') + "}]", 1, 207},
      {"far past an early syntax error",
       "[{\"a\": x, \"b\":\"" + std::string(3 * kBlock, 'w') + "\"}]\n" + nul, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto rows = read_json(c.text);
    ASSERT_FALSE(rows);
    const JsonError* error = rows.error().as_json();
    ASSERT_NE(error, nullptr) << pipeline_error_debug_fmt(rows.error());
    EXPECT_EQ(error->message, c.message);
    EXPECT_EQ(error->line, c.line);
    EXPECT_EQ(error->column, c.column);
  }

  // Without the NUL, what follows a whole document is the error it always was.
  auto garbage = read_json(document + "garbage]]{");
  // The same input without the NUL fails at the same column but with a message of its own.
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error().as_json()->column, document.size() + 1);
  EXPECT_NE(garbage.error().as_json()->message, "unexpected NUL byte (U+0000)");
  // An escaped NUL is JSON text, and a cell may hold it.
  auto escaped = read_json(R"([{"a":"x\u0000y"}])");
  ASSERT_TRUE(escaped) << pipeline_error_display_fmt(escaped.error());
  // The escape yields a cell holding a real NUL byte between x and y.
  EXPECT_EQ((*escaped)[0].find("a"), std::string("x") + nul + "y");
}

TEST_F(TableReaderTest, JsonNestingIsLimited) {
  // 200,000 brackets fail with "recursion limit exceeded". The prefix "[{\"a\":" is 6 characters,
  // so column 7 is the value's first bracket at level 3 and column 133 is the 127th bracket, level
  // 129.
  const std::string deep =
      "[{\"a\":" + std::string(200'000, '[') + std::string(200'000, ']') + "}]";
  auto rows = read_json(deep);
  ASSERT_FALSE(rows);
  const JsonError& error = *rows.error().as_json();
  EXPECT_EQ(error.message, "recursion limit exceeded");
  EXPECT_EQ(error.line, 1u);
  EXPECT_EQ(error.column, 7u + 126u);  // the bracket that opens level 129

  // 126 nested arrays reach level 128 and are read, and the cell holds them as compact JSON text.
  const std::string fits = "[{\"a\":" + std::string(126, '[') + std::string(126, ']') + "}]";
  auto ok = read_json(fits);
  ASSERT_TRUE(ok);
  EXPECT_EQ((*ok)[0].find("a"), std::string(126, '[') + std::string(126, ']'));
}

TEST_F(TableReaderTest, JsonFolderIsAnIoError) {
  fs::create_directory(dir_ / "folder.json");
  auto rows = read_table_csv_or_json(std::nullopt, dir_ / "folder.json");
  ASSERT_FALSE(rows);
  // A folder given as the JSON path is an Io error, where a folder as the CSV path is a Csv error.
  EXPECT_EQ(rows.error().kind(), PipelineError::Kind::Io);
}

// A FIFO in a table's place used to block the run in open() for ever. Each form
// is refused at once, in its own variant and naming the file; a link to a
// regular file is read as the file.
TEST_F(TableReaderTest, OnlyRegularFilesAreRead) {
  for (const char* name : {"fifo.csv", "fifo.json"})
    ASSERT_EQ(::mkfifo((dir_ / name).c_str(), 0600), 0);
  auto csv = read_table_csv_or_json(dir_ / "fifo.csv", std::nullopt);
  ASSERT_FALSE(csv);
  EXPECT_EQ(pipeline_error_display_fmt(csv.error()),
            "csv error: " + (dir_ / "fifo.csv").string() + ": not a regular file");
  auto json = read_table_csv_or_json(std::nullopt, dir_ / "fifo.json");
  ASSERT_FALSE(json);
  EXPECT_EQ(pipeline_error_display_fmt(json.error()),
            "io error: " + (dir_ / "fifo.json").string() + ": not a regular file");

  const fs::path target = write("target.json", "[{\"a\":\"1\"}]");
  // The check applies to what a link points at: a link to a regular JSON file reads its one row.
  fs::create_symlink(target, dir_ / "link.json");
  auto linked = read_table_csv_or_json(std::nullopt, dir_ / "link.json");
  ASSERT_TRUE(linked);
  ASSERT_EQ(linked->size(), 1u);
  EXPECT_EQ((*linked)[0].find("a"), "1");
}

// A link that leads nowhere used to count as an absent file: the table was
// silently left out, or its JSON form read in its place. It is refused in its
// form's variant, naming the link, where it leads and why.
TEST_F(TableReaderTest, ALinkThatLeadsNowhereIsRefusedNotSkipped) {
  write("t.json", "[{\"a\":\"1\"}]");
  // Relative link targets resolve from the link's folder, where gone.csv does not exist and
  // loop.json points at itself.
  fs::create_symlink("gone.csv", dir_ / "t.csv");
  fs::create_symlink("loop.json", dir_ / "loop.json");
  // The dangling CSV link is an error even though t.json could be read.
  auto csv = read_table_csv_or_json(dir_ / "t.csv", dir_ / "t.json");
  ASSERT_FALSE(csv);
  EXPECT_EQ(pipeline_error_debug_fmt(csv.error()),
            "Csv(Error(Io(Custom { kind: NotFound, error: \"symbolic link to \\\"gone.csv\\\" "
            "whose target does not exist\" }), path: \"" +
                (dir_ / "t.csv").string() + "\"))");
  auto json = read_table_csv_or_json(dir_ / "absent.csv", dir_ / "loop.json");
  ASSERT_FALSE(json);
  EXPECT_EQ(pipeline_error_display_fmt(json.error()),
            "io error: " + (dir_ / "loop.json").string() +
                ": symbolic link to \"loop.json\" that leads round a loop of links");
  // The io error's kind for the self-link reads "FilesystemLoop".
  EXPECT_EQ(json.error().as_io()->kind, "FilesystemLoop");

  // An absent table is still no table.
  auto absent = read_table_csv_or_json(dir_ / "absent.csv", dir_ / "absent.json");
  ASSERT_TRUE(absent);
  EXPECT_TRUE(absent->empty());
}

TEST(TextRow, CopiesAndLooksUp) {
  // from_cells keeps the later of the duplicate "b" cells, so size is 3 and "b" holds "3". key(0)
  // is the empty key, not the first given "b", so positions do not follow the order given.
  const TextRow row = TextRow::from_cells({{"b", "2"}, {"a", "1"}, {"b", "3"}, {"", "empty"}});
  TextRow copy = row;
  EXPECT_EQ(copy.size(), 3u);
  EXPECT_EQ(copy.find("a"), "1");
  EXPECT_EQ(copy.find("b"), "3");
  EXPECT_EQ(copy.find(""), "empty");
  EXPECT_FALSE(copy.find("c"));
  EXPECT_EQ(copy.key(0), "");
  TextRow empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_FALSE(empty.find("a"));
  // Assigning an empty row leaves the copy with no cells.
  copy = empty;
  EXPECT_TRUE(copy.empty());
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// Reuses the parent fixture's folder and write helper for read_text_table.
class TableShapeTest : public TableReaderTest {};

TEST_F(TableShapeTest, ShapeSaysWhatTheFileHeld) {
  struct Case {
    std::string name;
    std::string content;
    std::vector<std::string> columns;
    std::string not_an_array;
    std::uint64_t elements;
    std::uint64_t non_objects;
  };
  // For CSV, shape.columns is the header as written, order and duplicates included. For JSON it
  // lists member names of all object elements once each, in name order; elements counts every
  // array element and non_objects those that are not objects (1, [2] and null give 3), and
  // not_an_array names a top-level value that is not an array.
  const std::vector<Case> cases = {
      {"t.csv", "PERSON_ID,DEATH_DATE\np1,2020-01-01\n", {"PERSON_ID", "DEATH_DATE"}, "", 0, 0},
      {"t.csv", "b,a,b\n", {"b", "a", "b"}, "", 0, 0},
      {"t.csv", "", {}, "", 0, 0},
      {"t.json", "5", {}, "a number", 0, 0},
      {"t.json", "-2.5e3", {}, "a number", 0, 0},
      {"t.json", "null", {}, "null", 0, 0},
      {"t.json", "true", {}, "true", 0, 0},
      {"t.json", "\"text\"", {}, "a string", 0, 0},
      {"t.json", "{\"a\":[1]}", {}, "an object", 0, 0},
      {"t.json", "[1,[2],{\"b\":1,\"a\":{}},null,{\"c\":2},{\"b\":3}]", {"a", "b", "c"}, "", 6, 3},
      {"t.json", "[]", {}, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    const fs::path path = write(c.name, c.content);
    const bool csv = c.name.ends_with(".csv");
    // The other form's path is nullopt, so only the file just written is read.
    auto table = read_text_table(csv ? std::optional(path) : std::nullopt,
                                 csv ? std::nullopt : std::optional(path));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->shape.file, path);
    EXPECT_EQ(table->shape.columns, c.columns);
    EXPECT_EQ(table->shape.not_an_array, c.not_an_array);
    EXPECT_EQ(table->shape.elements, c.elements);
    EXPECT_EQ(table->shape.non_objects, c.non_objects);
    fs::remove(path);
  }
  // With neither file present, shape.file is empty, there are no rows, and there is no error.
  const auto none = read_text_table(dir_ / "absent.csv", dir_ / "absent.json");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->shape.file.empty());
  EXPECT_TRUE(none->rows.empty());
}

}  // namespace
}  // namespace corvane
