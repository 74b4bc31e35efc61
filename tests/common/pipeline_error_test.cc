/*
 * Checks PipelineError's two renderings: the display text, a category prefix followed by the
 * message, and the debug form, a variant name wrapping its fields with strings shown through
 * debug_quote. Cases cover text variants, IO errors built from errno or as custom kinds, JSON
 * errors with positions, CSV errors with and without positions, paths attached by with_path, and
 * the propagation macros CORVANE_TRY and CORVANE_ASSIGN_OR_RETURN.
 */
#include "common/pipeline_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace corvane {
namespace {

TEST(PipelineError, TextVariantsDisplayAndDebug) {
  struct Case {
    PipelineError error;
    std::string display;
    std::string debug;
  };
  // Display shows a text variant's text unchanged, newlines included, while debug escapes
  // newlines, quotes and backslashes; an empty text still keeps its prefix.
  const Case cases[] = {
      {PipelineError::missing_input("Tried: /in/cohort_base.arrow"),
       "missing required input: Tried: /in/cohort_base.arrow",
       "MissingInput(\"Tried: /in/cohort_base.arrow\")"},
      {PipelineError::invalid_argument("error: x\n\nUsage: corvane [OPTIONS]\n"),
       "invalid argument: error: x\n\nUsage: corvane [OPTIONS]\n",
       R"(InvalidArgument("error: x\n\nUsage: corvane [OPTIONS]\n"))"},
      {PipelineError::arrow(""), "arrow read error: ", "Arrow(\"\")"},
      {PipelineError::arrow("a\\b \"q\""), "arrow read error: a\\b \"q\"",
       R"(Arrow("a\\b \"q\""))"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pipeline_error_display_fmt(c.error), c.display);
    EXPECT_EQ(pipeline_error_debug_fmt(c.error), c.debug);
  }
}

TEST(PipelineError, DebugQuoteEscapes) {
  struct Case {
    std::string text;
    std::string quoted;
  };
  const Case cases[] = {
      {"a\"b\\c\nd\re\tf", R"("a\"b\\c\nd\re\tf")"},
      {std::string("x\0y", 3), R"("x\0y")"},
      {"\x01\x1b\x7f", R"("\u{1}\u{1b}\u{7f}")"},
      {"Ærø 'single' quotes", "\"Ærø 'single' quotes\""},
      {"e\xcc\x81", R"("e\u{301}")"},                 // combining acute accent
      {"\xe0\xa4\x95\xe0\xa5\x8d", R"("क\u{94d}")"},  // Devanagari virama (a combining mark)
      {"a\xc2\xa0"
       "b",
       R"("a\u{a0}b")"},                  // no-break space
      {"\xe2\x80\x8b", R"("\u{200b}")"},  // zero-width space
      {"\xe2\x80\xa8", R"("\u{2028}")"},  // line separator
      {"\xee\x80\x80", R"("\u{e000}")"},  // private use
      {"\xef\xbb\xbf", R"("\u{feff}")"},  // byte order mark
      {"日本 😀", "\"日本 😀\""},
      {"bad\xff"
       "byte",
       "\"bad\xef\xbf\xbd"
       "byte\""},                        // invalid UTF-8 becomes U+FFFD
      {"\xe2\x82", "\"\xef\xbf\xbd\""},  // one U+FFFD per broken sequence
  };
  for (const Case& c : cases) EXPECT_EQ(debug_quote(c.text), c.quoted) << c.text;

  // A line of standard output shows a text as the quoted form does between its
  // quotes, the escaped double quote excepted.
  const auto between_quotes = [](const std::string& quoted) {
    std::string inner;
    // The loop skips both outer quotes and drops the backslash of each escaped double quote,
    // leaving that quote bare.
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
      if (quoted[i] == '\\' && quoted[i + 1] == '"') continue;
      inner += quoted[i];
      // Any other escape is copied as a pair and its second character skipped, so an escaped
      // backslash is not read as the start of another escape.
      if (quoted[i] == '\\') inner += quoted[++i];
    }
    return inner;
  };
  for (const Case& c : cases) EXPECT_EQ(debug_escaped(c.text), between_quotes(c.quoted)) << c.text;
}

TEST(PipelineError, IoDisplayAndDebug) {
  // from_errno fills code, kind and message from the OS number; display adds "(os error N)" after
  // the message.
  const auto os = PipelineError::io(IoError::from_errno(ENOENT));
  EXPECT_EQ(pipeline_error_display_fmt(os), "io error: No such file or directory (os error 2)");
  EXPECT_EQ(pipeline_error_debug_fmt(os),
            "Io(Os { code: 2, kind: NotFound, message: \"No such file or directory\" })");
  // A custom error shows only its message in display and both kind and message in debug.
  const auto other = PipelineError::io(IoError::other("WriteZero", "failed to write whole buffer"));
  EXPECT_EQ(pipeline_error_display_fmt(other), "io error: failed to write whole buffer");
  EXPECT_EQ(pipeline_error_debug_fmt(other),
            "Io(Custom { kind: WriteZero, error: \"failed to write whole buffer\" })");
}

TEST(PipelineError, JsonDisplayAndDebug) {
  EXPECT_EQ(pipeline_error_display_fmt(PipelineError::json({"EOF while parsing", 3, 7})),
            "json error: EOF while parsing at line 3 column 7");
  // With line and column both 0 the position is left out of the display.
  EXPECT_EQ(pipeline_error_display_fmt(PipelineError::json({"bad", 0, 0})), "json error: bad");
  EXPECT_EQ(pipeline_error_debug_fmt(PipelineError::json({"trailing \"x\"", 1, 2})),
            R"(Json(Error("trailing \"x\"", line: 1, column: 2)))");
}

TEST(PipelineError, CsvDisplayAndDebug) {
  // The fields are record, line and byte, in that order: 2, 3 and 17 here; the debug form lists
  // them byte first.
  const CsvPosition at{2, 3, 17};
  struct Case {
    CsvError error;
    std::string display;
  };
  // unequal_lengths takes the found length before the expected one, so 2 and 3 read as 2 fields
  // found after a record of 3; without a position the record part is dropped, and a parse error
  // falls back to naming only its field.
  const Case cases[] = {
      {CsvError::unequal_lengths(at, 2, 3),
       "csv error: CSV error: record 2 (line: 3, byte: 17): found record with 2 fields, but the "
       "previous record has 3 fields"},
      {CsvError::unequal_lengths(std::nullopt, 2, 3),
       "csv error: CSV error: found record with 2 fields, but the previous record has 3 fields"},
      {CsvError::invalid_utf8(at, 1, "invalid utf-8 sequence"),
       "csv error: CSV parse error: record 2 (line 3, field: 1, byte: 17): invalid utf-8 sequence"},
      {CsvError::invalid_utf8(std::nullopt, 1, "invalid utf-8 sequence"),
       "csv error: CSV parse error: field 1: invalid utf-8 sequence"},
      {CsvError::from_io(IoError::from_errno(EACCES)),
       "csv error: Permission denied (os error 13)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pipeline_error_display_fmt(PipelineError::csv(c.error)), c.display);
  }
  EXPECT_EQ(pipeline_error_debug_fmt(PipelineError::csv(CsvError::unequal_lengths(at, 2, 3))),
            "Csv(Error(UnequalLengths { pos: Some(Position { byte: 17, line: 3, record: 2 }), "
            "expected_len: 3, len: 2 }))");
}

// Each facility error names the file or folder it came from, in its display
// text before the facility's message and in its debug form as a last field.
TEST(PipelineError, FileErrorsNameTheirPath) {
  struct Case {
    PipelineError error;
    std::string display;
    std::string debug;
  };
  // with_path puts the path after the category prefix in display and as the last field in debug;
  // for CSV it sits inside Error after the variant, and an IO error that already names a path
  // keeps it.
  const Case cases[] = {
      {PipelineError::io(IoError::from_errno(ENOTDIR, "out/a")),
       "io error: out/a: Not a directory (os error 20)",
       R"(Io(Os { code: 20, kind: NotADirectory, message: "Not a directory", path: "out/a" }))"},
      {PipelineError::io(IoError::other("WriteZero", "failed to write whole buffer", "t.csv")),
       "io error: t.csv: failed to write whole buffer",
       R"(Io(Custom { kind: WriteZero, error: "failed to write whole buffer", path: "t.csv" }))"},
      {PipelineError::csv(CsvError::unequal_lengths(CsvPosition{2, 3, 17}, 2, 3))
           .with_path("in/dod_deaths.csv"),
       "csv error: in/dod_deaths.csv: CSV error: record 2 (line: 3, byte: 17): found record with "
       "2 fields, but the previous record has 3 fields",
       R"(Csv(Error(UnequalLengths { pos: Some(Position { byte: 17, line: 3, record: 2 }), )"
       R"(expected_len: 3, len: 2 }, path: "in/dod_deaths.csv")))"},
      {PipelineError::csv(CsvError::unclosed_quote(CsvPosition{3001, 3002, 46047}, 3))
           .with_path("in/primary_care_usage.csv"),
       "csv error: in/primary_care_usage.csv: CSV parse error: record 3001 (line 3002, field: 3, "
       "byte: 46047): a quoted field is still open at the end of the file",
       R"(Csv(Error(UnclosedQuote { pos: Some(Position { byte: 46047, line: 3002, record: 3001 }), )"
       R"(field: 3 }, path: "in/primary_care_usage.csv")))"},
      {PipelineError::csv(CsvError::from_io(IoError::other("InvalidData", "not a regular file")))
           .with_path("in/dod_deaths.csv"),
       "csv error: in/dod_deaths.csv: not a regular file",
       R"(Csv(Error(Io(Custom { kind: InvalidData, error: "not a regular file" }), )"
       R"(path: "in/dod_deaths.csv")))"},
      // The error of a CSV file's I/O names its path once.
      {PipelineError::csv(CsvError::from_io(IoError::from_errno(EISDIR, "out/t.csv")))
           .with_path("elsewhere"),
       "csv error: out/t.csv: Is a directory (os error 21)",
       R"(Csv(Error(Io(Os { code: 21, kind: IsADirectory, message: "Is a directory", )"
       R"(path: "out/t.csv" }))))"},
      {PipelineError::json({"EOF while parsing", 3, 7}).with_path("in/v.json"),
       "json error: in/v.json: EOF while parsing at line 3 column 7",
       R"(Json(Error("EOF while parsing", line: 3, column: 7, path: "in/v.json")))"},
      {PipelineError::json({"bad", 0, 0}).with_path("in/v.json"), "json error: in/v.json: bad",
       R"(Json(Error("bad", line: 0, column: 0, path: "in/v.json")))"},
      // A path already named stays; a quote or backslash in it is escaped in the debug form.
      {PipelineError::io(IoError::from_errno(ENOENT, "a\\\"b")).with_path("other"),
       "io error: a\\\"b: No such file or directory (os error 2)",
       R"(Io(Os { code: 2, kind: NotFound, message: "No such file or directory", path: "a\\\"b" }))"},
      // Text variants name their files in their texts and are left as they are.
      {PipelineError::missing_input("Tried: in/x").with_path("in/x"),
       "missing required input: Tried: in/x", R"(MissingInput("Tried: in/x"))"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pipeline_error_display_fmt(c.error), c.display);
    EXPECT_EQ(pipeline_error_debug_fmt(c.error), c.debug);
  }
}

// Traces the macros: reached goes from 0 to 1, then to 5 after adding the unwrapped 4, and the
// failing CORVANE_TRY returns before the last increment, so the caller sees 5.
Status fails_at_second(int& reached) {
  CORVANE_TRY(Status{});
  ++reached;
  // Declares value from the Result's success value, here 4.
  CORVANE_ASSIGN_OR_RETURN(const int value, Result<int>(4));
  reached += value;
  // fail wraps the error into a failed Status, so CORVANE_TRY returns it from the function at
  // once.
  CORVANE_TRY(Status(fail(PipelineError::arrow("stop"))));
  ++reached;
  return {};
}

TEST(PipelineError, PropagationMacros) {
  int reached = 0;
  const Status result = fails_at_second(reached);
  ASSERT_FALSE(result);
  // The failing Status carries the arrow error's own text, not its display text.
  EXPECT_EQ(result.error().text(), "stop");
  EXPECT_EQ(reached, 5);
}

}  // namespace
}  // namespace corvane
