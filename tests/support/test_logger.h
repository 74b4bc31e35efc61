#pragma once
// The logger of the test process: every level, no colour. Tests that look at
// log lines call use_test_logger() and capture standard output; no test
// installs another logger, so the first install is the one that counts.

#include "common/logging.h"

namespace corvane::testing {

inline void use_test_logger() {
  static const bool installed = [] {
    LoggerSettings settings;
    settings.filter = *LogFilter::parse("trace");
    settings.color = false;
    return install_logger(std::move(settings));
  }();
  (void)installed;
}

}  // namespace corvane::testing
