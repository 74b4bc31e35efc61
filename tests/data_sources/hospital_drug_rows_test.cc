/*
 * Tests how optional cell values become hospital drug product and ATC rows, and how those rows are
 * written as CSV tables. A row is dropped only when its code cell is null. Absent texts stay
 * absent, absent numbers become zero, and write_csv_table keeps input order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "data_sources/hospital_drug_atc.h"
#include "data_sources/hospital_drug_products.h"
#include "support/temp_dir.h"
#include "tables/table_names.h"
#include "tables/write_csv_table.h"

namespace corvane {
namespace {

TEST(HospitalDrugProducts, RowWithoutProductCodeIsSkipped) {
  // Default cells have a null code too, so they give no row.
  EXPECT_FALSE(hospital_drug_product_row({}));
  EXPECT_FALSE(hospital_drug_product_row({std::nullopt, "L01", "Drug", 4u, 100.0, 0.5}));
}

TEST(HospitalDrugProducts, ValuesCopiedAsTheyStandAndMissingNumbersAreZero) {
  const auto full = hospital_drug_product_row(
      {"P1", "L01XC", "Name, with comma", 4294967295u, 1234.5, 0.123456789});
  ASSERT_TRUE(full);
  EXPECT_EQ(full->product_code, "P1");
  EXPECT_EQ(full->atc, "L01XC");
  EXPECT_EQ(full->name, "Name, with comma");
  // The largest 32-bit unsigned count converts to double exactly.
  EXPECT_EQ(full->dispenses, 4294967295.0);
  EXPECT_EQ(full->total_cost, 1234.5);
  EXPECT_EQ(full->share_of_total, 0.123456789);

  // An empty product code is present, not null, so the row is kept.
  const auto sparse = hospital_drug_product_row(
      {"", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  ASSERT_TRUE(sparse);
  EXPECT_EQ(sparse->product_code, "");
  EXPECT_FALSE(sparse->atc);
  EXPECT_FALSE(sparse->name);
  EXPECT_EQ(sparse->dispenses, 0);
  EXPECT_EQ(sparse->total_cost, 0);
  EXPECT_EQ(sparse->share_of_total, 0);
}

TEST(HospitalDrugAtc, RowWithoutCodeIsSkippedOthersCopied) {
  EXPECT_FALSE(hospital_drug_atc_row({std::nullopt, 3u, 1.0, 1.0}));
  // A negative cost is copied unchanged; only the null dispenses and share become 0.
  const auto row = hospital_drug_atc_row({"N05", std::nullopt, -7.5, std::nullopt});
  ASSERT_TRUE(row);
  EXPECT_EQ(row->atc_code, "N05");
  EXPECT_EQ(row->dispenses, 0);
  EXPECT_EQ(row->total_cost, -7.5);
  EXPECT_EQ(row->share_of_total, 0);
}

TEST(HospitalDrugTables, WrittenInInputOrderWithEmptyFieldsForAbsentTexts) {
  const std::vector<HospitalDrugProductCells> cells = {
      {"B2", "L01", std::nullopt, 3u, 300.0, 0.75},
      {std::nullopt, "L02", "dropped", 9u, 9.0, 0.0},
      {"A1", std::nullopt, "Second", std::nullopt, 100.0, 0.25},
  };
  std::vector<HospitalDrugProductRow> products;
  // The row with a null product code is filtered out here, so B2 then A1 reach the table.
  for (const auto& row : cells) {
    if (auto product = hospital_drug_product_row(row)) products.push_back(std::move(*product));
  }
  std::vector<HospitalDrugAtcRow> atc;
  for (const HospitalDrugAtcCells& row : {HospitalDrugAtcCells{"N05", 2u, 1e-6, 1.0}}) {
    if (auto code = hospital_drug_atc_row(row)) atc.push_back(std::move(*code));
  }

  testing::TempDir folder;
  ASSERT_TRUE(write_csv_table(folder.folder(), table_names::kHospitalDrugProducts, products));
  ASSERT_TRUE(write_csv_table(folder.folder(), table_names::kHospitalDrugAtc, atc));
  // An absent name or atc gives an empty field, dispense counts print as doubles (3.0, 0.0), and
  // 1e-6 keeps its exponent form.
  EXPECT_EQ(folder.table("descriptive_hospital_drug_products"),
            "product_code,atc,name,dispenses,total_cost,share_of_total\n"
            "B2,L01,,3.0,300.0,0.75\n"
            "A1,,Second,0.0,100.0,0.25\n");
  EXPECT_EQ(folder.table("descriptive_hospital_drug_atc"),
            "atc_code,dispenses,total_cost,share_of_total\n"
            "N05,2.0,1e-6,1.0\n");
}

}  // namespace
}  // namespace corvane
