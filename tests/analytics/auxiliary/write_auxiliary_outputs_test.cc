/*
 * Tests the stage that writes the auxiliary tables. The fixture points a run config at two
 * temporary folders and sets the unit tariff profile, one top ATC code, kept years 2020 and 2021,
 * and a two-person cohort. Each test stages input fixtures and then calls run(), which collects
 * the logged lines from stdout. The tests check which of the six tables are written and in what
 * order, their CSV text, and the log lines. They also check that absent or unusable inputs leave
 * earlier tables in place, that a failure stops the stage after the tables already written, and
 * that the LMDB ATC tables do not depend on the OpenMP thread count.
 */
#include "analytics/auxiliary/write_auxiliary_outputs.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "analytics/auxiliary/lmdb_atc_top_rows.h"
#include "config/run_config.h"
#include "data_sources/read_lmdb_atc_level1.h"
#include "support/lines.h"
#include "support/stage_input_files.h"
#include "support/temp_dir.h"
#include "support/test_logger.h"
#include "tables/table_names.h"
#include "tables/write_csv_table.h"

namespace corvane {
namespace {

using Names = std::vector<std::string>;

// The six tables in the order the stage writes them; written() follows this order, so comparing
// its result also checks the order.
const char* const kAllTables[] = {
    "protocol_tariff_metadata",           "protocol_cost_placeholder_metadata",
    "descriptive_hospital_drug_products", "descriptive_hospital_drug_atc",
    "descriptive_lmdb_atc_level1_by_scd", "descriptive_lmdb_atc_level1_top_latest_year",
};
// These two tables come from the config alone, so they are written even when no optional input
// file exists.
const Names kMetadataTables = {"protocol_tariff_metadata", "protocol_cost_placeholder_metadata"};

// Only the id and the SCD flag are set; the index and the LMDB grouping use nothing else from the
// record.
PersonRecord cohort_person(std::string id, bool is_scd) {
  PersonRecord record;
  record.person_id = std::move(id);
  record.is_scd = is_scd;
  return record;
}

class WriteAuxiliaryOutputs : public ::testing::Test {
 protected:
  // persons_ is declared before person_index_, so it is filled before build_person_index reads it;
  // members are initialised in declaration order, whatever order this list uses.
  WriteAuxiliaryOutputs()
      : persons_{cohort_person("S1", true), cohort_person("N1", false)},
        person_index_(build_person_index(persons_)) {
    config_.folders.input_dir = input_.path();
    config_.folders.output_dir = output_.path();
    // The unit profile gives the 1.0 and 0.0 weights that the metadata tables show.
    config_.tariffs = TariffSettings::for_profile(TariffProfile::Unit);
    // With one code kept per group, the top table in the full-input test has exactly two rows.
    config_.auxiliary.top_n_atc = 1;
  }

  // Places fixture `fixture` in the input folder as `name`.
  void input(std::string_view name, std::string_view fixture) const {
    testing::copy_fixture(fixture, input_.path() / name);
  }
  // Leaves a table of an earlier run in the output folder.
  void old_table(std::string_view name) const {
    testing::write_bytes(output_.path() / (std::string(name) + ".csv"), "old\n");
  }

  // Runs the stage; `lines` gets what it logged.
  Status run() {
    // The test logger is set up before capture starts, so the stage's log lines can be read back
    // from stdout.
    testing::use_test_logger();
    ::testing::internal::CaptureStdout();
    // Only the output folder comes from the fixture's TempDir; the input folder and the settings
    // come from config_, so tests can change either before calling run().
    Status status =
        write_auxiliary_outputs(config_.folders.input_dir, output_.folder(), config_.tariffs,
                                config_.auxiliary, years_, person_index_);
    // Each call replaces lines_, so a loop of cases sees only the lines of its own run.
    lines_ = testing::lines_of(::testing::internal::GetCapturedStdout());
    return status;
  }

  // The tables present in the output folder, in stage order.
  Names written() const {
    Names names;
    // A table counts as written only when its CSV exists now; tests that reuse the fixture remove
    // old files first.
    for (const char* name : kAllTables) {
      if (output_.has_table(name)) names.push_back(name);
    }
    return names;
  }

  testing::TempDir input_;
  testing::TempDir output_;
  RunConfig config_;
  // The stage keeps only these years; the LMDB fixture also has rows of other years.
  std::vector<std::int32_t> years_ = {2020, 2021};
  // The index points into this vector, so any test that refills it must rebuild person_index_, as
  // the thread-count test does.
  std::vector<PersonRecord> persons_;  // the index points into it
  PersonIndex person_index_;
  std::vector<std::string> lines_;
};

TEST_F(WriteAuxiliaryOutputs, WithoutOptionalInputsOnlyTheMetadataTables) {
  const Status status = run();
  ASSERT_TRUE(status) << pipeline_error_display_fmt(status.error());
  // With no optional input, only the two metadata tables appear.
  EXPECT_EQ(written(), kMetadataTables);
  // Each component has two proxy metrics, and the unit profile weights the first at 1.0 and the
  // second at 0.0; the placeholder table below shows the same weights as formulas.
  EXPECT_EQ(output_.table("protocol_tariff_metadata"),
            "tariff_profile,tariff_profile_description,component,proxy_metric,unit,tariff_value\n"
            "unit,Legacy unit-event weights for testing/debug,lpr,episode,DKK per LPR episode,1.0\n"
            "unit,Legacy unit-event weights for testing/debug,lpr,contact,DKK per LPR contact,0.0\n"
            "unit,Legacy unit-event weights for testing/debug,lmdb,dispense,DKK per LMDB "
            "dispense,1.0\n"
            "unit,Legacy unit-event weights for testing/debug,lmdb,package,DKK per LMDB "
            "package,0.0\n"
            "unit,Legacy unit-event weights for testing/debug,primary_care,contact,DKK per primary "
            "care contact,1.0\n"
            "unit,Legacy unit-event weights for testing/debug,primary_care,service,DKK per primary "
            "care service,0.0\n");
  EXPECT_EQ(output_.table("protocol_cost_placeholder_metadata"),
            "component,monetary_status,formula\n"
            "lpr,placeholder_or_observed_if_available,1*episodes + 0*contacts\n"
            "lmdb,placeholder_or_observed_if_available,1*dispenses + 0*packages\n"
            "primary_care,placeholder,1*contacts + 0*services\n"
            "hospital_drugs,observed_adm_price,adm_price\n");
  // A missing optional input is not logged at all.
  EXPECT_EQ(lines_, std::vector<std::string>{});
}

TEST_F(WriteAuxiliaryOutputs, AllInputsGiveSixTablesAndTheLogLine) {
  input("hospital_drug_products.arrow", "hospital_drug_products.arrow");
  input("hospital_drug_atc.arrow", "hospital_drug_atc.arrow");
  input("lmdb_atc_level1.arrow", "lmdb_atc_level1.arrow");

  const Status status = run();
  ASSERT_TRUE(status) << pipeline_error_display_fmt(status.error());
  // All six tables appear, in stage order.
  EXPECT_EQ(written(), Names(std::begin(kAllTables), std::end(kAllTables)));
  // Rows without a key are skipped; the others are copied as they stand, in
  // batch order, absent values empty or 0.
  EXPECT_EQ(output_.table("descriptive_hospital_drug_products"),
            "product_code,atc,name,dispenses,total_cost,share_of_total\n"
            "P1,L01XC,\"Name, with comma\",4294967295.0,1234.5,0.123456789\n"
            "P2,,Second,3.0,300.0,0.75\n"
            "P3,B05,,0.0,0.0,0.25\n");
  EXPECT_EQ(output_.table("descriptive_hospital_drug_atc"),
            "atc_code,dispenses,total_cost,share_of_total\n"
            "L01,12.0,5000.25,0.8\n"
            "V03AB,2.0,1250.0,0.2\n");
  // Kept years 2020 and 2021 and persons of the cohort only; top one code per group.
  EXPECT_EQ(output_.table("descriptive_lmdb_atc_level1_by_scd"),
            "year,group,atc_code,dispenses,packages,volume,dispense_share\n"
            "2020,SCD,N05,3.0,2.0,1.5,1.0\n"
            "2021,Non-SCD,A10,30.0,3.0,10.0,0.25\n"
            "2021,Non-SCD,N05,90.0,9.0,30.0,0.75\n"
            "2021,SCD,B01,4.0,0.0,0.0,0.5\n"
            "2021,SCD,N05,4.0,1.0,0.5,0.5\n");
  // Only the latest kept year, 2021, appears. For SCD, B01 and N05 tie at 4.0 and B01 is the one
  // kept.
  EXPECT_EQ(output_.table("descriptive_lmdb_atc_level1_top_latest_year"),
            "year,group,atc_code,dispenses,packages,volume,dispense_share\n"
            "2021,SCD,B01,4.0,0.0,0.0,0.5\n"
            "2021,Non-SCD,N05,90.0,9.0,30.0,0.75\n");
  // Seven rows read (the row without code is not), before the year and person filters.
  EXPECT_EQ(lines_,
            (std::vector<std::string>{
                " WARN hospital_drug_products.arrow: 1 of 4 rows have no product_code; they are "
                "not used",
                " WARN hospital_drug_atc.arrow: 1 of 3 rows have no atc_code; they are not used",
                " WARN lmdb_atc_level1.arrow: 1 of 8 rows have no atc_code; they are not used",
                " INFO wrote lmdb atc outputs: lmdb_atc_rows=7 atc_summary_rows=5 "
                "atc_top_rows=2"}));
}

// A column of the wrong Arrow type is not an error: its values fall back to empty text or 0, and
// one warning per column names the type to write.
TEST_F(WriteAuxiliaryOutputs, WrongColumnTypesGiveDefaults) {
  // atc LargeUtf8, name dictionary, dispenses Int64, share_of_total Float32;
  // total_cost UInt32 is a numeric column and is read.
  input("hospital_drug_products.arrow", "hospital_drug_products_wrong_types.arrow");
  const Status status = run();
  ASSERT_TRUE(status) << pipeline_error_display_fmt(status.error());
  EXPECT_EQ(output_.table("descriptive_hospital_drug_products"),
            "product_code,atc,name,dispenses,total_cost,share_of_total\n"
            "P9,,,0.0,250.0,0.0\n");
  const std::string file = " WARN hospital_drug_products.arrow: column ";
  EXPECT_EQ(
      lines_,
      (std::vector<std::string>{
          file + "atc is LargeUtf8, not Utf8 (write Utf8); atc counts as missing in all 1 rows",
          file + "name is Dictionary<Utf8>, not Utf8 (write Utf8); name counts as missing in "
                 "all 1 rows",
          file + "dispenses is Int64, not UInt32 (write UInt32); dispenses counts as 0 in all "
                 "1 rows",
          file + "share_of_total is Float32, not Float64, Int32, Int64 or UInt32 (write "
                 "Float64); share_of_total counts as 0 in all 1 rows"}));
}

// When nothing usable is read, no table is written, and an older CSV of the same name is neither
// replaced nor removed.
TEST_F(WriteAuxiliaryOutputs, AbsentOrUnusableInputsWriteNoFileAndLeaveOldOnes) {
  struct Case {
    const char* name;
    const char* products;  // fixture, or null for an absent file
    const char* atc;
  };
  const Case cases[] = {
      {"absent", nullptr, nullptr},
      {"no usable row", "hospital_drug_products_large_text_key.arrow",
       "hospital_drug_atc_null_codes.arrow"},
  };
  // The cases share one fixture, so the old tables are planted again on each pass and input files
  // staged by the first case stay in place.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.products) input("hospital_drug_products.arrow", c.products);
    if (c.atc) input("hospital_drug_atc.arrow", c.atc);
    // The content "old" shows whether the run touched the file.
    old_table("descriptive_hospital_drug_products");
    old_table("descriptive_hospital_drug_atc");
    const Status status = run();
    ASSERT_TRUE(status) << pipeline_error_display_fmt(status.error());
    EXPECT_EQ(output_.table("descriptive_hospital_drug_products"), "old\n");
    EXPECT_EQ(output_.table("descriptive_hospital_drug_atc"), "old\n");
    // What was not used is said; nothing else is logged.
    for (const std::string& line : lines_) {
      // Only warnings about the hospital drug files may appear; no INFO line and no LMDB warning.
      EXPECT_THAT(line, ::testing::StartsWith(" WARN hospital_drug_"));
    }
  }
}

// Each kind of damage to the hospital drug ATC file makes the stage fail. The two metadata tables
// and the products table are already written by then, and the LMDB stage is not reached.
TEST_F(WriteAuxiliaryOutputs, UnreadableHospitalDrugAtcEndsTheStageAfterThreeTables) {
  enum class Damage { Truncated, SecondBatch, Folder };
  struct Case {
    const char* name;
    Damage damage;
    PipelineError::Kind kind;
    // For Arrow errors, the message starts with the input folder path followed by this text.
    std::string text_start;  // after the input folder, for Arrow errors
  };
  const Case cases[] = {
      {"truncated", Damage::Truncated, PipelineError::Kind::Arrow, "/hospital_drug_atc.arrow: "},
      {"second batch", Damage::SecondBatch, PipelineError::Kind::Arrow,
       "/hospital_drug_atc.arrow: record batch 1: "},
      {"folder", Damage::Folder, PipelineError::Kind::Io, ""},
  };
  input("hospital_drug_products.arrow", "hospital_drug_products.arrow");
  input("lmdb_atc_level1.arrow", "lmdb_atc_level1.arrow");
  const std::filesystem::path atc = input_.path() / "hospital_drug_atc.arrow";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all, because the Folder case leaves a directory at this path, which plain remove
    // would not delete if it held anything.
    std::filesystem::remove_all(atc);
    // Old outputs are cleared so that written() reports only what this pass wrote.
    for (const char* table : kAllTables) {
      std::filesystem::remove(output_.path() / (std::string(table) + ".csv"));
    }
    switch (c.damage) {
      case Damage::Truncated:
        testing::copy_truncated_fixture("hospital_drug_atc.arrow", atc);
        break;
      case Damage::SecondBatch:
        // The first batch reads; its rows are dropped with the file's table.
        testing::copy_damaged_fixture("hospital_drug_atc.arrow", "V03AB", atc);
        break;
      case Damage::Folder:
        // A directory where the file should be gives an Io error rather than an Arrow one.
        std::filesystem::create_directory(atc);
        break;
    }

    const Status status = run();
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().kind(), c.kind) << pipeline_error_display_fmt(status.error());
    // Only Arrow errors are checked for the path prefix; the Io case has none given.
    if (c.kind == PipelineError::Kind::Arrow) {
      EXPECT_THAT(status.error().text(),
                  ::testing::StartsWith(input_.path().string() + c.text_start));
    }
    // The ATC table is missing even when its first batch read, because the whole file's table is
    // dropped.
    EXPECT_EQ(written(), (Names{"protocol_tariff_metadata", "protocol_cost_placeholder_metadata",
                                "descriptive_hospital_drug_products"}));
    // The products warning is logged before the failure; the failing file adds no line.
    EXPECT_EQ(lines_, std::vector<std::string>{" WARN hospital_drug_products.arrow: 1 of 4 rows "
                                               "have no product_code; they are not used"});
  }
}

// An LMDB file whose rows all lack a person id writes neither LMDB table and logs no INFO line,
// only the missing-key warning.
TEST_F(WriteAuxiliaryOutputs, LmdbAtcFileWithoutUsableRowsWritesNoLmdbTableAndLogsNothing) {
  input("lmdb_atc_level1.arrow", "lmdb_atc_level1_no_ids.arrow");
  old_table("descriptive_lmdb_atc_level1_by_scd");
  const Status status = run();
  ASSERT_TRUE(status) << pipeline_error_display_fmt(status.error());
  EXPECT_EQ(output_.table("descriptive_lmdb_atc_level1_by_scd"), "old\n");
  // No old file was planted for this table, so its absence shows that nothing was written.
  EXPECT_FALSE(output_.has_table("descriptive_lmdb_atc_level1_top_latest_year"));
  EXPECT_EQ(lines_, std::vector<std::string>{
                        " WARN lmdb_atc_level1.arrow: 1 of 1 rows have no person_id; they are "
                        "not used"});
}

// The hospital drug ATC fixture used as the LMDB file lacks the LMDB columns. The stage fails
// after two metadata tables and two hospital drug tables, the four checked below.
TEST_F(WriteAuxiliaryOutputs, LmdbAtcFileWithoutRequiredColumnsFailsAfterFourTables) {
  input("hospital_drug_products.arrow", "hospital_drug_products.arrow");
  input("hospital_drug_atc.arrow", "hospital_drug_atc.arrow");
  input("lmdb_atc_level1.arrow", "hospital_drug_atc.arrow");
  const Status status = run();
  ASSERT_FALSE(status);
  EXPECT_EQ(pipeline_error_display_fmt(status.error()),
            "arrow read error: lmdb_atc_level1.arrow missing required columns");
  EXPECT_EQ(written().size(), 4u);
  EXPECT_EQ(
      lines_,
      (std::vector<std::string>{
          " WARN hospital_drug_products.arrow: 1 of 4 rows have no product_code; they are not used",
          " WARN hospital_drug_atc.arrow: 1 of 3 rows have no atc_code; they are not used"}));
}

// The stage's LMDB tables and log lines must match a reference built here by one sequential pass,
// for 1, 2, 3 and 8 threads.
TEST_F(WriteAuxiliaryOutputs, LmdbAtcTablesAndLinesAreThoseOfOnePlainPassAtAnyThreadCount) {
  // 6,300 rows in four batches, one empty: runs of rows of 200 persons, about
  // 500 keys each met again in every batch, rows without person_id, year or
  // atc_code, and volumes whose sums depend on the order they are added in.
  input("lmdb_atc_level1.arrow", "lmdb_atc_level1_many_keys.arrow");
  // Persons "p{n}": unknown when n ends in 9, exposed when n is a multiple of 4.
  persons_.clear();
  // Of ids p0 to p199, the 20 ending in 9 are left out of the cohort. The 50 multiples of 4 are
  // all even, so none is left out, and all 50 are SCD; that gives 180 cohort persons.
  for (int n = 0; n < 200; ++n) {
    if (n % 10 != 9) persons_.push_back(cohort_person(fmt::format("p{}", n), n % 4 == 0));
  }
  // persons_ was refilled, so the index is rebuilt to point into its new contents.
  person_index_ = build_person_index(persons_);
  // The order of the years does not matter; both the stage and the reference below only test
  // membership. The latest kept year is 2020.
  years_ = {2020, 2014, 2016, 2015, 2018, 2019};  // not 2017, nor 2013 or 2021 of the file
  // Five codes per group in the latest year give the expected 10 top rows.
  config_.auxiliary.top_n_atc = 5;
  // The thread count is saved so each change below can be undone right after it.
  const int threads_before = omp_get_max_threads();

  // The tables of one plain pass: each row, in file order, added to its key.
  omp_set_num_threads(1);
  const auto rows = read_lmdb_atc_level1(testing::stage_fixture("lmdb_atc_level1_many_keys.arrow"));
  omp_set_num_threads(threads_before);
  ASSERT_TRUE(rows) << pipeline_error_display_fmt(rows.error());
  // std::map orders keys by year, then false before true, then bytewise code. This matches the
  // stage's row order, since "Non-SCD" sorts before "SCD".
  std::map<std::tuple<std::int32_t, bool, std::string>, LmdbAtcSummaryRow> sums;
  for (const LmdbAtcRow& row : *rows) {
    const PersonRecord* person = person_index_.find(row.person_id);
    // The same filters as the stage: drop persons not in the cohort and years not kept.
    if (person == nullptr || std::find(years_.begin(), years_.end(), row.year) == years_.end()) {
      continue;
    }
    // operator[] starts a zeroed row the first time a key is met. Rows are then added in file
    // order, and floating-point volume sums depend on that order.
    LmdbAtcSummaryRow& key = sums[{row.year, person->is_scd, row.atc_code}];
    key.dispenses += row.dispenses;
    key.packages += row.packages;
    key.volume += row.volume;
  }
  // Total dispenses per year and group, the denominator of dispense_share.
  std::map<std::pair<std::int32_t, bool>, double> totals;
  for (const auto& [key, summed] : sums) {
    totals[{std::get<0>(key), std::get<1>(key)}] += summed.dispenses;
  }
  std::vector<LmdbAtcSummaryRow> summary;
  for (const auto& [key, summed] : sums) {
    const auto& [year, is_scd, code] = key;
    const double total = totals[{year, is_scd}];
    summary.push_back({year, is_scd ? "SCD" : "Non-SCD", code, summed.dispenses, summed.packages,
                       summed.volume, total > 0 ? summed.dispenses / total : 0.0});
  }
  // This guards that the fixture really yields many keys, so the threads have work to share.
  ASSERT_GT(summary.size(), 400U);
  testing::TempDir plain;
  // The reference uses the same CSV writer, so the tables can be compared byte for byte.
  ASSERT_TRUE(write_csv_table(plain.folder(), table_names::kLmdbAtcSummary, summary));
  ASSERT_TRUE(write_csv_table(plain.folder(), table_names::kLmdbAtcTop,
                              select_top_latest_year(summary, 5)));
  // 6,300 − 63 − 70 − 168 = 5,999 rows read. The three dropped counts add up exactly, so no row is
  // counted under two missing fields.
  const std::vector<std::string> lines = {
      " WARN lmdb_atc_level1.arrow: 63 of 6,300 rows have no person_id; they are not used",
      " WARN lmdb_atc_level1.arrow: 70 of 6,300 rows have no year; they are not used",
      " WARN lmdb_atc_level1.arrow: 168 of 6,300 rows have no atc_code; they are not used",
      fmt::format(" INFO wrote lmdb atc outputs: lmdb_atc_rows=5,999 atc_summary_rows={} "
                  "atc_top_rows=10",
                  summary.size())};

  // One thread reads a batch at a time; more read several at once and share
  // the keys out among themselves.
  for (const int threads : {1, 2, 3, 8}) {
    SCOPED_TRACE(fmt::format("{} threads", threads));
    omp_set_num_threads(threads);
    const Status status = run();
    // The thread count is restored before the assertions, so a failing case does not leave it
    // changed for later tests.
    omp_set_num_threads(threads_before);
    ASSERT_TRUE(status) << pipeline_error_display_fmt(status.error());
    for (const char* table :
         {"descriptive_lmdb_atc_level1_by_scd", "descriptive_lmdb_atc_level1_top_latest_year"}) {
      // The CSV text must equal the reference exactly, including volume sums that are sensitive to
      // order.
      EXPECT_EQ(output_.table(table), plain.table(table)) << table;
    }
    EXPECT_EQ(lines_, lines);
  }
}

}  // namespace
}  // namespace corvane
