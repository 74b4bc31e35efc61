/*
 * Checks format_duration's unit boundaries from a table of durations in nanoseconds.
 */
#include "analysis_pipeline/log_formatting.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using std::chrono::nanoseconds;

TEST(FormatDuration, Units) {
  struct Case {
    std::int64_t nanos;
    std::string text;
  };
  // Milliseconds are truncated (999,999 ns is "0ms"), while seconds round to hundredths, so 59.996
  // s already shows "60.00s". The minute form begins only at a full 60 s, and a negative duration
  // shows "0ms".
  const Case cases[] = {
      {0, "0ms"},
      {999'999, "0ms"},
      {1'000'000, "1ms"},
      {999'999'999, "999ms"},
      {1'000'000'000, "1.00s"},
      {1'004'999'999, "1.00s"},
      {1'005'000'001, "1.01s"},
      {59'996'000'000, "60.00s"},
      {59'999'999'999, "60.00s"},
      {60'000'000'000, "1m00s"},
      {61'900'000'000, "1m01s"},
      {3'725'000'000'000, "62m05s"},
      {-5, "0ms"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_duration(nanoseconds(c.nanos)), c.text) << c.nanos;
}

}  // namespace
}  // namespace corvane
