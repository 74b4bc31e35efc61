/*
 * Checks write_auxiliary_tables, which writes up to six tables in a fixed order into one output
 * folder. The two tariff metadata tables come first, then the hospital drug product and ATC
 * tables, then the LMDB ATC level-1 summary and its top table. Each input comes from a reader in
 * AuxiliaryInputReaders that is called only when its step is reached. A failing read or write
 * therefore ends the stage, leaving earlier tables on disk and later readers uncalled. On success
 * the result holds a log line only when LMDB rows were read.
 */
#include "analytics/auxiliary/auxiliary_tables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analytics/auxiliary/lmdb_atc_log_line.h"
#include "config/run_config.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

// Every table the stage can write, in the order it writes them; written() reports presence in this
// order.
const char* const kAllTables[] = {
    "protocol_tariff_metadata",           "protocol_cost_placeholder_metadata",
    "descriptive_hospital_drug_products", "descriptive_hospital_drug_atc",
    "descriptive_lmdb_atc_level1_by_scd", "descriptive_lmdb_atc_level1_top_latest_year",
};

class AuxiliaryTables : public ::testing::Test {
 protected:
  // Unit tariffs keep the formulas short, and S1 is the only known person and belongs to the SCD
  // group.
  AuxiliaryTables() {
    config_.tariffs = TariffSettings::for_profile(TariffProfile::Unit);
    scd_person_.person_id = "S1";
    scd_person_.is_scd = true;
  }

  Result<std::optional<std::string>> run(const AuxiliaryInputReaders& readers) {
    // The lookup knows S1 alone and returns null for any other id, so those LMDB rows are left out
    // of the summary.
    const auto find_person = [this](const std::string& id) -> const PersonRecord* {
      return id == scd_person_.person_id ? &scd_person_ : nullptr;
    };
    return write_auxiliary_tables(*output_, config_.tariffs, config_.auxiliary, years_, find_person,
                                  readers);
  }

  // The tables present in the folder, in stage order.
  std::vector<std::string> written() const {
    std::vector<std::string> names;
    for (const char* name : kAllTables) {
      if (folder_.has_table(name)) names.push_back(name);
    }
    return names;
  }

  testing::TempDir folder_;
  // Held as a pointer so a test can aim the stage at another folder before calling run().
  const OpenFolder* output_ = &folder_.folder();
  RunConfig config_;
  // The years the LMDB summary keeps.
  std::vector<std::int32_t> years_ = {2020, 2021};
  PersonRecord scd_person_;
};

using Names = std::vector<std::string>;

TEST_F(AuxiliaryTables, WithoutOptionalInputsOnlyMetadataAndNoLogLine) {
  // Readers that yield no rows must behave like readers left unset.
  const auto absent = [] { return Result<std::vector<LmdbAtcRow>>(std::vector<LmdbAtcRow>{}); };
  // Default-constructed readers and readers returning empty results must give the same outcome.
  for (const AuxiliaryInputReaders& readers :
       {AuxiliaryInputReaders{},
        AuxiliaryInputReaders{[] { return Result<std::vector<HospitalDrugProductRow>>(); },
                              [] { return Result<std::vector<HospitalDrugAtcRow>>(); },
                              lmdb_atc_rows_from(absent)}}) {
    const auto result = run(readers);
    ASSERT_TRUE(result) << pipeline_error_display_fmt(result.error());
    // The call succeeded but the optional log line is empty, because no LMDB rows arrived.
    EXPECT_FALSE(*result);
    EXPECT_EQ(written(), (Names{"protocol_tariff_metadata", "protocol_cost_placeholder_metadata"}));
  }
  EXPECT_EQ(folder_.table("protocol_cost_placeholder_metadata"),
            "component,monetary_status,formula\n"
            "lpr,placeholder_or_observed_if_available,1*episodes + 0*contacts\n"
            "lmdb,placeholder_or_observed_if_available,1*dispenses + 0*packages\n"
            "primary_care,placeholder,1*contacts + 0*services\n"
            "hospital_drugs,observed_adm_price,adm_price\n");
}

TEST_F(AuxiliaryTables, AllSixInStageOrderEachInputReadWhenItsStepComes) {
  const AuxiliaryInputReaders readers{
      [&] {
        // Each reader inspects the folder when called. Products is read after both metadata tables
        // exist, ATC after the products table and LMDB after four tables, which shows the reads
        // are lazy and ordered.
        EXPECT_EQ(written(),
                  (Names{"protocol_tariff_metadata", "protocol_cost_placeholder_metadata"}));
        // A missing product name writes an empty field, and counts and costs print with one
        // decimal.
        return Result<std::vector<HospitalDrugProductRow>>(
            std::vector<HospitalDrugProductRow>{{"P1", "L01", std::nullopt, 2, 10, 1}});
      },
      [&] {
        EXPECT_EQ(written().size(), 3u);
        return Result<std::vector<HospitalDrugAtcRow>>(
            std::vector<HospitalDrugAtcRow>{{"L01", 2, 10, 1}});
      },
      lmdb_atc_rows_from([&] {
        EXPECT_EQ(written().size(), 4u);
        // X is unknown, so the log counts all three rows read but the summary keeps two (2021 N05
        // and 2020 A10). The top table holds only the latest year, 2021.
        return Result<std::vector<LmdbAtcRow>>(
            std::vector<LmdbAtcRow>{{"S1", "N05", 3, 0, 0, 2021},
                                    {"S1", "A10", 1, 0, 0, 2020},
                                    {"X", "N05", 1, 0, 0, 2021}});
      }),
  };
  const auto result = run(readers);
  ASSERT_TRUE(result) << pipeline_error_display_fmt(result.error());
  EXPECT_EQ(*result, "wrote lmdb atc outputs: lmdb_atc_rows=3 atc_summary_rows=2 atc_top_rows=1");
  EXPECT_EQ(written(), (Names(std::begin(kAllTables), std::end(kAllTables))));
  EXPECT_EQ(folder_.table("descriptive_hospital_drug_products"),
            "product_code,atc,name,dispenses,total_cost,share_of_total\nP1,L01,,2.0,10.0,1.0\n");
  EXPECT_EQ(folder_.table("descriptive_lmdb_atc_level1_top_latest_year"),
            "year,group,atc_code,dispenses,packages,volume,dispense_share\n"
            "2021,SCD,N05,3.0,0.0,0.0,1.0\n");
}

// An earlier file is placed in the folder first. The ATC reader's default-constructed result gives
// no usable rows, so that file keeps its bytes, and the unset products reader writes no products
// table.
TEST_F(AuxiliaryTables, NoUsableHospitalDrugRowLeavesAnEarlierFileInPlace) {
  { std::ofstream(folder_.path() / "descriptive_hospital_drug_atc.csv") << "old\n"; }
  AuxiliaryInputReaders readers;
  readers.hospital_drug_atc = [] { return Result<std::vector<HospitalDrugAtcRow>>(); };
  ASSERT_TRUE(run(readers));
  EXPECT_EQ(folder_.table("descriptive_hospital_drug_atc"), "old\n");
  EXPECT_FALSE(folder_.has_table("descriptive_hospital_drug_products"));
}

TEST_F(AuxiliaryTables, LmdbRowsWithoutKeptOnesWriteTwoEmptyTablesAndLog) {
  AuxiliaryInputReaders readers;
  // Year 1999 is not kept and X is unknown, so both rows count as read yet none is summarised.
  readers.lmdb_atc_level1 = lmdb_atc_rows_from([] {
    return Result<std::vector<LmdbAtcRow>>(
        std::vector<LmdbAtcRow>{{"S1", "N05", 3, 0, 0, 1999}, {"X", "N05", 3, 0, 0, 2020}});
  });
  const auto result = run(readers);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, "wrote lmdb atc outputs: lmdb_atc_rows=2 atc_summary_rows=0 atc_top_rows=0");
  ASSERT_TRUE(folder_.has_table("descriptive_lmdb_atc_level1_by_scd"));
  ASSERT_TRUE(folder_.has_table("descriptive_lmdb_atc_level1_top_latest_year"));
  // Both LMDB tables are still created, as zero-byte files without even a header.
  EXPECT_EQ(folder_.table("descriptive_lmdb_atc_level1_by_scd"), "");
  EXPECT_EQ(folder_.table("descriptive_lmdb_atc_level1_top_latest_year"), "");
}

TEST_F(AuxiliaryTables, TopNZeroWritesAnEmptyTopTable) {
  // With top_n_atc at zero the summary keeps its row, but the top table is empty with no header.
  config_.auxiliary.top_n_atc = 0;
  AuxiliaryInputReaders readers;
  readers.lmdb_atc_level1 = lmdb_atc_rows_from([] {
    return Result<std::vector<LmdbAtcRow>>(std::vector<LmdbAtcRow>{{"S1", "N05", 3, 0, 0, 2020}});
  });
  const auto result = run(readers);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, "wrote lmdb atc outputs: lmdb_atc_rows=1 atc_summary_rows=1 atc_top_rows=0");
  EXPECT_EQ(folder_.table("descriptive_lmdb_atc_level1_top_latest_year"), "");
}

TEST_F(AuxiliaryTables, ReadErrorEndsTheStageKeepingEarlierTables) {
  bool lmdb_read = false;
  const AuxiliaryInputReaders readers{
      [] {
        return Result<std::vector<HospitalDrugProductRow>>(
            std::vector<HospitalDrugProductRow>{{"P1", std::nullopt, std::nullopt, 0, 0, 0}});
      },
      [] {
        // The ATC read fails after the products table is written. The display text is the arrow
        // read-error wording followed by the message.
        return Result<std::vector<HospitalDrugAtcRow>>(
            fail(PipelineError::arrow("in/hospital_drug_atc.arrow: bad batch")));
      },
      lmdb_atc_rows_from([&] {
        lmdb_read = true;
        return Result<std::vector<LmdbAtcRow>>();
      }),
  };
  const auto result = run(readers);
  ASSERT_FALSE(result);
  EXPECT_EQ(pipeline_error_display_fmt(result.error()),
            "arrow read error: in/hospital_drug_atc.arrow: bad batch");
  // The LMDB reader was never called, and the three tables written before the failure remain.
  EXPECT_FALSE(lmdb_read);
  EXPECT_EQ(written(), (Names{"protocol_tariff_metadata", "protocol_cost_placeholder_metadata",
                              "descriptive_hospital_drug_products"}));

  // This run reuses the same folder, so tables from the first run are still there. Only the
  // absence of the LMDB summary is checked.
  AuxiliaryInputReaders lmdb_fails;
  lmdb_fails.lmdb_atc_level1 = lmdb_atc_rows_from([] {
    return Result<std::vector<LmdbAtcRow>>(
        fail(PipelineError::arrow("lmdb_atc_level1.arrow missing required columns")));
  });
  const auto lmdb_result = run(lmdb_fails);
  ASSERT_FALSE(lmdb_result);
  EXPECT_EQ(pipeline_error_display_fmt(lmdb_result.error()),
            "arrow read error: lmdb_atc_level1.arrow missing required columns");
  EXPECT_FALSE(folder_.has_table("descriptive_lmdb_atc_level1_by_scd"));
}

TEST_F(AuxiliaryTables, ReadErrorAfterSomeLmdbRowsWritesNoLmdbTable) {
  // Rows are summarised as they arrive; a damaged batch later in the file still
  // ends the stage before either LMDB table is written.
  AuxiliaryInputReaders readers;
  // A raw sink-based reader that hands one row to the sink and then fails.
  readers.lmdb_atc_level1 = [](const LmdbAtcRowsSink& sink) -> Status {
    const LmdbAtcRowView row{"S1", "N05", 3, 0, 0, 2021};
    sink(std::span(&row, 1));
    return fail(PipelineError::arrow("in/lmdb_atc_level1.arrow: bad batch"));
  };
  const auto result = run(readers);
  ASSERT_FALSE(result);
  EXPECT_EQ(pipeline_error_display_fmt(result.error()),
            "arrow read error: in/lmdb_atc_level1.arrow: bad batch");
  // Although one row was already summarised, the failure ends the stage before either LMDB table
  // exists.
  EXPECT_FALSE(folder_.has_table("descriptive_lmdb_atc_level1_by_scd"));
  EXPECT_FALSE(folder_.has_table("descriptive_lmdb_atc_level1_top_latest_year"));
}

TEST_F(AuxiliaryTables, UnwritableOutputFolderIsTheWritersError) {
  // Removed while held: no table can be made in it.
  std::filesystem::create_directory(folder_.path() / "gone");
  // The folder is opened and its directory then deleted, so creating any table in it fails.
  const testing::HeldFolder gone(folder_.path() / "gone");
  std::filesystem::remove(folder_.path() / "gone");
  output_ = &gone.folder();
  bool read = false;
  AuxiliaryInputReaders readers;
  readers.hospital_drug_products = [&] {
    read = true;
    return Result<std::vector<HospitalDrugProductRow>>();
  };
  const auto result = run(readers);
  ASSERT_FALSE(result);
  // The first write, the tariff metadata, fails with a CSV error, and the products reader is never
  // reached.
  EXPECT_EQ(result.error().kind(), PipelineError::Kind::Csv);
  EXPECT_FALSE(read);
}

TEST(LmdbAtcLogLine, CountsWithThousandsSeparators) {
  // Counts are grouped in threes with commas, numbers below 1,000 get none, and the largest 64-bit
  // value is formatted in full.
  EXPECT_EQ(lmdb_atc_log_line(1234567, 1000, 999),
            "wrote lmdb atc outputs: lmdb_atc_rows=1,234,567 atc_summary_rows=1,000 "
            "atc_top_rows=999");
  EXPECT_EQ(lmdb_atc_log_line(0, 12, 123456),
            "wrote lmdb atc outputs: lmdb_atc_rows=0 atc_summary_rows=12 atc_top_rows=123,456");
  EXPECT_EQ(lmdb_atc_log_line(18446744073709551615ULL, 100000, 10000),
            "wrote lmdb atc outputs: lmdb_atc_rows=18,446,744,073,709,551,615 "
            "atc_summary_rows=100,000 atc_top_rows=10,000");
}

}  // namespace
}  // namespace corvane
