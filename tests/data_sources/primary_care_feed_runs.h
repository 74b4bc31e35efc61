#pragma once
// Reading "primary_care_usage.csv" through a PrimaryCareUsageFeed in tests:
// whole, or in runs with threads reading ahead beside the adding, and what a
// reading gave, to set readings against one another.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "data_sources/component_matrix.h"
#include "data_sources/primary_care_usage.h"
#include "support/lines.h"
#include "support/test_logger.h"

namespace corvane::testing {

// Runs of a few records, so that files of a few hundred kB make many more runs
// than are ever held ahead and the runs' ends fall everywhere.
inline constexpr PrimaryCareReading kSmallRuns{.run_bytes = 4096, .file_block = 1000};

// Entries with their sums printed exactly, in first-touched order.
inline std::vector<std::string> exact_entries(const ComponentMatrix& matrix) {
  std::vector<std::string> entries;
  matrix.for_each_sums([&](std::string_view id, std::int32_t year, const PersonYearSums& c) {
    entries.push_back(
        fmt::format("{}|{}|{}|{}", id, year, c.primary_care_contacts, c.primary_care_services));
  });
  return entries;
}

struct FeedRun {
  Status status;
  ComponentMatrix matrix;
  std::vector<std::string> lines;
};

// How read_ahead runs beside add_to: given the feed and the adding.
using ReadAhead = std::function<void(PrimaryCareUsageFeed&, const std::function<void()>&)>;

// Adds the file through a feed, with `read_ahead` alongside.
inline FeedRun run_feed(const std::filesystem::path& path, bool add, const ReadAhead& read_ahead,
                        PrimaryCareReading reading = kSmallRuns) {
  use_test_logger();
  FeedRun run;
  ::testing::internal::CaptureStdout();
  {
    PrimaryCareUsageFeed feed(path, reading);
    read_ahead(feed, [&] { run.status = feed.add_to(add ? &run.matrix : nullptr); });
  }
  run.lines = lines_of(::testing::internal::GetCapturedStdout());
  return run;
}

// `threads` threads reading ahead while this one adds, as a run on
// `threads` + 1 OpenMP threads reads the file.
inline ReadAhead ahead_on_threads(int threads) {
  return [threads](PrimaryCareUsageFeed& feed, const std::function<void()>& add) {
    std::vector<std::thread> readers;
    for (int i = 0; i < threads; ++i) readers.emplace_back([&] { feed.read_ahead(true); });
    add();
    for (std::thread& reader : readers) reader.join();
  };
}

inline const ReadAhead kAlone = [](PrimaryCareUsageFeed&, const std::function<void()>& add) {
  add();
};
inline const ReadAhead kAheadOnAnotherThread = ahead_on_threads(1);
inline const ReadAhead kAheadOnThreeThreads = ahead_on_threads(3);
inline const ReadAhead kAheadFirstOnThisThread = [](PrimaryCareUsageFeed& feed,
                                                    const std::function<void()>& add) {
  feed.read_ahead(false);  // must return although nobody takes its blocks yet
  add();
  feed.read_ahead(false);  // after the adding: nothing left to do
};
inline const ReadAhead kAheadAfterwards = [](PrimaryCareUsageFeed& feed,
                                             const std::function<void()>& add) {
  add();
  feed.read_ahead(true);  // the adding has finished: returns at once
};

inline std::string status_text(const Status& status) {
  return status ? "ok" : pipeline_error_display_fmt(status.error());
}

}  // namespace corvane::testing
