// The primary-care feed at any number of threads against the one-thread reading,
// on generated files: quoted notes longer than a block with line breaks inside,
// starting anywhere against the blocks and the runs, and one fault set before,
// inside or after such a note. Every reading must give the same sums in the
// same order, the same WARN lines, or the same error at the same record,
// line and field.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "data_sources/input_fixtures.h"
#include "data_sources/primary_care_feed_runs.h"
#include "platform/tests/generated_csv.h"

namespace corvane {
namespace {

// Ids, years and amounts that mostly count, quoted now and then, with line
// breaks in some ids; notes of any kind.
std::string primary_care_cell(std::mt19937_64& random, std::size_t column) {
  const auto pick = [&](std::size_t count) { return random() % count; };
  const auto quoted_now_and_then = [&](std::string text) {
    return pick(4) == 0 ? "\"" + text + "\"" : text;
  };
  switch (column) {
    case 0:
      if (pick(6) == 0) return fmt::format("\"p\n{}\"", pick(5));
      return quoted_now_and_then(fmt::format("p{}", pick(7)));
    case 1:
      if (pick(12) == 0) return pick(2) == 0 ? "" : "later";
      return quoted_now_and_then(std::to_string(2010 + pick(4)));
    case 2:
    case 3:
      if (pick(10) == 0) return "one";
      return quoted_now_and_then(fmt::format("{}.5", pick(9)));
    default:
      return platform::testing::short_cell(random);
  }
}

TEST(PrimaryCareUsageFeed, GeneratedFilesReadAlikeAtAnyThreadCount) {
  constexpr std::uint64_t kSeeds = 250;
  constexpr std::size_t kLimit = 300;
  const testing::InputFolder folder;
  const std::vector<std::pair<int, testing::ReadAhead>> aheads = {
      {1, testing::kAlone},
      {2, testing::ahead_on_threads(1)},
      {3, testing::ahead_on_threads(2)},
      {8, testing::ahead_on_threads(7)}};
  std::size_t failed = 0;
  for (std::uint64_t seed = 0; seed < kSeeds; ++seed) {
    const std::size_t block = std::size_t{8} << (seed % 4);
    platform::testing::CsvRecipe recipe;
    recipe.header = {"person_id", "year", "contacts", "services", "note"};
    recipe.long_column = 4;
    recipe.block_size = block;
    recipe.max_record_bytes = kLimit;
    recipe.cell = primary_care_cell;
    const platform::testing::GeneratedCsv generated = platform::testing::generate_csv(seed, recipe);
    SCOPED_TRACE(generated.description);
    const auto path = folder.write("primary_care_usage.csv", generated.text);
    // One thread reads the file whole, as a run on one OpenMP thread does.
    const testing::FeedRun whole = testing::run_feed(
        path, true, testing::kAlone,
        PrimaryCareReading{.run_bytes = 0, .file_block = block, .max_record_bytes = kLimit});
    const std::string whole_status =
        whole.status ? "ok" : pipeline_error_debug_fmt(whole.status.error());
    if (!whole.status) ++failed;
    for (const std::size_t run_bytes : {1u, 60u, 400u}) {
      for (const auto& [threads, ahead] : aheads) {
        SCOPED_TRACE(fmt::format("runs of {} bytes, {} threads", run_bytes, threads));
        const testing::FeedRun runs = testing::run_feed(
            path, true, ahead,
            PrimaryCareReading{
                .run_bytes = run_bytes, .file_block = block, .max_record_bytes = kLimit});
        EXPECT_EQ(runs.status ? "ok" : pipeline_error_debug_fmt(runs.status.error()), whole_status);
        EXPECT_EQ(testing::exact_entries(runs.matrix), testing::exact_entries(whole.matrix));
        EXPECT_EQ(runs.lines, whole.lines);
      }
    }
    if (::testing::Test::HasFailure()) return;
  }
  // Both kinds of file were made: those that read and those that fail.
  EXPECT_GT(failed, kSeeds / 2);
  EXPECT_LT(failed, kSeeds - kSeeds / 10);
}

}  // namespace
}  // namespace corvane
