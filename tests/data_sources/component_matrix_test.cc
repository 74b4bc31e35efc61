/*
 * Tests ComponentMatrix, a store of person-years keyed by id and year that runs in two phases. In
 * the first phase, find_or_create, find_or_create_batch and add_rows gather PersonYearSums. A
 * single price_entries call then turns every entry into a PersonYearComponents record, and from
 * then on only find, for_each and find_person work; each phase's calls throw std::logic_error in
 * the other. retain_years works in both phases, and entry_years, for_each_sums and for_each report
 * what remains, the visits in first-touched order. A std::map model and a one-shard, one-by-one
 * reference check the results across input orders, shard counts and thread counts.
 */
#include "data_sources/component_matrix.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace corvane {
namespace {

using namespace std::string_literals;

// Repeated find_or_create of one key returns the same entry, so the two increments sum to 2; size
// counts person-years while person_count counts distinct ids.
TEST(ComponentMatrix, FindOrCreateKeysByIdAndYear) {
  ComponentMatrix matrix;
  matrix.find_or_create("p1", 2019).lpr_episodes += 1;
  matrix.find_or_create("p1", 2019).lpr_episodes += 1;
  matrix.find_or_create("p1", 2020).lmdb_dispenses = 3;
  matrix.find_or_create(" p1", 2019).lpr_episodes = 7;  // ids compare byte for byte
  // The three keys are ("p1", 2019), ("p1", 2020) and (" p1", 2019).
  ASSERT_EQ(matrix.size(), 3u);
  EXPECT_EQ(matrix.find_sums("p1", 2019)->lpr_episodes, 2);
  EXPECT_EQ(matrix.find_sums(" p1", 2019)->lpr_episodes, 7);
  // A known person with an unknown year and an unknown person both give nullptr.
  EXPECT_EQ(matrix.find_sums("p1", 2021), nullptr);
  EXPECT_EQ(matrix.find_sums("p2", 2019), nullptr);
  EXPECT_EQ(matrix.person_count(), 2u);
}

// After 100 entries with costs and flags set, the year filter keeps one of them; the next new
// entry must still read as all zero and unflagged.
TEST(ComponentMatrix, NewEntriesStartAllZero) {
  ComponentMatrix matrix;
  // Memory that held other sums before a year filter is reused for new entries.
  for (int year = 2000; year < 2100; ++year) {
    // year % 7 spreads the 100 years over the ids p0 to p6.
    PersonYearSums& sums = matrix.find_or_create("p" + std::to_string(year % 7), year);
    sums.lpr_observed_cost = sums.hospital_drug_cost = 5;
    sums.lpr_cost_observed = sums.lmdb_cost_observed = true;
  }
  // Only the entry of 2000, person p5 since 2000 % 7 is 5, survives.
  matrix.retain_years({2000});
  const PersonYearSums& created = matrix.find_or_create("q", 2019);
  // Every numeric field of the new entry must be 0; the two flags are checked below.
  for (const double value :
       {created.lpr_episodes, created.lpr_contacts, created.lpr_observed_cost,
        created.lmdb_dispenses, created.lmdb_packages, created.lmdb_volume,
        created.lmdb_observed_cost, created.primary_care_contacts, created.primary_care_services,
        created.hospital_drug_dispenses, created.hospital_drug_cost}) {
    EXPECT_EQ(value, 0);
  }
  EXPECT_FALSE(created.lpr_cost_observed);
  EXPECT_FALSE(created.lmdb_cost_observed);
}

// Pricing turns each entry's sums into its priced record where the entry lies;
// the calls of one phase are refused in the other.
TEST(ComponentMatrix, PricingReplacesSumsInPlace) {
  ComponentMatrix matrix;
  // The reference is kept to compare addresses after pricing.
  PersonYearSums& a = matrix.find_or_create("a", 2015);
  a.lpr_episodes = 2;
  a.hospital_drug_cost = 7;
  matrix.find_or_create("b", 2016).lmdb_dispenses = 3;
  EXPECT_FALSE(matrix.priced());
  // Before pricing, both priced-phase calls are refused.
  EXPECT_THROW(matrix.find("a", 2015), std::logic_error);
  EXPECT_THROW(matrix.for_each([](auto&&...) {}), std::logic_error);

  std::vector<std::int32_t> priced_years;
  matrix.price_entries([&](const PersonYearSums& sums) {
    PersonYearComponents priced;
    priced.lpr_episodes = sums.lpr_episodes;
    priced.lmdb_dispenses = sums.lmdb_dispenses;
    priced.hospital_drug_cost = sums.hospital_drug_cost;
    // lpr_cost becomes 2 × 10 = 20, and with hospital_drug_cost 7 the total cost of "a" is 27.
    priced.lpr_cost = sums.lpr_episodes * 10;
    return priced;
  });
  EXPECT_TRUE(matrix.priced());
  const PersonYearComponents* found = matrix.find("a", 2015);
  ASSERT_NE(found, nullptr);
  // The priced record sits at the very address the sums entry had.
  EXPECT_EQ(static_cast<const void*>(found), static_cast<const void*>(&a));
  EXPECT_EQ(found->lpr_episodes, 2);
  EXPECT_EQ(found->total_cost(), 27);
  // For "b" the only event is its 3 lmdb dispenses.
  EXPECT_EQ(matrix.find("b", 2016)->total_events(), 3);
  EXPECT_EQ(matrix.find("b", 2015), nullptr);

  // After pricing, every accumulation call throws, including a second price_entries and a batch,
  // and none of them adds an entry: size stays 2.
  EXPECT_THROW(matrix.find_or_create("a", 2015), std::logic_error);
  EXPECT_THROW(matrix.find_or_create("c", 2015), std::logic_error);
  EXPECT_THROW(matrix.find_sums("a", 2015), std::logic_error);
  EXPECT_THROW(matrix.for_each_sums([](auto&&...) {}), std::logic_error);
  EXPECT_THROW(matrix.price_entries([](const PersonYearSums&) { return PersonYearComponents{}; }),
               std::logic_error);
  std::vector<std::string_view> ids = {"a"};
  std::vector<std::int32_t> years = {2015};
  std::vector<PersonYearSums*> entries(1);
  EXPECT_THROW(matrix.find_or_create_batch(ids, years, entries), std::logic_error);
  EXPECT_EQ(matrix.size(), 2u);

  // A year filter after pricing keeps the priced records.
  matrix.retain_years({2016});
  ASSERT_NE(matrix.find("b", 2016), nullptr);
  EXPECT_EQ(matrix.find("b", 2016)->lmdb_dispenses, 3);
  EXPECT_EQ(matrix.find("a", 2015), nullptr);
  std::vector<std::string> visited;
  // for_each visits only the one entry left by the filter.
  matrix.for_each([&](std::string_view id, std::int32_t year, const PersonYearComponents& c) {
    visited.push_back(std::string(id) + ":" + std::to_string(year) + ":" +
                      std::to_string(static_cast<int>(c.lmdb_dispenses)));
  });
  EXPECT_EQ(visited, std::vector<std::string>{"b:2016:3"});
}

// Once priced, each person's years are found through an index from its first
// year on, or a hash table for years that leave more gaps than they fill.
TEST(ComponentMatrix, PricedLookupsFindEveryYearAndNoOther) {
  // Each id below has its own pattern of years: contiguous, gapped, far apart, at the ends of the
  // int32 range, single, negative and, for "many", 80 consecutive years.
  constexpr auto kLowest = std::numeric_limits<std::int32_t>::min();
  constexpr auto kHighest = std::numeric_limits<std::int32_t>::max();
  std::map<std::string, std::vector<std::int32_t>> years_of = {
      {"dense", {2015, 2010, 2011, 2012, 2013, 2014}},
      {"gaps", {2013, 2010, 2012}},
      {"sparse", {2000, 2030}},
      {"edges", {kHighest, kLowest, 0}},
      {"one", {2015}},
      {"negative", {-1, 0, -2}},
  };
  // "many" gets 1950 to 2029.
  for (std::int32_t year = 1950; year < 2030; ++year) years_of["many"].push_back(year);
  ComponentMatrix matrix;
  for (const auto& [id, years] : years_of) {
    for (const std::int32_t year : years) {
      // The year plus 0.5 ties each record's value to its own year, so a record found under the
      // wrong year fails the value check.
      matrix.find_or_create(id, year).lpr_episodes = static_cast<double>(year) + 0.5;
    }
  }
  matrix.price_entries([](const PersonYearSums& sums) {
    PersonYearComponents priced;
    priced.lpr_episodes = sums.lpr_episodes;
    return priced;
  });

  auto check = [&] {
    for (const auto& [id, years] : years_of) {
      // Fixed probes at both ends of the int32 range and near zero, then each stored year with
      // offsets from -2 to 2.
      std::vector<std::int32_t> probes = {kLowest, kLowest + 1, kHighest - 1, kHighest, -3, 1};
      for (const std::int32_t year : years) {
        for (const std::int32_t near : {-2, -1, 0, 1, 2}) {
          // Offsets that would overflow int32 are skipped: for kLowest, near = -1 fails year >=
          // kLowest + 1, so kLowest - 1 is never formed.
          if ((near < 0 && year >= kLowest - near) || (near >= 0 && year <= kHighest - near)) {
            probes.push_back(year + near);
          }
        }
      }
      for (const std::int32_t year : probes) {
        // A record must be found exactly when the probed year is in the person's list.
        const bool created = std::find(years.begin(), years.end(), year) != years.end();
        const PersonYearComponents* found = matrix.find(id, year);
        ASSERT_EQ(found != nullptr, created) << id << " " << year;
        if (found) {
          EXPECT_EQ(found->lpr_episodes, static_cast<double>(year) + 0.5) << id;
        }
      }
    }
  };
  check();

  // A year filter after pricing indexes the kept years afresh.
  const std::vector<std::int32_t> kept = {2010, 2013, 2015, 2000, kHighest, -1, 1960, 1961, 1999};
  // The kept list holds years some persons lack, and the model lists are cut the same way so
  // check() runs unchanged.
  matrix.retain_years(kept);
  for (auto& [id, years] : years_of) {
    std::erase_if(years, [&](std::int32_t year) {
      return std::find(kept.begin(), kept.end(), year) == kept.end();
    });
  }
  check();
  // 1962 is gone though its neighbours 1960 and 1961 stay.
  EXPECT_EQ(matrix.find("many", 1962), nullptr);
}

// A national register holds ten million entries: once priced, an entry and
// its share of the tables stay under 120 bytes, whatever order the rows came in
// (beside the last, part-filled chunk of entries of each shard).
TEST(ComponentMatrix, PricedEntriesAreCompact) {
  constexpr int kPersons = 16384;  // 24 full chunks of entries
  std::vector<std::pair<std::string, std::int32_t>> rows;
  // 16384 persons × 12 years gives 196608 entries, 24 chunks of 8192.
  for (int p = 0; p < kPersons; ++p) {
    for (int year = 2010; year < 2022; ++year) {
      rows.emplace_back("person-" + std::to_string(1000000 + p), year);
    }
  }
  // A fixed seed makes the shuffled order the same on each run.
  std::mt19937_64 random(7);
  std::shuffle(rows.begin(), rows.end(), random);
  // One chunk is taken as 8192 entries of 104 bytes.
  constexpr double kChunkBytes = 8192.0 * 104;
  for (const std::size_t shards : {1, 8}) {
    ComponentMatrix matrix(shards);
    for (const auto& [id, year] : rows) matrix.find_or_create(id, year).lpr_episodes = 1;
    matrix.price_entries([](const PersonYearSums&) { return PersonYearComponents{}; });
    ASSERT_EQ(matrix.size(), kPersons * 12u);
    // One whole chunk is allowed for each shard beyond the first; with one shard nothing is
    // subtracted.
    const double part_filled = static_cast<double>(shards - 1) * kChunkBytes;
    EXPECT_LT((static_cast<double>(matrix.memory_bytes()) - part_filled) /
                  static_cast<double>(matrix.size()),
              120)
        << shards << " shards";
    for (const auto& [id, year] : rows) ASSERT_NE(matrix.find(id, year), nullptr);
  }
}

TEST(ComponentMatrix, IdsThatLookAlikeStayApart) {
  // Prefixes, embedded NUL bytes, the empty id and ids longer than one hashed word.
  const std::vector<std::string> ids = {"",
                                        "p",
                                        "p1",
                                        "p10",
                                        "p1\0"s,
                                        "\0"s,
                                        "12345678",
                                        "123456789",
                                        "1234567812345678",
                                        "12345678\0"s,
                                        "ÅÆØ",
                                        "P1"};
  ComponentMatrix matrix;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // Each id's value is its index, so two ids sharing an entry would show as a smaller size or a
    // wrong value.
    matrix.find_or_create(ids[i], 2020).lpr_episodes = static_cast<double>(i);
  }
  ASSERT_EQ(matrix.size(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    ASSERT_NE(matrix.find_sums(ids[i], 2020), nullptr) << i;
    EXPECT_EQ(matrix.find_sums(ids[i], 2020)->lpr_episodes, static_cast<double>(i)) << i;
  }
}

// The two extremes, -1 and 0 are four separate years of one person.
TEST(ComponentMatrix, YearsAtTheEdgesOfTheRange) {
  constexpr auto kLowest = std::numeric_limits<std::int32_t>::min();
  constexpr auto kHighest = std::numeric_limits<std::int32_t>::max();
  ComponentMatrix matrix;
  matrix.find_or_create("a", kLowest).lpr_episodes = 1;
  matrix.find_or_create("a", kHighest).lpr_episodes = 2;
  matrix.find_or_create("a", -1).lpr_episodes = 3;
  matrix.find_or_create("a", 0).lpr_episodes = 4;
  EXPECT_EQ(matrix.size(), 4u);
  EXPECT_EQ(matrix.find_sums("a", kLowest)->lpr_episodes, 1);
  EXPECT_EQ(matrix.find_sums("a", kHighest)->lpr_episodes, 2);
  EXPECT_EQ(matrix.find_sums("a", -1)->lpr_episodes, 3);
  EXPECT_EQ(matrix.find_sums("a", 0)->lpr_episodes, 4);
}

TEST(ComponentMatrix, RetainYearsDropsOtherEntriesAndKeepsLookups) {
  ComponentMatrix matrix;
  // Person "a" gets 2014 to 2016, each with its year as value.
  for (int year = 2014; year <= 2016; ++year) matrix.find_or_create("a", year).lpr_episodes = year;
  matrix.find_or_create("b", 2015).lpr_episodes = 1;
  matrix.retain_years({2015});
  EXPECT_EQ(matrix.size(), 2u);
  EXPECT_EQ(matrix.find_sums("a", 2014), nullptr);
  EXPECT_EQ(matrix.find_sums("a", 2015)->lpr_episodes, 2015);
  EXPECT_EQ(matrix.find_sums("b", 2015)->lpr_episodes, 1);
  std::vector<std::string> seen;
  // for_each_sums visits "a" before "b", in creation order.
  matrix.for_each_sums(
      [&](std::string_view id, std::int32_t, const PersonYearSums&) { seen.emplace_back(id); });
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
}

TEST(ComponentMatrix, RemovedEntryIsCreatedAfreshWhenTouchedAgain) {
  ComponentMatrix matrix;
  matrix.find_or_create("a", 2014).lpr_episodes = 5;
  matrix.find_or_create("a", 2015).lpr_episodes = 6;
  matrix.retain_years({2015});
  // The last lookup was ("a", 2015); ("a", 2014) must not come back from memory.
  EXPECT_EQ(matrix.find_or_create("a", 2014).lpr_episodes, 0);
  EXPECT_EQ(matrix.find_or_create("a", 2015).lpr_episodes, 6);
  // The count includes the recreated ("a", 2014).
  EXPECT_EQ(matrix.size(), 2u);
}

// Keeping every year, listed in any order, leaves entries where they are, so the earlier reference
// still points at the entry.
TEST(ComponentMatrix, RetainingEveryYearKeepsEntriesInPlace) {
  ComponentMatrix matrix;
  PersonYearSums& entry = matrix.find_or_create("a", 2015);
  matrix.find_or_create("b", 2016);
  matrix.retain_years({2016, 2015});  // any order
  EXPECT_EQ(&entry, matrix.find_sums("a", 2015));
}

// entry_years is sorted and distinct; it is empty for an empty matrix.
TEST(ComponentMatrix, EntryYearsFollowCreationAndRemoval) {
  ComponentMatrix matrix;
  EXPECT_EQ(matrix.entry_years(), std::vector<std::int32_t>{});
  const std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();
  const std::int32_t kHighest = std::numeric_limits<std::int32_t>::max();
  // Each year is created for both "a" and "b", and 2014 and 2016 come twice, yet each year is
  // listed once.
  for (const std::int32_t year : {2016, 2014, kHighest, 2014, 1900, kLowest, 2016}) {
    matrix.find_or_create("a", year);
    matrix.find_or_create("b", year);
  }
  EXPECT_EQ(matrix.entry_years(), (std::vector<std::int32_t>{kLowest, 1900, 2014, 2016, kHighest}));
  // The extremes are dropped, and the result stays sorted though the kept list is not.
  matrix.retain_years({2016, 1900, 2014});
  EXPECT_EQ(matrix.entry_years(), (std::vector<std::int32_t>{1900, 2014, 2016}));
  matrix.find_or_create("c", kHighest);  // a removed year comes back with a new entry
  EXPECT_EQ(matrix.entry_years(), (std::vector<std::int32_t>{1900, 2014, 2016, kHighest}));
}

TEST(ComponentMatrix, EntryYearsOfDamagedInputWithThousandsOfYears) {
  // Too many distinct years to gather as entries come: they are sorted out of
  // the entries instead, until a year filter brings them back to a few.
  ComponentMatrix matrix;
  std::vector<std::int32_t> all;
  for (std::int32_t i = 0; i < 3000; ++i) {
    // 7919 shares no factor with 2500, so i from 0 to 2499 gives every year from -1000 to 1499
    // once and i from 2500 to 2999 repeats the first 500: 2500 distinct years.
    const std::int32_t year = (i * 7919) % 2500 - 1000;
    // A repeated year falls 2500 rows later, and 2500 % 7 is 1, so it goes to another person and
    // all 3000 entries are distinct.
    matrix.find_or_create("p" + std::to_string(i % 7), year);
    all.push_back(year);
  }
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  EXPECT_EQ(matrix.entry_years(), all);
  matrix.retain_years(all);  // every year kept
  EXPECT_EQ(matrix.size(), 3000u);
  // No entry has year 1500, so it is absent from the result.
  matrix.retain_years({-1000, 5, 1499, 1500});
  EXPECT_EQ(matrix.entry_years(), (std::vector<std::int32_t>{-1000, 5, 1499}));
  // Year -1000 comes from i = 0 and i = 2500, persons p0 and p1.
  EXPECT_EQ(matrix.size(), 4u);  // one of the years has two persons
}

TEST(ComponentMatrix, PersonsWithManyYears) {
  // Damaged input can give a person any number of years; beyond a few dozen
  // they are kept apart from the short per-person lists. Visit them back and
  // forth, interleaved with a person of few years, then filter the years.
  ComponentMatrix matrix;
  // Each round visits "many" forwards and backwards, 2 per year, so 6 after three rounds; "few"
  // has only years 0, 1 and 2, giving 80 + 3 = 83 entries.
  for (int round = 0; round < 3; ++round) {
    for (int year = 1950; year < 2030; ++year) {
      matrix.find_or_create("many", year).lpr_episodes += 1;
      matrix.find_or_create("few", year % 3).lpr_episodes += 1;
    }
    for (int year = 2029; year >= 1950; --year)
      matrix.find_or_create("many", year).lpr_episodes += 1;
  }
  EXPECT_EQ(matrix.size(), 83u);
  for (int year = 1950; year < 2030; ++year)
    EXPECT_EQ(matrix.find_sums("many", year)->lpr_episodes, 6);
  EXPECT_EQ(matrix.find_sums("few", 1)->lpr_episodes, 81);  // 27 years a round

  std::vector<std::int32_t> kept = {0, 1};
  for (int year = 1960; year < 2000; ++year) kept.push_back(year);
  // The kept years are 0, 1 and the 40 years 1960 to 1999: 40 of "many" plus 2 of "few" make 42.
  matrix.retain_years(kept);
  EXPECT_EQ(matrix.size(), 42u);
  EXPECT_EQ(matrix.find_sums("many", 1959), nullptr);
  EXPECT_EQ(matrix.find_sums("many", 1960)->lpr_episodes, 6);
  EXPECT_EQ(matrix.find_sums("few", 2), nullptr);
  // 2020 was dropped and comes back at zero, while the kept 1999 still holds 6.
  EXPECT_EQ(matrix.find_or_create("many", 2020).lpr_episodes, 0);
  EXPECT_EQ(matrix.find_or_create("many", 1999).lpr_episodes, 6);
}

// Two ids against one year is refused with std::invalid_argument.
TEST(ComponentMatrix, BatchRejectsSpansOfDifferentLengths) {
  ComponentMatrix matrix;
  const std::vector<std::string_view> ids = {"a", "b"};
  const std::vector<std::int32_t> years = {2019};
  std::vector<PersonYearSums*> entries(2);
  EXPECT_THROW(matrix.find_or_create_batch(ids, years, entries), std::invalid_argument);
}

// The matrix against a std::map model, under sorted, shuffled and mixed input
// orders, across several chunks and table growths, through a year filter and
// further accumulation afterwards.
// Rows go one by one, or in batches of varying size.
class ComponentMatrixModel : public ::testing::TestWithParam<std::tuple<int, bool>> {};

using Key = std::pair<std::string, std::int32_t>;

// A reference model: an ordered map of sums per key, plus the keys in the order they were first
// added, which for_each_sums must reproduce.
struct Model {
  std::map<Key, double> sums;
  std::vector<Key> first_touched;

  void add(const Key& key, double value) {
    auto [at, inserted] = sums.try_emplace(key, 0.0);
    // Only a key's first addition is recorded, so repeats keep their original place.
    if (inserted) first_touched.push_back(key);
    at->second += value;
  }
  void retain(const std::vector<std::int32_t>& kept) {
    auto allowed = [&](std::int32_t year) {
      return std::find(kept.begin(), kept.end(), year) != kept.end();
    };
    // Both members are filtered alike, so the remaining first-touched order is kept.
    std::erase_if(first_touched, [&](const Key& key) { return !allowed(key.second); });
    std::erase_if(sums, [&](const auto& item) { return !allowed(item.first.second); });
  }
  // The distinct years in ascending order, as entry_years should return them.
  std::vector<std::int32_t> years() const {
    std::vector<std::int32_t> distinct;
    for (const auto& [key, sum] : sums) distinct.push_back(key.second);
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    return distinct;
  }
};

// Order 0 keeps rows grouped by person as generated, 1 shuffles, 2 sorts, 3 appends a copy of the
// first third and 4 puts a sorted subset before the sorted whole.
std::vector<Key> rows_in_order(int order, std::mt19937_64& random) {
  constexpr int kPersons = 2500;
  std::vector<std::string> ids;
  for (int p = 0; p < kPersons; ++p) ids.push_back("person-" + std::to_string(p * 7919 % 100003));
  std::uniform_int_distribution<int> year_of(2008, 2021);
  std::uniform_int_distribution<int> rows_of(0, 12);
  std::vector<Key> rows;
  for (const std::string& id : ids) {
    // Each person gets 0 to 12 rows with years drawn with repeats, so some rows repeat a key.
    const int count = rows_of(random);
    for (int r = 0; r < count; ++r) rows.emplace_back(id, year_of(random));
  }
  if (order == 1) {
    std::shuffle(rows.begin(), rows.end(), random);
  } else if (order == 2) {
    std::sort(rows.begin(), rows.end());
  } else if (order == 3) {
    // Sorted runs that revisit earlier persons.
    std::vector<Key> again(rows.begin(), rows.begin() + static_cast<long>(rows.size() / 3));
    rows.insert(rows.end(), again.begin(), again.end());
  } else if (order == 4) {
    // Two inputs sorted by person, the first naming only some of the persons
    // of the second: known persons alternate with new ones.
    std::sort(rows.begin(), rows.end());
    std::vector<Key> first;
    for (const Key& key : rows) {
      // The subset takes ids whose last character code is a multiple of 3, that is the digits 0,
      // 3, 6 and 9.
      if (key.first.back() % 3 == 0) first.push_back(key);
    }
    rows.insert(rows.begin(), first.begin(), first.end());
  }
  return rows;
}

TEST_P(ComponentMatrixModel, AgreesWithOrderedMap) {
  // In batch mode every pointer is gathered first and used only after all batches, so the test
  // needs entries to stay in place while later ones are created.
  const auto [order, batched] = GetParam();
  std::mt19937_64 random(static_cast<std::uint64_t>(order) + 17);
  const std::vector<Key> rows = rows_in_order(order, random);
  ComponentMatrix matrix;
  Model model;
  auto feed = [&](const std::vector<Key>& input) {
    std::vector<PersonYearSums*> entries;
    if (batched) {
      // Batch sizes from 0 to 100 include empty batches.
      std::uniform_int_distribution<std::size_t> batch_size(0, 100);
      for (std::size_t begin = 0; begin < input.size();) {
        const std::size_t end = std::min(input.size(), begin + batch_size(random));
        std::vector<std::string_view> ids;
        std::vector<std::int32_t> years;
        for (std::size_t r = begin; r < end; ++r) {
          ids.push_back(input[r].first);
          years.push_back(input[r].second);
        }
        std::vector<PersonYearSums*> found(ids.size());
        matrix.find_or_create_batch(ids, years, found);
        entries.insert(entries.end(), found.begin(), found.end());
        begin = end;
      }
    }
    double value = 1;
    for (std::size_t r = 0; r < input.size(); ++r) {
      const Key& key = input[r];
      if (batched) {
        entries[r]->lpr_contacts += value;
      } else {
        matrix.find_or_create(key.first, key.second).lpr_contacts += value;
      }
      model.add(key, value);
      // Values double from 1 up to 64 and start over.
      value = value == 64 ? 1 : value * 2;
    }
  };
  auto check = [&] {
    ASSERT_EQ(matrix.size(), model.sums.size());
    std::vector<Key> visited;
    matrix.for_each_sums([&](std::string_view id, std::int32_t year, const PersonYearSums& c) {
      visited.emplace_back(std::string(id), year);
      EXPECT_EQ(c.lpr_contacts, model.sums.at(visited.back()));
    });
    // The matrix must visit entries in the model's first-touched order.
    EXPECT_EQ(visited, model.first_touched);
    EXPECT_EQ(matrix.entry_years(), model.years());
    for (const auto& [key, sum] : model.sums) {
      const PersonYearSums* found = matrix.find_sums(key.first, key.second);
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->lpr_contacts, sum);
    }
    // Neither a far-off year nor an unknown id may be found.
    EXPECT_EQ(matrix.find_sums("person-0", 1900), nullptr);
    EXPECT_EQ(matrix.find_sums("nobody", 2010), nullptr);
  };

  feed(rows);
  check();
  // More than 8192 entries, one chunk's worth, so the data crosses chunk boundaries.
  ASSERT_GT(matrix.size(), 8192u) << "the model should span several chunks";

  const std::vector<std::int32_t> kept = {2019, 2010, 2011, 2015};
  matrix.retain_years(kept);
  model.retain(kept);
  check();

  // Random has moved on, so the second feed draws new rows, some hitting kept entries and some
  // re-creating dropped ones.
  feed(rows_in_order(order, random));
  check();
}

std::string order_name(const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
  // Names are indexed by the order code, 0 to 4.
  static const char* const kNames[] = {"ByPerson", "Shuffled", "Sorted", "Revisited", "TwoInputs"};
  return std::string(kNames[std::get<0>(info.param)]) +
         (std::get<1>(info.param) ? "InBatches" : "RowByRow");
}

INSTANTIATE_TEST_SUITE_P(InputOrders, ComponentMatrixModel,
                         ::testing::Combine(::testing::Values(0, 1, 2, 3, 4), ::testing::Bool()),
                         order_name);

// Rows in no order, of persons that recur across blocks, added in blocks long
// enough for all threads and short ones, and by single finds in between: at
// any shard and thread count the entries, their first-touched order and every
// sum (whose rounding depends on the order of adding) are those of adding the
// rows one by one into a matrix of one shard; so are the priced records once
// some years are dropped.
TEST(ComponentMatrix, AddingRowsOnAllThreadsMatchesAddingThemOneByOne) {
  std::mt19937 random(7);
  struct Row {
    std::string id;
    std::int32_t year;
    double amount;
  };
  std::vector<std::vector<Row>> blocks;
  // Block lengths include an empty and a one-row block.
  for (const std::size_t length : {5000, 1, 300, 0, 20000, 2047, 2048, 9000}) {
    std::vector<Row> block;
    for (std::size_t r = 0; r < length; ++r) {
      const auto person = random() % 3000;
      block.push_back(Row{"p" + std::to_string(person),
                          static_cast<std::int32_t>(2000 + random() % 12),
                          static_cast<double>(random() % 1000) * 0.1});
    }
    blocks.push_back(std::move(block));
  }
  const auto add_all = [&](ComponentMatrix& matrix, bool one_by_one) {
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      const std::vector<Row>& block = blocks[b];
      // The one-row block goes through find_or_create in every run, so single finds come between
      // add_rows calls.
      if (one_by_one || b == 1) {
        for (const Row& row : block)
          matrix.find_or_create(row.id, row.year).lpr_contacts += row.amount;
        continue;
      }
      std::vector<std::string_view> ids;
      std::vector<std::int32_t> years;
      for (const Row& row : block) {
        ids.push_back(row.id);
        years.push_back(row.year);
      }
      // The callback gets each row's index within its block, which picks the amount to add.
      matrix.add_rows(ids, years, [&](PersonYearSums& sums, std::size_t row) {
        sums.lpr_contacts += block[row].amount;
      });
    }
  };
  const auto sums_text = [](const ComponentMatrix& matrix) {
    std::vector<std::string> texts;
    matrix.for_each_sums([&](std::string_view id, std::int32_t year, const PersonYearSums& sums) {
      // The {:a} hex format prints the exact bits, so any difference in rounding from the order of
      // adding fails the comparison.
      texts.push_back(fmt::format("{} {} {:a}", id, year, sums.lpr_contacts));
    });
    return texts;
  };
  const auto priced_text = [](const ComponentMatrix& matrix) {
    std::vector<std::string> texts;
    matrix.for_each([&](std::string_view id, std::int32_t year, const PersonYearComponents& c) {
      texts.push_back(fmt::format("{} {} {:a}", id, year, c.lpr_contacts));
    });
    return texts;
  };
  // Pricing and then a year filter, so the priced records are also compared after filtering.
  const auto price = [](ComponentMatrix& matrix) {
    matrix.price_entries([](const PersonYearSums& sums) {
      return PersonYearComponents{.lpr_contacts = sums.lpr_contacts};
    });
    matrix.retain_years({2001, 2003, 2004, 2010});
  };
  // The reference: one shard, every row added one by one.
  ComponentMatrix plain(1);
  add_all(plain, true);
  const std::vector<std::string> plain_sums = sums_text(plain);
  price(plain);
  const std::vector<std::string> plain_priced = priced_text(plain);
  ASSERT_GT(plain_sums.size(), 20000u);

  // The thread count is restored at the end so later tests see the usual value.
  const int threads_before = omp_get_max_threads();
  for (const int threads : {1, 3, 8}) {
    for (const std::size_t shards : {1, 3, 8, 64}) {
      SCOPED_TRACE(fmt::format("{} threads, {} shards", threads, shards));
      omp_set_num_threads(threads);
      ComponentMatrix matrix(shards);
      add_all(matrix, false);
      EXPECT_EQ(sums_text(matrix), plain_sums);
      EXPECT_EQ(matrix.person_count(), plain.person_count());
      price(matrix);
      EXPECT_EQ(priced_text(matrix), plain_priced);
      EXPECT_EQ(matrix.entry_years(), plain.entry_years());
      // find_person's result can stand in for the id in find, giving the same record.
      const auto person = matrix.find_person("p17");
      ASSERT_TRUE(person.has_value());
      EXPECT_EQ(matrix.find(*person, 2003), matrix.find("p17", 2003));
      EXPECT_EQ(matrix.find("p17", 2002), nullptr);
    }
  }
  omp_set_num_threads(threads_before);
}

}  // namespace
}  // namespace corvane
