// Reading a file in runs must give what one reader reading it whole gives, for
// every shape of text and not only the cases chosen by hand: the same records
// at the same positions, or the same error at the same record and field.
#include <cstdint>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/csv/csv_reader.h"
#include "platform/tests/csv_read_log.h"
#include "platform/tests/generated_csv.h"

namespace platform {
namespace {

using testing::CsvFault;
using testing::LongRecordCall;

TEST(CsvReaderGenerated, RunsReadWhatOneReaderReads) {
  constexpr std::uint64_t kSeeds = 1500;
  constexpr std::size_t kLimit = 300;
  std::size_t long_records_read_alone = 0;
  std::size_t errors[4] = {};
  for (std::uint64_t seed = 0; seed < kSeeds; ++seed) {
    const std::size_t block = std::size_t{8} << (seed % 4);  // 8 to 64 bytes
    testing::CsvRecipe recipe;
    recipe.header = {"a", "b", "c"};
    recipe.long_column = seed % 3;
    recipe.block_size = block;
    recipe.max_record_bytes = kLimit;
    const testing::GeneratedCsv generated = testing::generate_csv(seed, recipe);
    SCOPED_TRACE(generated.description);
    testing::TempFile file(generated.text);
    auto reader = CsvReader::open(file.path(), block, kLimit);
    ASSERT_TRUE(reader);
    const testing::ReadLog whole = testing::read_all(std::move(*reader));
    if (whole.error) ++errors[static_cast<int>(whole.error->kind)];

    auto large_blocks = CsvReader::open(file.path(), CsvReader::kDefaultBlockSize, kLimit);
    ASSERT_TRUE(large_blocks);
    testing::expect_same_read(testing::read_all(std::move(*large_blocks)), whole, "whole");
    for (const std::size_t run_bytes : {1u, 40u, 300u}) {
      for (const LongRecordCall call :
           {LongRecordCall::kAtOnce, LongRecordCall::kAfterCuttingAgain}) {
        testing::RunCounts counts;
        testing::expect_same_read(
            testing::read_in_runs(file.path(), block, run_bytes, &counts, kLimit, call), whole,
            fmt::format("runs of {} bytes, long records read {}", run_bytes,
                        call == LongRecordCall::kAtOnce ? "at once" : "after cutting again"));
        long_records_read_alone += counts.long_records;
      }
    }
    if (::testing::Test::HasFailure()) return;
  }
  // The texts reached what they are for: records read on their own, and every
  // kind of error.
  EXPECT_GT(long_records_read_alone, kSeeds);
  for (const std::size_t count : errors) EXPECT_GT(count, kSeeds / 50);
}

}  // namespace
}  // namespace platform
