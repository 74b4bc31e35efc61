/*
 * Checks the two metadata tables built from tariff settings. build_tariff_metadata_rows turns a
 * profile's six weights into one row each, carrying the profile name and description.
 * build_cost_placeholder_metadata_rows turns the same weights into four per-component cost
 * formulas. Both profiles are exercised and overridden weights are traced into the text. The last
 * test writes both row sets with write_csv_table and compares the file bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analytics/auxiliary/cost_placeholder_metadata.h"
#include "analytics/auxiliary/tariff_metadata.h"
#include "config/tariff_settings.h"
#include "support/temp_dir.h"
#include "tables/table_names.h"
#include "tables/write_csv_table.h"

namespace corvane {
namespace {

TariffSettings dkk_proxy() { return TariffSettings::for_profile(TariffProfile::DkkProxyV1); }
TariffSettings unit() { return TariffSettings::for_profile(TariffProfile::Unit); }

// Collects only the formula column, in row order, for compact comparison.
std::vector<std::string> formulas(const TariffSettings& tariffs) {
  std::vector<std::string> texts;
  for (const auto& row : build_cost_placeholder_metadata_rows(tariffs.weights))
    texts.push_back(row.formula);
  return texts;
}

// The row order is fixed: LPR episode and contact, LMDB dispense and package, then primary care
// contact and service. Rows are paired with the expected table by index.
TEST(TariffMetadata, SixWeightRowsInFixedOrder) {
  const TariffSettings tariffs = dkk_proxy();
  const auto rows = build_tariff_metadata_rows(tariffs);
  ASSERT_EQ(rows.size(), 6u);
  const struct {
    const char* component;
    const char* proxy_metric;
    const char* unit;
    double value;
  } expected[] = {
      {"lpr", "episode", "DKK per LPR episode", 22000},
      {"lpr", "contact", "DKK per LPR contact", 1500},
      {"lmdb", "dispense", "DKK per LMDB dispense", 450},
      {"lmdb", "package", "DKK per LMDB package", 80},
      {"primary_care", "contact", "DKK per primary care contact", 400},
      {"primary_care", "service", "DKK per primary care service", 125},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].tariff_profile, "dkk_proxy_v1");
    EXPECT_EQ(rows[i].tariff_profile_description, tariffs.description);
    EXPECT_EQ(rows[i].component, expected[i].component);
    EXPECT_EQ(rows[i].proxy_metric, expected[i].proxy_metric);
    EXPECT_EQ(rows[i].unit, expected[i].unit);
    EXPECT_EQ(rows[i].tariff_value, expected[i].value);
  }
}

// The unit profile weights each first metric 1 and each second metric 0, so its values alternate
// 1, 0.
TEST(TariffMetadata, BothProfilesCarryTheirNameDescriptionAndWeights) {
  const struct {
    TariffSettings tariffs;
    std::vector<double> weights;
  } cases[] = {
      {dkk_proxy(), {22000, 1500, 450, 80, 400, 125}},
      {unit(), {1, 0, 1, 0, 1, 0}},
  };
  for (const auto& c : cases) {
    std::vector<double> weights;
    for (const auto& row : build_tariff_metadata_rows(c.tariffs)) {
      EXPECT_EQ(row.tariff_profile, c.tariffs.profile);
      EXPECT_EQ(row.tariff_profile_description, c.tariffs.description);
      weights.push_back(row.tariff_value);
    }
    EXPECT_EQ(weights, c.weights) << c.tariffs.profile;
  }
}

// Whole weights print without a decimal part (22000, not 22000.0). Hospital drugs always read
// adm_price, whatever the weights.
TEST(CostPlaceholderMetadata, FormulasShowWeightsAsPlainNumbers) {
  EXPECT_EQ(
      formulas(dkk_proxy()),
      (std::vector<std::string>{"22000*episodes + 1500*contacts", "450*dispenses + 80*packages",
                                "400*contacts + 125*services", "adm_price"}));
  EXPECT_EQ(formulas(unit()),
            (std::vector<std::string>{"1*episodes + 0*contacts", "1*dispenses + 0*packages",
                                      "1*contacts + 0*services", "adm_price"}));

  // Only primary care is marked a pure placeholder, while hospital drugs use the observed
  // administration price.
  const auto rows = build_cost_placeholder_metadata_rows(unit().weights);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].component, "lpr");
  EXPECT_EQ(rows[1].component, "lmdb");
  EXPECT_EQ(rows[2].component, "primary_care");
  EXPECT_EQ(rows[3].component, "hospital_drugs");
  EXPECT_EQ(rows[0].monetary_status, "placeholder_or_observed_if_available");
  EXPECT_EQ(rows[1].monetary_status, "placeholder_or_observed_if_available");
  EXPECT_EQ(rows[2].monetary_status, "placeholder");
  EXPECT_EQ(rows[3].monetary_status, "observed_adm_price");
}

TEST(CostPlaceholderMetadata, OverriddenWeightsReachFormulasInOrder) {
  TariffSettings tariffs = dkk_proxy();
  tariffs.weights.lpr_episode_weight = 0.5;
  // The tiny weight must print in fixed notation as 0.0000001, not in exponent form. The negative
  // weight follows the literal "+ ", so its formula reads "+ -2.25".
  tariffs.weights.lmdb_package_weight = 1e-7;
  tariffs.weights.primary_service_weight = -2.25;
  EXPECT_EQ(formulas(tariffs),
            (std::vector<std::string>{"0.5*episodes + 1500*contacts",
                                      "450*dispenses + 0.0000001*packages",
                                      "400*contacts + -2.25*services", "adm_price"}));
  // The tariff rows read the same overridden weights as the formulas.
  EXPECT_EQ(build_tariff_metadata_rows(tariffs)[0].tariff_value, 0.5);
}

TEST(AuxiliaryMetadata, WrittenTables) {
  testing::TempDir folder;
  TariffSettings tariffs = dkk_proxy();
  tariffs.weights.lpr_episode_weight = 0.5;
  // Only the episode weight is changed, which shows an override reaching both written tables.
  ASSERT_TRUE(write_csv_table(folder.folder(), table_names::kTariffMetadata,
                              build_tariff_metadata_rows(tariffs)));
  ASSERT_TRUE(write_csv_table(folder.folder(), table_names::kCostPlaceholderMetadata,
                              build_cost_placeholder_metadata_rows(tariffs.weights)));

  const std::string profile =
      "dkk_proxy_v1,Proxy DKK tariffs for placeholder costing (not official reimbursement rates),";
  // In the CSV, whole tariff values keep one decimal place (1500.0) while 0.5 prints as is. The
  // description holds no comma and is written unquoted.
  EXPECT_EQ(folder.table("protocol_tariff_metadata"),
            "tariff_profile,tariff_profile_description,component,proxy_metric,unit,tariff_value\n" +
                profile + "lpr,episode,DKK per LPR episode,0.5\n" + profile +
                "lpr,contact,DKK per LPR contact,1500.0\n" + profile +
                "lmdb,dispense,DKK per LMDB dispense,450.0\n" + profile +
                "lmdb,package,DKK per LMDB package,80.0\n" + profile +
                "primary_care,contact,DKK per primary care contact,400.0\n" + profile +
                "primary_care,service,DKK per primary care service,125.0\n");
  // The formula column carries the same text as the in-memory rows.
  EXPECT_EQ(folder.table("protocol_cost_placeholder_metadata"),
            "component,monetary_status,formula\n"
            "lpr,placeholder_or_observed_if_available,0.5*episodes + 1500*contacts\n"
            "lmdb,placeholder_or_observed_if_available,450*dispenses + 80*packages\n"
            "primary_care,placeholder,400*contacts + 125*services\n"
            "hospital_drugs,observed_adm_price,adm_price\n");
}

}  // namespace
}  // namespace corvane
