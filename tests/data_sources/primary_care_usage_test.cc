// "primary_care_usage.csv": header matching, trimming, the year and amount texts,
// and the failures.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "data_sources/input_fixtures.h"
#include "data_sources/primary_care_feed_runs.h"
#include "data_sources/primary_care_usage.h"
#include "support/lines.h"
#include "support/test_logger.h"

namespace corvane {
namespace {

using testing::exact_entries;
using testing::FeedRun;
using testing::kAheadAfterwards;
using testing::kAheadFirstOnThisThread;
using testing::kAheadOnAnotherThread;
using testing::kAheadOnThreeThreads;
using testing::kAlone;
using testing::kSmallRuns;
using testing::ReadAhead;
using testing::run_feed;
using testing::status_text;

struct Accumulated {
  Status status;
  ComponentMatrix matrix;
};

Accumulated accumulate_csv(const std::string& content) {
  const testing::InputFolder folder;
  Accumulated result;
  result.status =
      accumulate_primary_care_usage(folder.write("primary_care_usage.csv", content), result.matrix);
  return result;
}

// The (id, year, contacts, services) of every entry, in first-touched order.
std::vector<std::string> entries_text(const ComponentMatrix& matrix) {
  std::vector<std::string> entries;
  matrix.for_each_sums([&](std::string_view id, std::int32_t year, const PersonYearSums& c) {
    entries.push_back(std::string(id) + "|" + std::to_string(year) + "|" +
                      std::to_string(c.primary_care_contacts) + "|" +
                      std::to_string(c.primary_care_services));
  });
  return entries;
}

TEST(AccumulatePrimaryCareUsage, HeaderIgnoresAsciiCaseAndFieldsAreTrimmed) {
  const auto result = accumulate_csv("Person_ID,YEAR,Contacts\n p1 , 2019 ,x\np1,2019.0,3\n");
  ASSERT_TRUE(result.status);
  // "x" is no number and there is no services column; "2019.0" is no year.
  EXPECT_EQ(entries_text(result.matrix), std::vector<std::string>{"p1|2019|0.000000|0.000000"});
}

TEST(AccumulatePrimaryCareUsage, SumsPerPersonYearAcrossRecords) {
  const auto result = accumulate_csv(
      "year,services,person_id,contacts\r\n"
      "2019,6,p1,1\r\n"
      "2020,1,p1,2\r\n"
      "\"2019\",\"0.5\",\"p1\",\"2\"\r\n"
      "2019,,p2,\r\n");  // empty amounts give 0 but the entry exists
  ASSERT_TRUE(result.status);
  EXPECT_EQ(entries_text(result.matrix),
            (std::vector<std::string>{"p1|2019|3.000000|6.500000", "p1|2020|2.000000|1.000000",
                                      "p2|2019|0.000000|0.000000"}));
}

TEST(AccumulatePrimaryCareUsage, ManyRecordsAddUpInFileOrder) {
  // More records than the reader gathers at once; record r adds r / 100 contacts
  // (a fraction, so that the order of the sums shows) to person r % 3 in year
  // 2010 + r % 2, and skipped records sit among them.
  std::string content = "person_id,year,contacts\n";
  std::vector<double> sums(6, 0.0);
  for (int r = 0; r < 1500; ++r) {
    if (r % 97 == 0) content += " ,2010,5\n";
    content += "p" + std::to_string(r % 3) + "," + std::to_string(2010 + r % 2) + "," +
               std::to_string(r) + "e-2\n";
    sums[(r % 3) * 2 + r % 2] += r / 100.0;
  }
  const auto result = accumulate_csv(content);
  ASSERT_TRUE(result.status);
  ASSERT_EQ(result.matrix.size(), 6U);
  for (int person = 0; person < 3; ++person) {
    for (int year = 0; year < 2; ++year) {
      const auto* e = result.matrix.find_sums("p" + std::to_string(person), 2010 + year);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->primary_care_contacts, sums[person * 2 + year]) << person << " " << year;
    }
  }
}

TEST(AccumulatePrimaryCareUsage, IdsAreTrimmedOfUnicodeWhiteSpace) {
  // No-break space, ideographic space, tab; a blank-only id skips the record.
  const auto result = accumulate_csv(
      "person_id,year,contacts\n"
      "\xC2\xA0P1\xE3\x80\x80,2019,1\n"
      "\"\tP1 \",2019,2\n"
      "\" \xE2\x80\x83 \",2019,5\n"
      ",2019,7\n");
  ASSERT_TRUE(result.status);
  EXPECT_EQ(entries_text(result.matrix), std::vector<std::string>{"P1|2019|3.000000|0.000000"});
}

TEST(AccumulatePrimaryCareUsage, YearTexts) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> year;
  };
  const std::vector<Case> cases = {
      {"2019", 2019},
      {" 2019\t", 2019},
      {"+2019", 2019},
      {"-5", -5},
      {"0002019", 2019},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"2019.0", std::nullopt},
      {"2019e0", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"20 19", std::nullopt},
      {"0x7E3", std::nullopt},
      {"\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x91\xEF\xBC\x99", std::nullopt},  // full-width digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("year \"") + c.text + "\"");
    const auto result = accumulate_csv(std::string("person_id,year\np,\"") + c.text + "\"\n");
    ASSERT_TRUE(result.status);
    if (c.year) {
      EXPECT_NE(result.matrix.find_sums("p", *c.year), nullptr);
      EXPECT_EQ(result.matrix.size(), 1U);
    } else {
      EXPECT_TRUE(result.matrix.empty());
    }
  }
}

TEST(AccumulatePrimaryCareUsage, AmountTexts) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* text;
    double value;  // NaN: a NaN
  };
  const std::vector<Case> cases = {
      {"3", 3},
      {" 2.5 ", 2.5},
      {"+4", 4},
      {"-1", -1},
      {".5", 0.5},
      {"5.", 5},
      {"1e3", 1000},
      {"1E-2", 0.01},
      {"007", 7},
      {"0", 0},
      // Whole numbers near and beyond the exact digits of a double.
      {"999999999999999", 999999999999999.0},
      {"-000000000000001", -1},
      {"9999999999999999", 1e16},
      {"12345678901234567890", 12345678901234567168.0},
      {"inf", kInf},
      {"-Infinity", -kInf},
      {"INF", kInf},
      {"nan", std::nan("")},
      {"-NaN", std::nan("")},
      // Beyond the range of a double: rounded like any decimal number.
      {"1e400", kInf},
      {"-1e400", -kInf},
      {"1e-400", 0},
      {"3e-324", 4.9406564584124654e-324},
      // Not decimal numbers: 0.
      {"", 0},
      {"x", 0},
      {"1,5", 0},
      {"1e", 0},
      {"e5", 0},
      {".", 0},
      {"--1", 0},
      {"+-1", 0},
      {"0x10", 0},
      {"nan(1)", 0},
      {"infinit", 0},
      {"in", 0},
      {"1 000", 0},
      {"\xD9\xA1", 0},  // Arabic-Indic digit one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("amount \"") + c.text + "\"");
    const auto result = accumulate_csv(std::string("person_id,year,contacts,services\np,2019,\"") +
                                       c.text + "\",\"" + c.text + "\"\n");
    ASSERT_TRUE(result.status);
    const PersonYearSums* entry = result.matrix.find_sums("p", 2019);
    ASSERT_NE(entry, nullptr);
    for (const double got : {entry->primary_care_contacts, entry->primary_care_services}) {
      if (std::isnan(c.value)) {
        EXPECT_TRUE(std::isnan(got)) << got;
      } else {
        EXPECT_EQ(got, c.value);
      }
    }
  }
}

TEST(AccumulatePrimaryCareUsage, HeaderColumns) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> entries;  // empty with missing: the MissingInput failure
    bool missing = false;
  };
  const std::vector<Case> cases = {
      {"first of two matching columns counts",
       "person_id,PERSON_ID,year\na,b,2019\n",
       {"a|2019|0.000000|0.000000"}},
      {"header fields are not trimmed", " person_id,year\na,2019\n", {}, true},
      {"no year column", "person_id,years\na,2019\n", {}, true},
      {"empty file", "", {}, true},
      {"only line breaks", "\n\r\n", {}, true},
      {"header only", "person_id,year,contacts,services\n", {}},
      {"byte order mark", "\xEF\xBB\xBFperson_id,year\na,2019\n", {"a|2019|0.000000|0.000000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = accumulate_csv(c.content);
    if (c.missing) {
      ASSERT_FALSE(result.status);
      EXPECT_EQ(result.status.error().kind(), PipelineError::Kind::MissingInput);
      EXPECT_EQ(result.status.error().text(), "primary_care_usage.csv missing person_id/year");
    } else {
      ASSERT_TRUE(result.status) << pipeline_error_display_fmt(result.status.error());
      EXPECT_EQ(entries_text(result.matrix), c.entries);
    }
  }
}

TEST(AccumulatePrimaryCareUsage, MalformedRecordsFailWithTheirPosition) {
  struct Case {
    const char* name;
    std::string content;
    CsvErrorKind kind;
    std::uint64_t line;
  };
  const std::vector<Case> cases = {
      {"extra field", "person_id,year,contacts\np1,2019,1\np2,2019,1,9\n",
       CsvErrorKind::UnequalLengths, 3},
      {"missing field", "person_id,year,contacts\np1,2019\n", CsvErrorKind::UnequalLengths, 2},
      {"bad UTF-8 in a record", "person_id,year\np1,2019\n\xFFp,2019\n", CsvErrorKind::Utf8, 3},
      {"bad UTF-8 in the header", "person_id,year\xC0\np1,2019\n", CsvErrorKind::Utf8, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = accumulate_csv(c.content);
    ASSERT_FALSE(result.status);
    ASSERT_EQ(result.status.error().kind(), PipelineError::Kind::Csv);
    const CsvError* csv = result.status.error().as_csv();
    ASSERT_NE(csv, nullptr);
    EXPECT_EQ(csv->kind, c.kind);
    ASSERT_TRUE(csv->position.has_value());
    EXPECT_EQ(csv->position->line, c.line);
  }
}

TEST(AccumulatePrimaryCareUsage, NoPathReadsNothingAndAnUnopenableFileIsACsvError) {
  ComponentMatrix matrix;
  EXPECT_TRUE(accumulate_primary_care_usage(std::nullopt, matrix));
  EXPECT_TRUE(matrix.empty());

  const testing::InputFolder folder;
  for (const auto& path : {folder.file("absent.csv"), folder.path()}) {
    const Status status = accumulate_primary_care_usage(path, matrix);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().kind(), PipelineError::Kind::Csv);
  }
}

// ---- reading ahead on other threads -------------------------------------

// Records beyond what is ever read ahead in small runs, so a reader ahead has
// to wait for room: record r adds r / 100 contacts (a fraction, so the order of
// the sums shows) to person r % 7919 in year 2000 + r % 3. An unusable year
// every 1000 records gives the file a warning line.
std::string many_records(std::size_t count) {
  std::string content = "person_id,year,contacts\n";
  for (std::size_t r = 0; r < count; ++r) {
    const bool unusable_year = r % 1000 == 999;
    content += "p" + std::to_string(r % 7919) + "," +
               (unusable_year ? std::string("later") : std::to_string(2000 + r % 3)) + "," +
               std::to_string(r) + "e-2\n";
  }
  return content;
}

// About ten times as many records as are read ahead in small runs.
constexpr std::size_t kManyRecords =
    10 * PrimaryCareUsageFeed::kRunsAhead * kSmallRuns.run_bytes / 16;

TEST(PrimaryCareUsageFeed, ReadingAheadChangesNoSumNorOrderNorWarning) {
  const testing::InputFolder folder;
  const auto path = folder.write("primary_care_usage.csv", many_records(kManyRecords));
  const FeedRun alone = run_feed(path, true, kAlone, PrimaryCareReading{.run_bytes = 0});
  ASSERT_TRUE(alone.status);
  ASSERT_EQ(alone.matrix.size(), 7919U * 3);
  EXPECT_THAT(
      alone.lines,
      ::testing::ElementsAre(" WARN primary_care_usage.csv: no column services (columns: "
                             "person_id, year, contacts); services counts as 0 in all 81,920 rows",
                             " WARN primary_care_usage.csv: 81 of 81,920 values of year are not "
                             "years; their records are not used"));
  const auto expected = exact_entries(alone.matrix);
  for (int repeat = 0; repeat < 3; ++repeat) {
    for (const auto& read_ahead : {kAheadOnAnotherThread, kAheadOnThreeThreads}) {
      const FeedRun ahead = run_feed(path, true, read_ahead);
      ASSERT_TRUE(ahead.status);
      EXPECT_EQ(exact_entries(ahead.matrix), expected);
      EXPECT_EQ(ahead.lines, alone.lines);
    }
  }
  // The runs of the program's own size, too.
  const FeedRun default_runs = run_feed(path, true, kAheadOnThreeThreads, PrimaryCareReading{});
  ASSERT_TRUE(default_runs.status);
  EXPECT_EQ(exact_entries(default_runs.matrix), expected);
  EXPECT_EQ(default_runs.lines, alone.lines);
  for (const auto& read_ahead : {kAlone, kAheadFirstOnThisThread, kAheadAfterwards}) {
    const FeedRun run = run_feed(path, true, read_ahead);
    ASSERT_TRUE(run.status);
    EXPECT_EQ(exact_entries(run.matrix), expected);
    EXPECT_EQ(run.lines, alone.lines);
  }
}

TEST(PrimaryCareUsageFeed, WithoutAMatrixTheFileIsStillReadToItsEnd) {
  const testing::InputFolder folder;
  const auto path = folder.write("primary_care_usage.csv", many_records(kManyRecords));
  for (bool other_thread : {false, true}) {
    SCOPED_TRACE(other_thread);
    const FeedRun run = run_feed(path, false, other_thread ? kAheadOnThreeThreads : kAlone);
    ASSERT_TRUE(run.status);
    EXPECT_TRUE(run.matrix.empty());
    EXPECT_THAT(run.lines, ::testing::ElementsAre(::testing::HasSubstr("no column services"),
                                                  ::testing::HasSubstr("81 of 81,920 values")));
  }
}

TEST(PrimaryCareUsageFeed, AFailureFarIntoTheFileKeepsItsPositionAndWarnsNothing) {
  // Good records well beyond what is read ahead, then one field too many.
  std::string content = many_records(kManyRecords);
  content += "p1,2001,1,9\np2,2001,1\n";
  const testing::InputFolder folder;
  const auto path = folder.write("primary_care_usage.csv", content);
  for (const auto& read_ahead : {kAlone, kAheadOnAnotherThread, kAheadOnThreeThreads}) {
    const FeedRun run = run_feed(path, true, read_ahead);
    ASSERT_FALSE(run.status);
    const CsvError* csv = run.status.error().as_csv();
    ASSERT_NE(csv, nullptr);
    EXPECT_EQ(csv->kind, CsvErrorKind::UnequalLengths);
    ASSERT_TRUE(csv->position.has_value());
    EXPECT_EQ(csv->position->line, kManyRecords + 2);
    EXPECT_TRUE(run.lines.empty());
  }
}

TEST(PrimaryCareUsageFeed, AbandoningReleasesAReaderWaitingForRoom) {
  const testing::InputFolder folder;
  const auto path = folder.write("primary_care_usage.csv", many_records(kManyRecords));
  PrimaryCareUsageFeed feed(path, kSmallRuns);
  std::thread reader([&] { feed.read_ahead(true); });
  feed.abandon();
  reader.join();  // hangs if the reader kept waiting
  SUCCEED();
}

TEST(PrimaryCareUsageFeed, NoPathGivesNoRecordsAndAFileErrorComesFromTheAdding) {
  {
    PrimaryCareUsageFeed absent(std::nullopt);
    absent.read_ahead(false);
    ComponentMatrix matrix;
    EXPECT_TRUE(absent.add_to(&matrix));
    EXPECT_TRUE(matrix.empty());
  }
  const testing::InputFolder folder;
  for (const auto& read_ahead :
       {kAlone, kAheadOnAnotherThread, kAheadOnThreeThreads, kAheadFirstOnThisThread}) {
    const FeedRun missing = run_feed(folder.file("absent.csv"), true, read_ahead);
    ASSERT_FALSE(missing.status);
    EXPECT_EQ(missing.status.error().kind(), PipelineError::Kind::Csv);
    EXPECT_TRUE(missing.matrix.empty());
  }
}

// ---- the same records, read whole or in runs -----------------------------

// Files whose record ends are hard to find, each read whole and in runs of
// a few bytes (so runs end inside quoted fields and between CR and LF, and the
// file is read a few bytes at a time), with several threads or none reading
// ahead: the sums, their order, the WARN lines and the error must be the same.
TEST(PrimaryCareUsageFeed, RunsReadWhatTheWholeReadingReads) {
  // Many records, so that a fault sits early or late among many runs.
  std::string plain;
  for (int r = 0; r < 120; ++r) {
    plain += fmt::format("p{},{},{}.25,{}\n", r % 17, 2010 + r % 4, r, r % 5 == 0 ? "x" : "1");
  }
  const std::string header = "person_id,year,contacts,services\n";
  struct Case {
    const char* name;
    std::string content;
  };
  const std::vector<Case> cases = {
      {"plain", header + plain},
      {"quoted ids with line breaks and quotes",
       header + "\"p\n1\",2019,1,2\n\"p\"\"2\",2019,\"3\r\n\",4\n" + plain +
           "\"p\r3\",\"2020\",\"\"\"\",5\n\"p\n1\",2019,1,2\n"},
      {"crlf", "person_id,year,contacts\r\np1,2019,1\r\n\"p\r\n2\",2019,2\r\np1,2019,3\r\n"},
      {"cr only", "person_id,year,contacts\rp1,2019,1\rp2,2019,2\r\rp1,2019,3\r"},
      {"empty lines", "\n\r\nperson_id,year\n\np1,2019\n\r\n\n\rp2,2020\n\n" + plain + "\n\n"},
      {"no final line break", header + plain + "p9,2019,1,2"},
      {"ends inside quotes", header + plain + "p9,2019,\"1,2\n"},
      {"byte order mark", "\xEF\xBB\xBF" + header + plain},
      {"quotes inside fields", header + "p\"1,2019,1\"x,\"2\"y\n" + plain},
      {"bad record early", header + "p1,2019,1,2\np2,2019,1\n" + plain},
      {"bad record late", header + plain + "p1,2019,1,2,3\n" + plain},
      {"bad utf-8 late", header + plain + "p\xC3(,2019,1,2\n" + plain},
      {"bad record in a quoted multi-line field", header + plain + "p1,\"20\n19\",1\n" + plain},
      {"too many fields in a long record",
       header + plain + "p1,2019,1,2,\"" + std::string(5000, 'z') + "\n\"\n" + plain},
      {"blank ids and years, unusable values",
       header + " ,2019,1,2\np1, ,1,2\np1,20x9,1,2\np1,2019,one,two\n" + plain},
      {"missing optional columns", "Year,PERSON_ID\n2019,p1\n,p2\n2020,\n"},
      {"header only", header},
      {"missing year column", "person_id,years\np1,2019\n"},
      {"empty file", ""},
  };
  const testing::InputFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = folder.write("primary_care_usage.csv", c.content);
    const FeedRun whole = run_feed(path, true, kAlone, PrimaryCareReading{.run_bytes = 0});
    for (const std::size_t run_bytes : {std::size_t{1}, std::size_t{60}}) {
      for (const auto& read_ahead : {kAlone, kAheadOnAnotherThread, kAheadOnThreeThreads}) {
        SCOPED_TRACE(run_bytes);
        const FeedRun runs = run_feed(path, true, read_ahead,
                                      PrimaryCareReading{.run_bytes = run_bytes, .file_block = 5});
        EXPECT_EQ(status_text(runs.status), status_text(whole.status));
        EXPECT_EQ(exact_entries(runs.matrix), exact_entries(whole.matrix));
        EXPECT_EQ(runs.lines, whole.lines);
      }
    }
  }
}

// Whole, and in runs of a single record or of a few with threads reading ahead
// or none, the file read a few bytes at a time.
void for_each_reading(std::size_t max_record_bytes,
                      const std::function<void(const std::string&, const PrimaryCareReading&,
                                               const ReadAhead&)>& check) {
  check("whole",
        PrimaryCareReading{.run_bytes = 0, .file_block = 16, .max_record_bytes = max_record_bytes},
        kAlone);
  const std::pair<const char*, ReadAhead> aheads[] = {{"alone", kAlone},
                                                      {"another thread", kAheadOnAnotherThread},
                                                      {"three threads", kAheadOnThreeThreads}};
  for (const std::size_t run_bytes : {std::size_t{1}, std::size_t{60}}) {
    for (const auto& [name, ahead] : aheads) {
      check(fmt::format("runs of {} bytes, {}", run_bytes, name),
            PrimaryCareReading{
                .run_bytes = run_bytes, .file_block = 16, .max_record_bytes = max_record_bytes},
            ahead);
    }
  }
}

// A quote that never closes used to swallow every record after it, leaving the
// run with part of the file. It now fails at the record it opens in, however
// the file is cut into runs.
TEST(PrimaryCareUsageFeed, AQuoteLeftOpenFailsAtItsRecordHoweverTheFileIsRead) {
  const std::string header = "person_id,year,contacts,services\n";
  std::vector<std::string> records;
  for (int r = 0; r < 120; ++r)
    records.push_back(fmt::format("p{},{},{},1\n", r % 17, 2010 + r % 4, r));
  const testing::InputFolder folder;
  for (const std::size_t k : {0u, 1u, 59u, 119u}) {
    for (const std::size_t field : {0u, 3u}) {
      std::string content = header;
      for (std::size_t r = 0; r < k; ++r) content += records[r];
      const std::size_t byte = content.size();
      std::string bad = records[k];
      std::size_t at = 0;
      for (std::size_t f = 0; f < field; ++f) at = bad.find(',', at) + 1;
      bad.insert(at, "\"");
      content += bad;
      for (std::size_t r = k + 1; r < records.size(); ++r) content += records[r];
      const auto path = folder.write("primary_care_usage.csv", content);
      for_each_reading(
          platform::CsvReader::kMaxRecordBytes,
          [&](const std::string& name, const PrimaryCareReading& how, const ReadAhead& ahead) {
            SCOPED_TRACE(fmt::format("record {}, field {}, {}", k, field, name));
            const FeedRun run = run_feed(path, true, ahead, how);
            ASSERT_FALSE(run.status);
            const CsvError* csv = run.status.error().as_csv();
            ASSERT_NE(csv, nullptr);
            EXPECT_EQ(csv->kind, CsvErrorKind::UnclosedQuote);
            ASSERT_TRUE(csv->position.has_value());
            EXPECT_EQ(csv->position->record, k + 1);
            EXPECT_EQ(csv->position->line, k + 2);
            EXPECT_EQ(csv->position->byte, byte);
            EXPECT_EQ(csv->field, field);
            EXPECT_EQ(csv->path, path);
            EXPECT_TRUE(run.lines.empty());
          });
    }
  }
}

// Whether a record over the limit was refused used to depend on where it
// started against the reader's refills. A record at the limit is read and one a
// byte longer is refused, wherever it starts and however the file is read.
TEST(PrimaryCareUsageFeed, ARecordOverTheLimitFailsWhereverItStarts) {
  constexpr std::size_t kLimit = 64;
  const testing::InputFolder folder;
  for (std::size_t lead = 0; lead <= 40; ++lead) {
    for (const std::size_t bytes : {kLimit, kLimit + 1}) {
      // The long record's services are zeros: 0, however many.
      const std::string content = "person_id,year,contacts,services\nq" + std::string(lead, 'z') +
                                  ",2019,1,1\np1,2019,1," + std::string(bytes - 10, '0') +
                                  "\np2,2019,1,1\n";
      const auto path = folder.write("primary_care_usage.csv", content);
      for_each_reading(kLimit, [&](const std::string& name, const PrimaryCareReading& how,
                                   const ReadAhead& ahead) {
        SCOPED_TRACE(fmt::format("after {} bytes, {} bytes, {}", lead, bytes, name));
        const FeedRun run = run_feed(path, true, ahead, how);
        if (bytes == kLimit) {
          ASSERT_TRUE(run.status) << pipeline_error_display_fmt(run.status.error());
          EXPECT_EQ(run.matrix.size(), 3u);
          return;
        }
        ASSERT_FALSE(run.status);
        EXPECT_EQ(pipeline_error_display_fmt(run.status.error()),
                  "csv error: " + path.string() + ": record at line 3 is longer than 64 bytes");
        EXPECT_TRUE(run.lines.empty());
      });
    }
  }
}

}  // namespace
}  // namespace corvane
