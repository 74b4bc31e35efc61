#pragma once
// The log filter: a list of directives read from KESTO_LOG, in the usual
// "target=level" directive syntax of structured loggers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Log levels from the least to the most verbose.
enum class LogLevel : std::uint8_t { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// The most verbose level a directive enables; kLogOff enables none.
using LogThreshold = std::uint8_t;
inline constexpr LogThreshold kLogOff = 0;
inline constexpr LogThreshold kLogAll = static_cast<LogThreshold>(LogLevel::Trace);

struct LogDirective {
  std::optional<std::string> target;  // none: applies to every target
  // Directives with a span or field selector ("target[span{field=1}]=debug")
  // only enable events inside matching spans; the program opens no spans, so
  // such a directive never enables one of its events.
  bool has_span_selector = false;
  LogThreshold threshold = kLogAll;
};

class LogFilter {
 public:
  // A filter without directives enables nothing.
  LogFilter() = default;

  // The filter of the single directive "info".
  static LogFilter info();

  // Parses a comma-separated directive list; empty pieces are skipped. Returns
  // none when any piece is not a directive.
  static std::optional<LogFilter> parse(std::string_view text);

  // The filter for the value of KESTO_LOG (nullptr: unset). An unset variable,
  // a value that is not UTF-8 and an invalid directive all give "info"; the
  // empty value gives a filter without directives.
  static LogFilter from_env_value(const char* value);

  bool enabled(LogLevel level, std::string_view target) const;

  const std::vector<LogDirective>& directives() const { return directives_; }

 private:
  void add(LogDirective directive);

  std::vector<LogDirective> directives_;
};

// Parses one directive (blanks around it ignored); none when it is invalid.
std::optional<LogDirective> parse_log_directive(std::string_view text);

}  // namespace corvane
