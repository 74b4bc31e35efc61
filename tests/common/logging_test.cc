/*
 * Checks how log lines are formatted with and without colour, how NO_COLOR and KESTO_LOG shape the
 * settings read from the environment, and that events logged through the test logger reach
 * standard output as whole lines in call order. ScopedEnv puts each variable back after its check,
 * so one case cannot leak into the next or into other tests.
 */
#include "common/logging.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/test_logger.h"

namespace corvane {
namespace {

TEST(Logging, LineFormatWithoutColour) {
  // Level labels are right-aligned to five characters, so every message starts in the same column.
  EXPECT_EQ(format_log_line(LogLevel::Info, "hello", false), " INFO hello\n");
  EXPECT_EQ(format_log_line(LogLevel::Error, "bad", false), "ERROR bad\n");
  EXPECT_EQ(format_log_line(LogLevel::Warn, "w", false), " WARN w\n");
  EXPECT_EQ(format_log_line(LogLevel::Debug, "d", false), "DEBUG d\n");
  EXPECT_EQ(format_log_line(LogLevel::Trace, "t", false), "TRACE t\n");
}

TEST(Logging, LineFormatWithColour) {
  // Only the label, its padding included, is wrapped in the level's escape sequence and the reset;
  // the message follows uncoloured.
  EXPECT_EQ(format_log_line(LogLevel::Error, "m", true), "\x1b[31mERROR\x1b[0m m\n");
  EXPECT_EQ(format_log_line(LogLevel::Warn, "m", true), "\x1b[33m WARN\x1b[0m m\n");
  EXPECT_EQ(format_log_line(LogLevel::Info, "m", true), "\x1b[32m INFO\x1b[0m m\n");
  EXPECT_EQ(format_log_line(LogLevel::Debug, "m", true), "\x1b[34mDEBUG\x1b[0m m\n");
  EXPECT_EQ(format_log_line(LogLevel::Trace, "m", true), "\x1b[35mTRACE\x1b[0m m\n");
}

// Sets or clears an environment variable for the scope of one check.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string before the variable is changed, since the pointer
    // getenv returns may not survive a later setenv or unsetenv.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value == nullptr) {
      ::unsetenv(name);
    } else {
      ::setenv(name, value, 1);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Logging, NoColorSwitch) {
  struct Case {
    const char* value;
    bool color;
  };
  // Any non-empty value turns colour off; an unset or empty variable, or the lone 0xff byte that
  // is not valid UTF-8, leaves it on.
  for (const Case& c : {Case{nullptr, true}, Case{"", true}, Case{"1", false}, Case{"false", false},
                        Case{"\xff", true}}) {
    const ScopedEnv env("NO_COLOR", c.value);
    EXPECT_EQ(logger_settings_from_env().color, c.color) << (c.value ? c.value : "<unset>");
  }
}

TEST(Logging, SettingsReadKestoLog) {
  const ScopedEnv env("KESTO_LOG", "debug");
  EXPECT_TRUE(logger_settings_from_env().filter.enabled(LogLevel::Debug, kLogTarget));
}

TEST(Logging, EventsReachStandardOutputWhole) {
  testing::use_test_logger();
  ::testing::internal::CaptureStdout();
  // Braces are kept literally when no arguments follow and filled in order when they do.
  log_info("plain text {braces}");
  log_info("counted {} of {}", 3, 14);
  log_error(std::string("an owned string"));
  log_debug("debug {}", 1);
  log_warn("warn");
  log_event(LogLevel::Trace, "platform", "from another target");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            " INFO plain text {braces}\n"
            " INFO counted 3 of 14\n"
            "ERROR an owned string\n"
            "DEBUG debug 1\n"
            " WARN warn\n"
            "TRACE from another target\n");
}

TEST(Logging, SecondInstallIsIgnored) {
  testing::use_test_logger();
  LoggerSettings quiet;
  quiet.filter = LogFilter();
  // install_logger refuses once a logger is installed, so the quiet settings are dropped and debug
  // stays enabled.
  EXPECT_FALSE(install_logger(std::move(quiet)));
  EXPECT_TRUE(log_enabled(LogLevel::Debug));
}

}  // namespace
}  // namespace corvane
