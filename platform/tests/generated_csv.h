#pragma once
// CSV texts made to find where reading a file in runs parts ways with reading
// it whole: quoted fields longer than the reader's block, with LF, CR LF, CR
// and doubled quotes inside, starting before, on and after block boundaries;
// records at the length limit; and at most one fault, placed before, inside or
// after such a field. The same seed gives the same text.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace platform::testing {

enum class CsvFault {
  kNone,
  kOpenQuote,  // a quote that opens a field and may never close
  kRagged,     // a record with a field more or fewer than the header
  kBadUtf8,    // a byte that is no UTF-8
  kOverLimit,  // a record longer than the limit
};
enum class FaultPlace { kBefore, kInside, kAfter };  // the long field the fault is set by

struct CsvRecipe {
  std::vector<std::string> header;
  std::size_t long_column = 0;  // where the long quoted fields go
  std::size_t block_size = 16;  // the reader's: long fields are longer
  std::size_t max_record_bytes = 400;
  std::size_t records = 30;
  // The text of a cell of another column as it stands in the file (quoted or
  // not); none: short text of every kind.
  std::function<std::string(std::mt19937_64&, std::size_t column)> cell;
};

struct GeneratedCsv {
  std::string text;
  CsvFault fault = CsvFault::kNone;
  FaultPlace place = FaultPlace::kBefore;
  std::size_t long_records = 0;  // records with a field longer than a block
  std::string description;       // the seed and what was made, for failure messages
};

GeneratedCsv generate_csv(std::uint64_t seed, const CsvRecipe& recipe);

// A short cell of any kind: empty, plain (with a quote inside now and then),
// quoted with commas, line breaks and doubled quotes, or non-ASCII.
std::string short_cell(std::mt19937_64& random);

}  // namespace platform::testing
