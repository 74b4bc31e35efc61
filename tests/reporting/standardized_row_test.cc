/*
 * Checks that push_standardized_row appends one StandardizedRow holding its own copies of domain,
 * table, metric, value and the dimensions record. It also checks how write_csv_table renders a
 * bundle: a fixed header, absent or empty dimensions as empty fields, numbers with at least one
 * decimal, NaN and infinities as text, and CSV quoting. bundle_text returns the whole file, header
 * included.
 */
#include "reporting/standardized_row.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tables/write_csv_table.h"

namespace corvane {
namespace {

// Gives the fixed column order every bundle file starts with, and every expected record below
// follows it.
constexpr const char* kHeader =
    "domain,table,metric,value,cohort_type,group,year,followup_year,component,age_band,sex,"
    "endpoint,model,discount_rate,analysis\n";

std::string bundle_text(const std::vector<StandardizedRow>& bundle) {
  const testing::TempDir folder;
  const Status written = write_csv_table(folder.folder(), "bundle", bundle);
  EXPECT_TRUE(written);
  return folder.table("bundle");
}

TEST(PushStandardizedRow, CopiesTextsDimensionsAndValue) {
  StandardizedDimensions dimensions;
  dimensions.cohort_type = "matched";
  dimensions.group = "scd";
  dimensions.year = 2019;
  dimensions.followup_year = 3;
  dimensions.component = "lmdb";
  dimensions.age_band = "6-11";
  dimensions.sex = "female";
  dimensions.endpoint = "cumulative_10y";
  dimensions.model = "two_part";
  dimensions.discount_rate = 0.035;
  dimensions.analysis = "winsorized_99";
  std::vector<StandardizedRow> bundle;
  std::string metric = "total_cost";
  push_standardized_row(bundle, "protocol", "some_table", metric, -1.5, dimensions);

  // Nothing of the row refers back to the caller's texts or record.
  metric = "changed";
  // The snapshot is taken after the push but before the edits below. Comparing the row with it
  // shows the row kept its own copy of the dimensions.
  const StandardizedDimensions pushed = dimensions;
  dimensions.cohort_type = "full";
  dimensions.year.reset();
  dimensions.discount_rate = 0.5;

  ASSERT_EQ(bundle.size(), 1u);
  const StandardizedRow& row = bundle[0];
  EXPECT_EQ(row.domain, "protocol");
  EXPECT_EQ(row.table, "some_table");
  EXPECT_EQ(row.metric, "total_cost");
  EXPECT_EQ(row.value, -1.5);
  EXPECT_EQ(row.dimensions, pushed);
  // All eleven dimension columns are filled, so the record shows each one in its header position.
  EXPECT_EQ(bundle_text(bundle),
            std::string(kHeader) +
                "protocol,some_table,total_cost,-1.5,matched,scd,2019,3,lmdb,6-11,female,"
                "cumulative_10y,two_part,0.035,winsorized_99\n");
}

// The same dimensions record is passed for both metrics, and the two rows are written in push
// order.
TEST(PushStandardizedRow, OneRecordServesEveryMetricAndRowsKeepTheirOrder) {
  StandardizedDimensions dimensions;
  dimensions.cohort_type = "full";
  dimensions.group = "scd";
  dimensions.year = 2019;
  std::vector<StandardizedRow> bundle;
  push_standardized_row(bundle, "descriptive", "descriptive_annual_by_scd", "persons", 250,
                        dimensions);
  push_standardized_row(bundle, "descriptive", "descriptive_annual_by_scd", "person_years", 42,
                        dimensions);
  EXPECT_EQ(bundle_text(bundle),
            std::string(kHeader) +
                "descriptive,descriptive_annual_by_scd,persons,250.0,full,scd,2019,,,,,,,,\n"
                "descriptive,descriptive_annual_by_scd,person_years,42.0,full,scd,2019,,,,,,,,\n");
}

// Empty texts and absent optionals both come out as empty fields, so the file cannot tell them
// apart. NaN, -inf and a tiny value are accepted as they are and written as "NaN", "-inf" and
// "2.5e-7".
TEST(PushStandardizedRow, AbsentAndEmptyDimensionsAreEmptyFieldsAndValuesPassUnchecked) {
  StandardizedDimensions empty_texts;
  empty_texts.cohort_type = "";
  empty_texts.analysis = "";
  std::vector<StandardizedRow> bundle;
  push_standardized_row(bundle, "d", "t", "nan", std::nan(""), StandardizedDimensions{});
  push_standardized_row(bundle, "d", "t", "inf", -INFINITY, empty_texts);
  push_standardized_row(bundle, "d", "t", "tiny", 2.5e-7, StandardizedDimensions{});
  EXPECT_TRUE(std::isnan(bundle[0].value));
  EXPECT_EQ(bundle_text(bundle), std::string(kHeader) +
                                     "d,t,nan,NaN,,,,,,,,,,,\n"
                                     "d,t,inf,-inf,,,,,,,,,,,\n"
                                     "d,t,tiny,2.5e-7,,,,,,,,,,,\n");
}

// A field holding quotes is wrapped in quotes with each inner quote doubled, and a field holding a
// comma is wrapped too.
TEST(PushStandardizedRow, TextsThatNeedQuotesAreQuoted) {
  StandardizedDimensions dimensions;
  dimensions.analysis = "a,b";
  std::vector<StandardizedRow> bundle;
  push_standardized_row(bundle, "d", "t", "say \"x\"", 1, dimensions);
  EXPECT_EQ(bundle_text(bundle),
            std::string(kHeader) + "d,t,\"say \"\"x\"\"\",1.0,,,,,,,,,,,\"a,b\"\n");
}

// An empty bundle gives an empty file, without even the header.
TEST(StandardizedBundleTable, WithoutRowsIsAnEmptyFile) { EXPECT_EQ(bundle_text({}), ""); }

}  // namespace
}  // namespace corvane
