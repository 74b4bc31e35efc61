#include "common/log_filter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvane {
namespace {

constexpr std::string_view kProgram = "corvane::analysis_pipeline";

// Which of the program's levels a KESTO_LOG value lets through, as
// "E W I D T" letters (blank for a disabled level).
std::string program_levels(const char* value) {
  const LogFilter filter = LogFilter::from_env_value(value);
  std::string shown;
  const std::pair<LogLevel, char> levels[] = {{LogLevel::Error, 'E'},
                                              {LogLevel::Warn, 'W'},
                                              {LogLevel::Info, 'I'},
                                              {LogLevel::Debug, 'D'},
                                              {LogLevel::Trace, 'T'}};
  for (const auto& [level, letter] : levels)
    shown += filter.enabled(level, kProgram) ? letter : '.';
  return shown;
}

TEST(LogFilter, KestoLogValues) {
  struct Case {
    const char* value;  // nullptr: unset
    std::string levels;
  };
  const Case cases[] = {
      {nullptr, "EWI.."},
      {"", "....."},
      {"info", "EWI.."},
      {"debug", "EWID."},
      {"DEBUG", "EWID."},
      {"Trace", "EWIDT"},
      {"warn", "EW..."},
      {"error", "E...."},
      {"off", "....."},
      {"0", "....."},
      {"1", "E...."},
      {"4", "EWID."},
      {"5", "EWIDT"},
      {"info,,debug,", "EWID."},  // empty pieces skipped, the later level wins
      {"debug,info", "EWI.."},
      {",", "....."},
      {" debug ", "EWID."},
      {"info, debug", "EWID."},
      {"info,bad directive", "EWI.."},  // one invalid piece: the whole value is "info"
      {"debug,=info", "EWI.."},
      {"corvane=debug", "EWID."},
      {"corvane", "EWIDT"},  // a bare target enables every level
      {"corvane::analysis_pipeline=error", "E...."},
      {"corv=warn", "EW..."},  // targets match by prefix
      {"other_module", "....."},
      {"other_module=trace", "....."},
      {"error,corvane=debug", "EWID."},
      {"trace,corvane=warn", "EW..."},
      {"corvane=debug,corvane::analysis_pipeline=error", "E...."},  // longest target decides
      {"corvane=", "EWI.."},
      {"corvane=verbose", "EWI.."},
      {"6", "....."},  // not a level: a target that matches nothing of ours
      {"a=b=c", "EWI.."},
      {"corvane[stage]=debug", "....."},  // span selectors never match: no spans are opened
      {"info,corvane[stage{key=1}]=trace", "EWI.."},
      {"info,[unclosed", "EWI.."},
      {"corvane.pipeline", "EWI.."},
      {"\xff\xfe", "EWI.."},  // not UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? std::string("<unset>") : std::string(c.value));
    EXPECT_EQ(program_levels(c.value), c.levels);
  }
}

TEST(LogFilter, DirectivesOfOtherTargets) {
  const auto filter = LogFilter::parse("warn,platform=trace");
  ASSERT_TRUE(filter);
  EXPECT_TRUE(filter->enabled(LogLevel::Trace, "platform::arrow_ipc"));
  EXPECT_FALSE(filter->enabled(LogLevel::Info, "corvane::analysis_pipeline"));
  EXPECT_TRUE(filter->enabled(LogLevel::Warn, "anything"));
}

TEST(LogFilter, ParsedDirectives) {
  const auto directive = parse_log_directive("  corvane=DEBUG ");
  ASSERT_TRUE(directive);
  EXPECT_EQ(directive->target, std::optional<std::string>("corvane"));
  EXPECT_EQ(directive->threshold, static_cast<LogThreshold>(LogLevel::Debug));
  EXPECT_FALSE(parse_log_directive(""));
  EXPECT_FALSE(parse_log_directive("=info"));
  EXPECT_TRUE(parse_log_directive("[span]"));
}

}  // namespace
}  // namespace corvane
