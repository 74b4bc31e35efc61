/*
 * Checks summarize_lmdb_atc_by_scd and select_top_latest_year. The summary sums dispenses,
 * packages and volume per year, group and ATC code. The group (SCD or Non-SCD) comes from a person
 * lookup, and only known persons and listed years are kept. Each row also gets its share of its
 * group's dispenses in that year. The top rows take the latest summarised year and, per group, the
 * top_n codes by dispenses; the last test writes both row sets as CSV and compares bytes.
 */
#include "analytics/auxiliary/lmdb_atc_summary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "analytics/auxiliary/lmdb_atc_top_rows.h"
#include "support/temp_dir.h"
#include "tables/table_names.h"
#include "tables/write_csv_table.h"

namespace corvane {
namespace {

// Persons "S..." are in the exposure group, every other known person is not.
class Persons {
 public:
  // The exposure flag is set by whether the id starts with S, and ids are stored exactly as given.
  explicit Persons(std::vector<std::string> ids) {
    for (std::string& id : ids) {
      PersonRecord person;
      person.is_scd = id.starts_with('S');
      person.person_id = id;
      by_id_.emplace(std::move(id), std::move(person));
    }
  }
  // Returns null for an unknown id, which the summary treats as a row to drop.
  const PersonRecord* find(const std::string& id) const {
    const auto at = by_id_.find(id);
    return at == by_id_.end() ? nullptr : &at->second;
  }

 private:
  std::unordered_map<std::string, PersonRecord> by_id_;
};

const Persons kPersons({"S1", "S2", "N1", "N2"});

// A default top_n of 12 leaves the top table uncut in most tests.
LmdbAtcSummary summarize(const std::vector<LmdbAtcRow>& rows,
                         const std::vector<std::int32_t>& years, std::uint64_t top_n = 12) {
  return summarize_lmdb_atc_by_scd(
      rows, [](const std::string& id) { return kPersons.find(id); }, years, top_n);
}

// "year/group/code dispenses" of each row, for compact comparisons.
std::vector<std::string> keys(const std::vector<LmdbAtcSummaryRow>& rows) {
  std::vector<std::string> texts;
  for (const auto& row : rows) {
    // Dispenses are printed through long long, so the keys show whole counts.
    texts.push_back(std::to_string(row.year) + "/" + row.group + "/" + row.atc_code + " " +
                    std::to_string(static_cast<long long>(row.dispenses)));
  }
  return texts;
}

using Keys = std::vector<std::string>;

TEST(LmdbAtcSummary, SumsPerYearGroupAndCode) {
  const auto summary = summarize({{"S1", "N05", 3, 1, 0.5, 2020},
                                  {"S2", "N05", 4, 2, 0.25, 2020},
                                  {"N1", "N05", 10, 0, 0, 2020}},
                                 {2020});
  // The summary has one SCD row and one Non-SCD row, with Non-SCD first.
  ASSERT_EQ(summary.summary_rows.size(), 2u);
  const LmdbAtcSummaryRow& scd = summary.summary_rows[1];
  EXPECT_EQ(scd.year, 2020);
  EXPECT_EQ(scd.group, "SCD");
  EXPECT_EQ(scd.atc_code, "N05");
  // S1 and S2 add up: 3+4 dispenses, 1+2 packages and 0.5+0.25 volume. N05 is the group's only
  // code, so its share is 1.
  EXPECT_EQ(scd.dispenses, 7);
  EXPECT_EQ(scd.packages, 3);
  EXPECT_EQ(scd.volume, 0.75);
  EXPECT_EQ(scd.dispense_share, 1);
  EXPECT_EQ(summary.summary_rows[0].group, "Non-SCD");
  EXPECT_EQ(summary.summary_rows[0].dispenses, 10);
}

TEST(LmdbAtcSummary, DropsUnknownPersonsAndYearsThatAreNotKept) {
  // 2020 lies between the kept years but is not one of them.
  const auto summary = summarize({{"S1", "A", 1, 0, 0, 2019},
                                  {"X9", "A", 100, 0, 0, 2019},
                                  {"S1", "A", 100, 0, 0, 2020},
                                  {"S1", "A", 2, 0, 0, 2021},
                                  {"s1", "A", 100, 0, 0, 2021},
                                  {"S1 ", "A", 100, 0, 0, 2021}},
                                 {2021, 2019});
  // Only exact matches count: X9 is unknown, and "s1" and "S1 " differ from S1. 2020 is skipped,
  // and the kept years may be given unsorted while output still runs by year.
  EXPECT_EQ(keys(summary.summary_rows), (Keys{"2019/SCD/A 1", "2021/SCD/A 2"}));

  // With no kept years nothing survives, so both row lists are empty.
  const auto none = summarize({{"S1", "A", 1, 0, 0, 2019}}, {});
  EXPECT_TRUE(none.summary_rows.empty());
  EXPECT_TRUE(none.top_rows.empty());
}

TEST(LmdbAtcSummary, RunsOfOnePersonKeepTheirOwnGroup) {
  // Rows of different persons interleave, and each row goes to its own person's group. SCD gets
  // 1+4+32=37 and Non-SCD 8+16=24, while X's rows drop and the 1999 row is skipped.
  const auto summary = summarize({{"X", "A", 100, 0, 0, 2020},
                                  {"X", "A", 100, 0, 0, 2020},
                                  {"S1", "A", 1, 0, 0, 2020},
                                  {"S1", "A", 2, 0, 0, 1999},
                                  {"S1", "A", 4, 0, 0, 2020},
                                  {"N1", "A", 8, 0, 0, 2020},
                                  {"N1", "A", 16, 0, 0, 2020},
                                  {"S1", "A", 32, 0, 0, 2020},
                                  {"X", "A", 100, 0, 0, 2020}},
                                 {2020});
  EXPECT_EQ(keys(summary.summary_rows), (Keys{"2020/Non-SCD/A 24", "2020/SCD/A 37"}));
}

TEST(LmdbAtcSummary, SharesOfTheGroupsDispensesInTheYear) {
  const auto summary = summarize({{"N1", "A", 10, 0, 0, 2021},
                                  {"N2", "B", 90, 0, 0, 2021},
                                  {"N1", "A", 20, 0, 0, 2021},
                                  {"S1", "A", 5, 0, 0, 2021},
                                  {"N1", "A", 1, 0, 0, 2020}},
                                 {2020, 2021});
  // 2021 Non-SCD has 30+90=120 dispenses, so A gets 30/120=0.25 and B gets 90/120=0.75. The
  // remaining rows are alone in their group and year, so their share is 1.
  ASSERT_EQ(keys(summary.summary_rows),
            (Keys{"2020/Non-SCD/A 1", "2021/Non-SCD/A 30", "2021/Non-SCD/B 90", "2021/SCD/A 5"}));
  EXPECT_EQ(summary.summary_rows[0].dispense_share, 1);
  EXPECT_EQ(summary.summary_rows[1].dispense_share, 0.25);
  EXPECT_EQ(summary.summary_rows[2].dispense_share, 0.75);
  EXPECT_EQ(summary.summary_rows[3].dispense_share, 1);
}

TEST(LmdbAtcSummary, GroupWithoutDispensesHasShareZero) {
  // Both groups have zero dispenses, so the share is 0 rather than a division by zero. Packages
  // and volume are still summed.
  const auto summary = summarize({{"S1", "A", 0, 3, 0, 2020}, {"S2", "B", 0, 0, 1, 2020}}, {2020});
  ASSERT_EQ(summary.summary_rows.size(), 2u);
  for (const auto& row : summary.summary_rows) EXPECT_EQ(row.dispense_share, 0) << row.atc_code;
  EXPECT_EQ(summary.summary_rows[0].packages, 3);
  EXPECT_EQ(summary.summary_rows[1].volume, 1);
}

TEST(LmdbAtcSummary, KeyOrderYearThenNonScdThenCodeBytes) {
  const auto summary = summarize({{"S1", "A", 1, 0, 0, 2020},
                                  {"N1", "B", 1, 0, 0, 2020},
                                  {"S1", "C", 1, 0, 0, 2019},
                                  {"S1", "\xC3\x86", 1, 0, 0, 2018},  // "Æ": bytes above ASCII
                                  {"S1", "a", 1, 0, 0, 2018},
                                  {"S1", "N05", 1, 0, 0, 2018},
                                  {"S1", "N", 1, 0, 0, 2018},
                                  {"S1", "", 1, 0, 0, 2018}},
                                 {2018, 2019, 2020});
  // Codes compare by bytes: empty before N, N before N05, upper case before lower case, and bytes
  // above ASCII last.
  EXPECT_EQ(keys(summary.summary_rows),
            (Keys{"2018/SCD/ 1", "2018/SCD/N 1", "2018/SCD/N05 1", "2018/SCD/a 1",
                  "2018/SCD/\xC3\x86 1", "2019/SCD/C 1", "2020/Non-SCD/B 1", "2020/SCD/A 1"}));
}

TEST(LmdbAtcTopRows, ScdBlockFirstByDispensesDescendingTiesInCodeOrder) {
  const std::vector<LmdbAtcRow> rows = {
      {"S1", "A", 5, 0, 0, 2021}, {"S1", "C", 9, 0, 0, 2021}, {"S2", "B", 9, 0, 0, 2021},
      {"N1", "D", 1, 0, 0, 2021}, {"N1", "E", 0, 0, 0, 2021}, {"S1", "Z", 50, 0, 0, 2020},
  };
  const std::vector<std::int32_t> years = {2020, 2021};
  // Only 2021 counts, so Z's 50 dispenses in 2020 are ignored. The SCD block comes first, the
  // reverse of the summary order, and B and C tie at 9 and follow code order.
  EXPECT_EQ(keys(summarize(rows, years, 2).top_rows),
            (Keys{"2021/SCD/B 9", "2021/SCD/C 9", "2021/Non-SCD/D 1", "2021/Non-SCD/E 0"}));
  EXPECT_EQ(keys(summarize(rows, years, 1).top_rows), (Keys{"2021/SCD/B 9", "2021/Non-SCD/D 1"}));
  // top_n 0 gives no top rows but leaves all six summary rows.
  EXPECT_TRUE(summarize(rows, years, 0).top_rows.empty());
  // A top_n beyond the number of codes returns every code of the latest year.
  EXPECT_EQ(keys(summarize(rows, years, 100).top_rows),
            (Keys{"2021/SCD/B 9", "2021/SCD/C 9", "2021/SCD/A 5", "2021/Non-SCD/D 1",
                  "2021/Non-SCD/E 0"}));
  EXPECT_EQ(summarize(rows, years, 0).summary_rows.size(), 6u);
}

// The latest year is 2021 although only Non-SCD has rows in it, so SCD contributes no top row.
TEST(LmdbAtcTopRows, LatestYearIsTakenOverBothGroups) {
  const auto summary = summarize(
      {{"S1", "A", 9, 0, 0, 2020}, {"N1", "B", 1, 0, 0, 2021}, {"N1", "C", 2, 0, 0, 2019}},
      {2019, 2020, 2021});
  EXPECT_EQ(keys(summary.top_rows), (Keys{"2021/Non-SCD/B 1"}));
}

TEST(LmdbAtcTopRows, CopiesCarryTheSummaryValues) {
  // select_top_latest_year is called directly on ready-made summary rows.
  const std::vector<LmdbAtcSummaryRow> summary = {
      {2021, "SCD", "A", 1, 2, 3, 0.25},
      {2021, "SCD", "B", 3, 4, 5, 0.75},
  };
  const auto top = select_top_latest_year(summary, 12);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].atc_code, "B");
  EXPECT_EQ(top[0].packages, 4);
  EXPECT_EQ(top[0].volume, 5);
  EXPECT_EQ(top[0].dispense_share, 0.75);
  // An empty summary gives an empty top list.
  EXPECT_TRUE(select_top_latest_year({}, 12).empty());
}

TEST(LmdbAtcTables, WrittenBytes) {
  // top_n 1 keeps only A10, the Non-SCD leader of 2021. S1's 2020 row is summarised but is not in
  // the latest year.
  const auto summary = summarize({{"N1", "N05", 30, 1.5, 0.1, 2021},
                                  {"N2", "A10", 90, 4, 0, 2021},
                                  {"S1", "R03", 3, 0, 0, 2020}},
                                 {2020, 2021}, 1);
  testing::TempDir folder;
  ASSERT_TRUE(write_csv_table(folder.folder(), table_names::kLmdbAtcSummary, summary.summary_rows));
  ASSERT_TRUE(write_csv_table(folder.folder(), table_names::kLmdbAtcTop, summary.top_rows));
  // Numbers print with at least one decimal, and the shares are 90/120=0.75 and 30/120=0.25.
  EXPECT_EQ(folder.table("descriptive_lmdb_atc_level1_by_scd"),
            "year,group,atc_code,dispenses,packages,volume,dispense_share\n"
            "2020,SCD,R03,3.0,0.0,0.0,1.0\n"
            "2021,Non-SCD,A10,90.0,4.0,0.0,0.75\n"
            "2021,Non-SCD,N05,30.0,1.5,0.1,0.25\n");
  EXPECT_EQ(folder.table("descriptive_lmdb_atc_level1_top_latest_year"),
            "year,group,atc_code,dispenses,packages,volume,dispense_share\n"
            "2021,Non-SCD,A10,90.0,4.0,0.0,0.75\n");
}

}  // namespace
}  // namespace corvane
