#include "common/logging.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "common/console.h"
#include "platform/text/utf8.h"

namespace corvane {
namespace {

struct Logger {
  LoggerSettings settings;
  std::mutex write_mutex;    // keeps lines whole when several threads log
  bool output_lost = false;  // set after the first failed write; guarded by write_mutex
};

// The only global state of the program. Installed once and kept for the
// life of the process.
std::atomic<Logger*> installed_logger{nullptr};

std::string_view level_tag(LogLevel level) {
  switch (level) {
    case LogLevel::Error:
      return "ERROR";
    case LogLevel::Warn:
      return " WARN";
    case LogLevel::Info:
      return " INFO";
    case LogLevel::Debug:
      return "DEBUG";
    case LogLevel::Trace:
      return "TRACE";
  }
  return "?????";
}

std::string_view level_color(LogLevel level) {
  switch (level) {
    case LogLevel::Error:
      return "\x1b[31m";
    case LogLevel::Warn:
      return "\x1b[33m";
    case LogLevel::Info:
      return "\x1b[32m";
    case LogLevel::Debug:
      return "\x1b[34m";
    case LogLevel::Trace:
      return "\x1b[35m";
  }
  return "";
}

}  // namespace

LoggerSettings logger_settings_from_env() {
  LoggerSettings settings;
  settings.filter = LogFilter::from_env_value(std::getenv("KESTO_LOG"));
  const char* no_color = std::getenv("NO_COLOR");
  settings.color = no_color == nullptr || *no_color == '\0' || !platform::is_valid_utf8(no_color);
  return settings;
}

bool install_logger(LoggerSettings settings) {
  auto* fresh = new Logger{std::move(settings), {}, false};
  Logger* expected = nullptr;
  if (!installed_logger.compare_exchange_strong(expected, fresh)) {
    delete fresh;
    return false;
  }
  return true;
}

void init_logging() { install_logger(logger_settings_from_env()); }

std::string format_log_line(LogLevel level, std::string_view message, bool color) {
  std::string line;
  line.reserve(message.size() + 16);
  if (color) line += level_color(level);
  line += level_tag(level);
  if (color) line += "\x1b[0m";
  line += ' ';
  line += message;
  line += '\n';
  return line;
}

bool log_enabled(LogLevel level, std::string_view target) {
  const Logger* logger = installed_logger.load(std::memory_order_acquire);
  return logger != nullptr && logger->settings.filter.enabled(level, target);
}

void log_event(LogLevel level, std::string_view target, std::string_view message) {
  Logger* logger = installed_logger.load(std::memory_order_acquire);
  if (logger == nullptr || !logger->settings.filter.enabled(level, target)) return;
  const std::string line = format_log_line(level, message, logger->settings.color);
  const std::lock_guard lock(logger->write_mutex);
  if (logger->output_lost) return;
  if (!write_stdout(line)) {
    // A lost log line must not end the run. Say so once, where it can still be
    // seen, and stop: a closed pipe would fail every later line the same way.
    const std::string note = std::string("corvane: could not write a log line: ") +
                             std::strerror(errno) + "; no further log lines are written\n";
    write_stderr(note);
    logger->output_lost = true;
  }
}

}  // namespace corvane
