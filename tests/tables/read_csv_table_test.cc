/*
 * Tests read_table_header and read_remaining_records on CsvReaders built from text. Header names
 * keep their spaces and lose only CSV quoting. Zero bytes read as a header without fields. Each
 * later record is checked for field count and UTF-8, and failures come back as Csv errors.
 */
#include "tables/read_csv_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

using platform::CsvReader;

TEST(ReadCsvTable, HeaderAsReadUntrimmed) {
  // The leading UTF-8 byte order mark is not part of the first name; the spaces stay, the doubled
  // quote becomes one and CRLF ends records.
  CsvReader reader = CsvReader::from_text("\xEF\xBB\xBF a ,b,\"c\"\"d\"\r\n 1 ,2,3\r\n");
  auto header = read_table_header(reader);
  ASSERT_TRUE(header) << pipeline_error_debug_fmt(header.error());
  EXPECT_EQ(*header, (std::vector<std::string>{" a ", "b", "c\"d"}));
  EXPECT_TRUE(read_remaining_records(reader));
}

TEST(ReadCsvTable, ZeroBytesIsATableWithoutFields) {
  CsvReader reader = CsvReader::from_text("");
  auto header = read_table_header(reader);
  ASSERT_TRUE(header);
  EXPECT_TRUE(header->empty());
  EXPECT_TRUE(read_remaining_records(reader));
}

TEST(ReadCsvTable, EveryRemainingRecordIsChecked) {
  // The bodies have too few fields, too many fields and a byte that is not UTF-8; each header
  // reads fine, and the fault shows only in the remaining records.
  for (const std::string text : {"a,b\n1,2\n3\n", "a,b\n1,2\n3,4,5\n", "a,b\n1,\xFF\n"}) {
    CsvReader reader = CsvReader::from_text(text);
    ASSERT_TRUE(read_table_header(reader));
    const Status rest = read_remaining_records(reader);
    ASSERT_FALSE(rest) << text;
    EXPECT_EQ(rest.error().kind(), PipelineError::Kind::Csv) << text;
  }
  // A bad byte in the header already fails the header read.
  CsvReader bad_header = CsvReader::from_text("a\xC3,b\n1,2\n");
  auto header = read_table_header(bad_header);
  ASSERT_FALSE(header);
  EXPECT_EQ(header.error().kind(), PipelineError::Kind::Csv);
}

}  // namespace
}  // namespace corvane
