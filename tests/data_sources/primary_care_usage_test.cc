// "primary_care_usage.csv": header matching, trimming, the year and amount texts,
// and the failures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "data_sources/input_fixtures.h"
#include "data_sources/primary_care_usage.h"

namespace corvane {
namespace {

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

}  // namespace
}  // namespace corvane
