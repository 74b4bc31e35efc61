/*
 * Checks the two text forms of a pipeline error: the display form, a lowercase kind prefix and
 * then the message, and the debug form, the variant name with its message quoted and escaped. Json
 * and csv errors add their position to the display text.
 */
#include "pipeline_error.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(PipelineError, TextVariantsDisplayAndDebug) {
  const auto error = PipelineError::missing_input("Tried: /in/cohort_base.arrow");
  EXPECT_EQ(pipeline_error_display_fmt(error),
            "missing required input: Tried: /in/cohort_base.arrow");
  EXPECT_EQ(pipeline_error_debug_fmt(error), "MissingInput(\"Tried: /in/cohort_base.arrow\")");
  EXPECT_EQ(pipeline_error_debug_fmt(PipelineError::arrow("")), "Arrow(\"\")");
  EXPECT_EQ(pipeline_error_display_fmt(PipelineError::arrow("")), "arrow read error: ");
}

TEST(PipelineError, DebugEscapes) {
  EXPECT_EQ(debug_quote("a\"b\\c\nd\re\tf"), R"("a\"b\\c\nd\re\tf")");
  EXPECT_EQ(debug_quote(std::string("x\0y", 3)), R"("x\0y")");
  EXPECT_EQ(debug_quote("\x01"), R"("\u{1}")");
  EXPECT_EQ(debug_quote("Ærø"), "\"Ærø\"");
  EXPECT_EQ(debug_quote("e\xcc\x81"), R"("e\u{301}")");  // combining acute accent
}

TEST(PipelineError, JsonAndCsvDisplay) {
  EXPECT_EQ(pipeline_error_display_fmt(PipelineError::json({"EOF while parsing", 3, 7})),
            "json error: EOF while parsing at line 3 column 7");
  // With line and column both 0 the " at line ... column ..." part is left out.
  EXPECT_EQ(pipeline_error_display_fmt(PipelineError::json({"bad", 0, 0})), "json error: bad");
  const auto csv = PipelineError::csv(CsvError::unequal_lengths(CsvPosition{2, 3, 17}, 2, 3));
  EXPECT_EQ(pipeline_error_display_fmt(csv),
            "csv error: CSV error: record 2 (line: 3, byte: 17): found record with 2 fields, "
            "but the previous record has 3 fields");
}

}  // namespace
}  // namespace corvane
