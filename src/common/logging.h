#pragma once
// The process-wide logger: one line per event on standard output, a padded
// (and, unless NO_COLOR is set, coloured) level tag, a blank and the message.
//
// Use: log_info("wrote {} rows", count) or log_info(already_formatted_text).
// Every event of the program carries the target kLogTarget; log_event takes
// another target for records of other components. Nothing is written before
// init_logging (or install_logger) has run.

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <utility>

#include "common/log_filter.h"

namespace corvane {

inline constexpr std::string_view kLogTarget = "corvane::analysis_pipeline";

struct LoggerSettings {
  LogFilter filter = LogFilter::info();
  bool color = true;
};

// The settings from KESTO_LOG and NO_COLOR (colour unless NO_COLOR is set to a
// non-empty UTF-8 value).
LoggerSettings logger_settings_from_env();

// Installs the process-wide logger; false (and nothing changes) when one is
// installed already.
bool install_logger(LoggerSettings settings);

// install_logger(logger_settings_from_env()).
void init_logging();

// One complete line: tag, blank, message, line feed.
std::string format_log_line(LogLevel level, std::string_view message, bool color);

bool log_enabled(LogLevel level, std::string_view target = kLogTarget);
void log_event(LogLevel level, std::string_view target, std::string_view message);

inline void log_error(std::string_view message) { log_event(LogLevel::Error, kLogTarget, message); }
inline void log_warn(std::string_view message) { log_event(LogLevel::Warn, kLogTarget, message); }
inline void log_info(std::string_view message) { log_event(LogLevel::Info, kLogTarget, message); }
inline void log_debug(std::string_view message) { log_event(LogLevel::Debug, kLogTarget, message); }

// Formatting forms; the message is only built when the level is enabled.
template <typename... Args>
requires(sizeof...(Args) > 0) void log_at(LogLevel level, fmt::format_string<Args...> format,
                                          Args&&... args) {
  if (log_enabled(level)) {
    log_event(level, kLogTarget, fmt::format(format, std::forward<Args>(args)...));
  }
}
template <typename... Args>
requires(sizeof...(Args) > 0) void log_error(fmt::format_string<Args...> format, Args&&... args) {
  log_at(LogLevel::Error, format, std::forward<Args>(args)...);
}
template <typename... Args>
requires(sizeof...(Args) > 0) void log_warn(fmt::format_string<Args...> format, Args&&... args) {
  log_at(LogLevel::Warn, format, std::forward<Args>(args)...);
}
template <typename... Args>
requires(sizeof...(Args) > 0) void log_info(fmt::format_string<Args...> format, Args&&... args) {
  log_at(LogLevel::Info, format, std::forward<Args>(args)...);
}
template <typename... Args>
requires(sizeof...(Args) > 0) void log_debug(fmt::format_string<Args...> format, Args&&... args) {
  log_at(LogLevel::Debug, format, std::forward<Args>(args)...);
}

}  // namespace corvane
