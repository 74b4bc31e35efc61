/*
 * Parses log directive lists such as "warn,corvane=debug" into a LogFilter and decides whether an
 * event passes it. Each comma-separated piece goes through parse_log_directive, and add merges
 * pieces that share a selector. enabled then lets the matching directive with the longest target
 * compare the event's level with its threshold.
 */
#include "common/log_filter.h"

#include <algorithm>
#include <cctype>

#include "platform/text/ascii_case.h"
#include "platform/text/utf8.h"

namespace corvane {
namespace {

std::string_view trim_blanks(std::string_view text) {
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// "off", "error", "warn", "info", "debug", "trace" in any letter case, or 0 to 5.
std::optional<LogThreshold> parse_threshold(std::string_view text) {
  // A name's index is its threshold, so this order must match kLogOff and the LogLevel values:
  // "warn" is 2, the value of LogLevel::Warn.
  static constexpr std::string_view kNames[] = {"off", "error", "warn", "info", "debug", "trace"};
  if (text.size() == 1 && text[0] >= '0' && text[0] <= '5') {
    return static_cast<LogThreshold>(text[0] - '0');
  }
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    if (platform::equals_ignoring_ascii_case(text, kNames[i])) return static_cast<LogThreshold>(i);
  }
  return std::nullopt;
}

// Targets are module paths: letters, digits, '_', ':' and '-'; bytes of
// non-ASCII characters count as letters.
bool is_valid_target(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || std::isalnum(byte) != 0 || c == '_' || c == ':' || c == '-';
  });
}

}  // namespace

std::optional<LogDirective> parse_log_directive(std::string_view text) {
  text = trim_blanks(text);
  if (text.empty()) return std::nullopt;
  // Checked before targets, so "info" or "3" alone is always a level for every target, never a
  // target with that name.
  if (auto threshold = parse_threshold(text)) return LogDirective{std::nullopt, false, *threshold};

  LogDirective directive;
  // Selector: everything before "=", a target and/or a "[span{fields}]" part.
  const std::size_t bracket = text.find('[');
  std::string_view selector;
  std::string_view rest;
  // The text between the brackets is not checked. "a[x]" with nothing after "]" keeps the default
  // threshold kLogAll, and a "=" before "[" lands in the selector and fails target validation.
  if (bracket != std::string_view::npos) {
    const std::size_t close = text.find(']', bracket);
    if (close == std::string_view::npos) return std::nullopt;
    selector = text.substr(0, bracket);
    directive.has_span_selector = true;
    rest = text.substr(close + 1);
  } else {
    const std::size_t equals = text.find('=');
    selector = text.substr(0, equals);
    // Without "=", the whole text is the target. As with "corvane", its threshold stays kLogAll,
    // which enables every level for that target.
    rest = equals == std::string_view::npos ? std::string_view{} : text.substr(equals);
  }
  if (!selector.empty()) {
    if (!is_valid_target(selector)) return std::nullopt;
    directive.target = std::string(selector);
  } else if (!directive.has_span_selector) {
    return std::nullopt;  // "=debug": a level needs a selector before "="
  }
  if (!rest.empty()) {
    // Only "=level" may follow the selector or "]". The level text is not trimmed, so "a= debug"
    // is rejected.
    if (rest.front() != '=') return std::nullopt;
    const auto threshold = parse_threshold(rest.substr(1));
    if (!threshold) return std::nullopt;
    directive.threshold = *threshold;
  }
  return directive;
}

LogFilter LogFilter::info() {
  LogFilter filter;
  filter.add(LogDirective{std::nullopt, false, static_cast<LogThreshold>(LogLevel::Info)});
  return filter;
}

std::optional<LogFilter> LogFilter::parse(std::string_view text) {
  LogFilter filter;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view piece = text.substr(0, comma);
    // Blank pieces, as in "info,,debug" or after a trailing comma, are skipped. The empty text
    // therefore gives a filter with no directives, which enables nothing.
    if (!trim_blanks(piece).empty()) {
      auto directive = parse_log_directive(piece);
      // One bad piece rejects the whole list, so from_env_value falls back to "info" rather than
      // keeping the valid pieces.
      if (!directive) return std::nullopt;
      filter.add(std::move(*directive));
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return filter;
}

LogFilter LogFilter::from_env_value(const char* value) {
  if (value == nullptr || !platform::is_valid_utf8(value)) return info();
  return parse(value).value_or(info());
}

void LogFilter::add(LogDirective directive) {
  // A later directive for the same selector replaces the earlier one, so
  // "info,debug" means "debug".
  const auto same = std::ranges::find_if(directives_, [&](const LogDirective& existing) {
    return existing.target == directive.target &&
           existing.has_span_selector == directive.has_span_selector;
  });
  if (same != directives_.end()) {
    *same = std::move(directive);
  } else {
    directives_.push_back(std::move(directive));
  }
}

bool LogFilter::enabled(LogLevel level, std::string_view target) const {
  // The matching directive with the longest target decides; a directive
  // without target matches every event with length 0.
  const LogDirective* best = nullptr;
  for (const LogDirective& directive : directives_) {
    if (directive.has_span_selector) continue;
    const std::size_t length = directive.target ? directive.target->size() : 0;
    // Targets match as byte prefixes, not at "::" boundaries: "corv" matches
    // "corvane::analysis_pipeline".
    if (directive.target && !target.starts_with(*directive.target)) continue;
    // Strictly longer wins; two matches of equal length cannot occur, because add merges identical
    // selectors and targets are never empty. Example: with "warn,corvane=debug", an Info event of
    // kLogTarget is decided by "corvane" (length 7) and passes, since 3 <= 4.
    if (best == nullptr || length > (best->target ? best->target->size() : 0)) best = &directive;
  }
  // With no matching directive the event is dropped. A threshold of kLogOff disables every level,
  // because levels start at 1.
  return best != nullptr && static_cast<LogThreshold>(level) <= best->threshold;
}

}  // namespace corvane
