/*
 * Tests price_person_year and apply_tariff_weights under the DkkProxyV1 and Unit tariff profiles.
 * Counts are priced with the profile's weights unless the component's observed-cost flag is set,
 * in which case the observed cost is used as it stands; hospital drug cost passes straight
 * through. The tests also check the exact floating-point rounding of each price and the fixed
 * order in which totals and event counts add up. apply_tariff_weights is checked to price every
 * entry of a ComponentMatrix as the single-entry function would.
 */
#include "data_sources/component_pricing.h"
#include "config/tariff_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

// The default DKK proxy tariffs and the "unit" profile.
const TariffWeights kDkk = TariffSettings::for_profile(TariffProfile::DkkProxyV1).weights;
const TariffWeights kUnit = TariffSettings::for_profile(TariffProfile::Unit).weights;

// Shorthand that prices one person-year under the given weights.
PersonYearComponents priced(const PersonYearSums& sums, const TariffWeights& weights) {
  return price_person_year(sums, weights);
}

TEST(ComponentPricing, TariffPricesWithoutObservedRows) {
  PersonYearSums c;
  c.lpr_episodes = 3;
  c.lpr_contacts = 7;
  c.lmdb_dispenses = 4;
  c.lmdb_packages = 5;
  c.primary_care_contacts = 2;
  c.primary_care_services = 3;
  c.hospital_drug_cost = 1000;
  const PersonYearComponents p = priced(c, kDkk);
  EXPECT_EQ(p.lpr_cost, 76500);  // 22000 × 3 + 7 × 1500
  EXPECT_EQ(p.lmdb_cost, 2200);  // 450 × 4 + 5 × 80
  // 2 contacts × 400, the contact weight shown by the 400 and 800 below, plus 375 for the 3
  // services.
  EXPECT_EQ(p.primary_care_cost, 1175);
  EXPECT_EQ(p.hospital_drug_cost, 1000);  // observed; no weight applies
  EXPECT_EQ(p.total_cost(), 76500 + 2200 + 1175 + 1000);
}

// With the flag set, an observed cost of 0 replaces the tariff although counts are present.
TEST(ComponentPricing, ObservedCostWinsEvenWhenZero) {
  PersonYearSums c;
  c.lpr_episodes = 3;
  c.lpr_contacts = 7;
  c.lpr_observed_cost = 0;
  c.lpr_cost_observed = true;
  c.lmdb_dispenses = 4;
  c.lmdb_packages = 5;
  c.lmdb_observed_cost = 0;
  c.lmdb_cost_observed = true;
  c.primary_care_contacts = 1;
  const PersonYearComponents p = priced(c, kDkk);
  EXPECT_EQ(p.lpr_cost, 0);
  EXPECT_EQ(p.lmdb_cost, 0);
  EXPECT_EQ(p.total_cost(), 400);  // the primary-care tariff alone
}

TEST(ComponentPricing, ObservedCostIsNeverToppedUpWithATariff) {
  PersonYearSums c;
  c.lpr_episodes = 2;
  c.lpr_observed_cost = 1234.5;
  c.lpr_cost_observed = true;
  c.lmdb_observed_cost = 99;  // a cost row for a person-year without usage rows
  c.lmdb_cost_observed = true;
  const PersonYearComponents p = priced(c, kDkk);
  EXPECT_EQ(p.lpr_cost, 1234.5);
  EXPECT_EQ(p.lmdb_cost, 99);
  // An observed cost adds no counts: the dispenses stay 0.
  EXPECT_EQ(p.lmdb_dispenses, 0);
}

// Each tariff price is weight × count + (other × other weight) with one
// rounding, the second product rounded first. The expected values differ from
// rounding both products before adding, and from fusing the other product.
TEST(ComponentPricing, TariffPricesAreFusedMultiplyAdds) {
  struct Case {
    std::string component;
    double count, other, weight, other_weight;
    double fused;     // expected
    double separate;  // what rounding each product would give
  };
  const std::vector<Case> cases = {
      {"lpr", 3, 2, 0.1, 1.7, 3.6999999999999997, 3.7000000000000002},
      {"lmdb", 3, 1, 0.1, 0.3, 0.59999999999999998, 0.60000000000000009},
      {"primary_care", 0.2, 0.1, 0.1, 2.3, 0.24999999999999997, 0.25},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.component);
    // Each case must tell the fused result from the separately rounded one.
    ASSERT_NE(k.fused, k.separate);
    PersonYearSums c;
    TariffWeights weights;  // all 0
    // A pointer to member picks the cost field each case checks.
    double PersonYearComponents::*cost = nullptr;
    if (k.component == "lpr") {
      c.lpr_episodes = k.count;
      c.lpr_contacts = k.other;
      weights.lpr_episode_weight = k.weight;
      weights.lpr_contact_weight = k.other_weight;
      cost = &PersonYearComponents::lpr_cost;
    } else if (k.component == "lmdb") {
      c.lmdb_dispenses = k.count;
      c.lmdb_packages = k.other;
      weights.lmdb_dispense_weight = k.weight;
      weights.lmdb_package_weight = k.other_weight;
      cost = &PersonYearComponents::lmdb_cost;
    } else {
      c.primary_care_contacts = k.count;
      c.primary_care_services = k.other;
      weights.primary_contact_weight = k.weight;
      weights.primary_service_weight = k.other_weight;
      cost = &PersonYearComponents::primary_care_cost;
    }
    const PersonYearComponents p = price_person_year(c, weights);
    EXPECT_EQ(p.*cost, k.fused);
    // All other components are zero, so the total equals the one price.
    EXPECT_EQ(p.total_cost(), k.fused);
  }
}

// Under the Unit profile each cost equals its main count whatever the contacts, packages, volume
// and services hold, so those secondary counts carry no weight.
TEST(ComponentPricing, UnitProfileCountsEvents) {
  for (const double n : {0.0, 1.0, 2.5, 17.0, 1e9}) {
    PersonYearSums c;
    c.lpr_episodes = n;
    c.lpr_contacts = 3 * n + 1;
    c.lmdb_dispenses = n + 1;
    c.lmdb_packages = 10;
    c.lmdb_volume = 11;
    c.primary_care_contacts = n + 2;
    c.primary_care_services = 6;
    const PersonYearComponents p = priced(c, kUnit);
    EXPECT_EQ(p.lpr_cost, p.lpr_episodes) << n;
    EXPECT_EQ(p.lmdb_cost, p.lmdb_dispenses) << n;
    EXPECT_EQ(p.primary_care_cost, p.primary_care_contacts) << n;
  }
}

TEST(ComponentPricing, TotalEventsCountsOnlyEvents) {
  PersonYearSums c;
  c.lpr_episodes = 2;
  c.lpr_contacts = 4;
  c.lmdb_dispenses = 3;
  c.lmdb_packages = 10;
  c.primary_care_contacts = 1;
  c.primary_care_services = 6;
  c.hospital_drug_dispenses = 2;
  EXPECT_EQ(priced(c, kDkk).total_events(), 8);  // 2 + 3 + 1 + 2
}

// ((lpr + lmdb) + primary care) + hospital drugs, and the events likewise:
// other groupings round differently on these values.
TEST(ComponentPricing, TotalsAddInComponentOrder) {
  struct Case {
    double lpr, lmdb, primary_care, hospital_drug;
    double total;
  };
  const std::vector<Case> cases = {
      {0.1, 0.2, 0.3, 0, 0.60000000000000009},  // 0.1 + (0.2 + 0.3) is 0.6
      {0.1, 0.2, 0, 0.3, 0.60000000000000009},
      {0, 2, 0.01, 16, 18.009999999999998},  // 2 + (0.01 + 16) is 18.010000000000002
  };
  for (const Case& k : cases) {
    PersonYearSums c;
    c.lpr_observed_cost = k.lpr;
    c.lpr_cost_observed = true;
    c.lmdb_observed_cost = k.lmdb;
    c.lmdb_cost_observed = true;
    c.primary_care_contacts = k.primary_care;  // priced at weight 1
    c.hospital_drug_cost = k.hospital_drug;
    EXPECT_EQ(priced(c, kUnit).total_cost(), k.total);

    PersonYearSums events;
    events.lpr_episodes = k.lpr;
    events.lmdb_dispenses = k.lmdb;
    events.primary_care_contacts = k.primary_care;
    events.hospital_drug_dispenses = k.hospital_drug;
    // The same values as event counts must add up with the same grouping.
    EXPECT_EQ(priced(events, kUnit).total_events(), k.total);
  }
}

// "a" costs 1 episode × 22000, ("b", 2019) costs 2 contacts × 400, and ("b", 2020) has an observed
// cost of 0 but still reports its 9 dispenses as events.
TEST(ComponentPricing, ApplyTariffWeightsPricesEveryEntry) {
  ComponentMatrix matrix;
  matrix.find_or_create("a", 2019).lpr_episodes = 1;
  matrix.find_or_create("b", 2019).primary_care_contacts = 2;
  PersonYearSums& observed = matrix.find_or_create("b", 2020);
  observed.lmdb_observed_cost = 0;
  observed.lmdb_cost_observed = true;
  observed.lmdb_dispenses = 9;
  apply_tariff_weights(matrix, kDkk);
  EXPECT_EQ(matrix.find("a", 2019)->total_cost(), 22000);
  EXPECT_EQ(matrix.find("b", 2019)->total_cost(), 800);
  EXPECT_EQ(matrix.find("b", 2020)->total_cost(), 0);
  EXPECT_EQ(matrix.find("b", 2020)->total_events(), 9);
  EXPECT_EQ(matrix.find("b", 2020)->lmdb_dispenses, 9);
}

// Entries are priced in parallel chunks; every one of many chunks is priced as
// the entry alone would be.
TEST(ComponentPricing, ApplyTariffWeightsPricesEntriesOfManyChunks) {
  ComponentMatrix matrix;
  constexpr int kPersons = 30000;
  std::vector<PersonYearSums> inputs;
  for (int i = 0; i < kPersons; ++i) {
    // Each person has one entry, with years cycling over 20 values; every seventh entry has its
    // LPR flag set.
    PersonYearSums& entry = matrix.find_or_create("p" + std::to_string(i), 2000 + i % 20);
    entry.lpr_episodes = i % 3;
    entry.lpr_observed_cost = i * 0.5;
    entry.primary_care_services = i * 0.1;
    entry.hospital_drug_cost = i % 5;
    entry.lpr_cost_observed = i % 7 == 0;
    // The sums are copied before pricing replaces them.
    inputs.push_back(entry);
  }
  apply_tariff_weights(matrix, kDkk);
  int visited = 0;
  // The index into inputs relies on for_each visiting entries in creation order.
  matrix.for_each([&](std::string_view, std::int32_t, const PersonYearComponents& entry) {
    const PersonYearComponents expected = priced(inputs[static_cast<std::size_t>(visited)], kDkk);
    EXPECT_EQ(entry.lpr_cost, expected.lpr_cost);
    EXPECT_EQ(entry.primary_care_cost, expected.primary_care_cost);
    EXPECT_EQ(entry.total_cost(), expected.total_cost());
    EXPECT_EQ(entry.total_events(), expected.total_events());
    ++visited;
  });
  EXPECT_EQ(visited, kPersons);
}

}  // namespace
}  // namespace corvane
