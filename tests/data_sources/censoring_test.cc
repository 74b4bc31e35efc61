/*
 * Tests how censoring dates are built: an emigration event is taken from a VNDS record, a death
 * event from a DOD record, the events are gathered per person, and these maps are merged with the
 * analysis dates into one CensoringMap. Date parsing is passed in as parse_test_date, so the
 * record rules are tested apart from any date format. The cases pin down which id keys are taken
 * or skipped, which of several dates a person keeps, and which source wins for each field of
 * CensorDates. Ids are compared byte for byte throughout, so blanks around an id make a different
 * key.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "data_sources/censoring_map.h"
#include "data_sources/censoring_records.h"
#include "data_sources/combine_censoring.h"
#include "support/test_dates.h"

namespace corvane {
namespace {

using platform::Date;
using testing::civil;
using testing::parse_test_date;
using Text = std::optional<std::string_view>;

// The record fields are, in order, the id, the last emigration date, the event date and the event
// type, as the case names show.
struct VndsCase {
  std::string name;
  VndsRecord record;
  std::optional<std::string> key;  // none: the record is skipped
  std::optional<Date> date;
};

// The last emigration date is trimmed and used first; when it is missing, blank or unparsable, the
// event date is used, but only if the type reads "emigration" in any letter case and with no
// blanks around it. For "blank last emigration falls back", "   " gives no date, the type matches,
// and 2018-02-03 is taken.
TEST(EmigrationEvent, FollowsTheRecordRules) {
  const Text none;
  const std::vector<VndsCase> cases = {
      {"last emigration", {"p1", "2019-05-01", none, none}, "p1", civil(2019, 5, 1)},
      {"last emigration wins over the event",
       {"p1", "2019-05-01", "2018-01-01", "emigration"},
       "p1",
       civil(2019, 5, 1)},
      {"trimmed last emigration", {"p1", " \t2019-05-01 ", none, none}, "p1", civil(2019, 5, 1)},
      {"event of type emigration",
       {"p1", none, "2018-02-03", "emigration"},
       "p1",
       civil(2018, 2, 3)},
      {"blank last emigration falls back",
       {"p1", "   ", "2018-02-03", "emigration"},
       "p1",
       civil(2018, 2, 3)},
      {"unparsable last emigration falls back",
       {"p1", "2019/05/01", "2018-02-03", "emigration"},
       "p1",
       civil(2018, 2, 3)},
      {"capitalised type", {"p1", none, "2018-02-03", "Emigration"}, "p1", civil(2018, 2, 3)},
      {"upper-case type", {"p1", none, "2018-02-03", "EMIGRATION"}, "p1", civil(2018, 2, 3)},
      {"type with a leading blank",
       {"p1", none, "2018-02-03", " emigration"},
       std::nullopt,
       std::nullopt},
      {"other event type", {"p1", none, "2018-02-03", "death"}, std::nullopt, std::nullopt},
      {"empty event type", {"p1", none, "2018-02-03", ""}, std::nullopt, std::nullopt},
      {"emigration without event date",
       {"p1", none, none, "emigration"},
       std::nullopt,
       std::nullopt},
      {"event date with blanks",
       {"p1", none, " 2018-02-03 ", "emigration"},
       "p1",
       civil(2018, 2, 3)},
      {"unparsable dates only",
       {"p1", "2019/05/01", "2018/02/03", "emigration"},
       std::nullopt,
       std::nullopt},
      {"no fields", {none, none, none, none}, std::nullopt, std::nullopt},
      {"no id", {none, "2019-05-01", none, none}, std::nullopt, std::nullopt},
      {"empty id", {"", "2019-05-01", none, none}, std::nullopt, std::nullopt},
      {"blank id", {" \t ", "2019-05-01", none, none}, std::nullopt, std::nullopt},
      {"no-break-space id", {"\u00a0\u3000", "2019-05-01", none, none}, std::nullopt, std::nullopt},
      {"id keeps its blanks", {" p1 ", "2019-05-01", none, none}, " p1 ", civil(2019, 5, 1)},
  };
  for (const VndsCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto event = emigration_event(c.record, parse_test_date);
    // Whether a key is expected decides whether an event must exist; the assertion stops the case
    // before a missing event is dereferenced.
    ASSERT_EQ(event.has_value(), c.key.has_value());
    if (!event) continue;
    EXPECT_EQ(event->person_id, *c.key);
    EXPECT_EQ(event->date, *c.date);
  }
}

struct DodCase {
  std::string name;
  DodRecord record;
  std::optional<std::string> key;
  std::optional<Date> date;
};

// A death needs an id that is not blank and a date that parses once trimmed; the id keeps its own
// blanks.
TEST(DeathEvent, FollowsTheRecordRules) {
  const Text none;
  const std::vector<DodCase> cases = {
      {"death date", {"p1", "2020-03-01"}, "p1", civil(2020, 3, 1)},
      {"death date with blanks", {"p1", "  2020-03-01 "}, "p1", civil(2020, 3, 1)},
      {"blank death date", {"p1", "  "}, std::nullopt, std::nullopt},
      {"no death date", {"p1", none}, std::nullopt, std::nullopt},
      {"unparsable death date", {"p1", "01-03-2020"}, std::nullopt, std::nullopt},
      {"blank id", {"  ", "2020-03-01"}, std::nullopt, std::nullopt},
      {"no fields", {none, none}, std::nullopt, std::nullopt},
      {"id keeps its blanks", {"p1 ", "2020-03-01"}, "p1 ", civil(2020, 3, 1)},
  };
  for (const DodCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto event = death_event(c.record, parse_test_date);
    ASSERT_EQ(event.has_value(), c.key.has_value());
    if (!event) continue;
    EXPECT_EQ(event->person_id, *c.key);
    EXPECT_EQ(event->date, *c.date);
  }
}

// Of 2019-05-01, 2020-01-01 and 2019-12-31, p1 keeps the latest, 2020-01-01; " p1 " is a key of
// its own, and "bad" adds nothing. Deaths keep the earliest, 2020-03-01, and the blank id is
// skipped, leaving one entry.
TEST(CensoringRecords, EmigrationKeepsTheLatestAndDeathTheEarliestDate) {
  const Text none;
  EmigrationDates emigrations;
  for (const char* date : {"2019-05-01", "2020-01-01", "2019-12-31"}) {
    add_emigration_record(emigrations, {"p1", date, none, none}, parse_test_date);
  }
  add_emigration_record(emigrations, {" p1 ", "2018-01-01", none, none}, parse_test_date);
  add_emigration_record(emigrations, {"p1", "bad", none, none}, parse_test_date);
  ASSERT_EQ(emigrations.size(), 2u);
  EXPECT_EQ(emigrations.at("p1"), civil(2020, 1, 1));
  EXPECT_EQ(emigrations.at(" p1 "), civil(2018, 1, 1));

  DeathDates deaths;
  for (const char* date : {"2021-06-01", "2020-03-01", "2020-04-01"}) {
    add_death_record(deaths, {"p1", date}, parse_test_date);
  }
  add_death_record(deaths, {"  ", "2000-01-01"}, parse_test_date);
  ASSERT_EQ(deaths.size(), 1u);
  EXPECT_EQ(deaths.at("p1"), civil(2020, 3, 1));
}

struct CombineCase {
  std::string name;
  // nullopt means the person has no analysis row at all, while an empty CensorDates is a row whose
  // dates are all null.
  std::optional<CensorDates> analysed;
  std::optional<Date> emigrated;
  std::optional<Date> died;
  // The fields are, in order, the censor date, the death date and the emigration date.
  CensorDates expected;
};

// Each field present in the analysis row is kept; a null one is filled from the files, and a null
// censor date becomes the earlier of death and emigration. In "analysis censor date wins over the
// vnds and dod dates", sep stays the censor date although both events come earlier, while death
// becomes mar and emigration jan.
TEST(CombineCensoring, AppliesThePrecedenceRules) {
  const Date jan = civil(2019, 1, 15);
  const Date mar = civil(2019, 3, 15);
  const Date jun = civil(2019, 6, 15);
  const Date sep = civil(2019, 9, 15);
  const std::optional<Date> none;
  const std::vector<CombineCase> cases = {
      {"analysis censor date wins over earlier events", CensorDates{sep, jun, jun}, jan, mar,
       CensorDates{sep, jun, jun}},
      {"analysis censor date wins over the vnds and dod dates", CensorDates{sep, none, none}, jan,
       mar, CensorDates{sep, mar, jan}},
      {"analysis death and emigration win over the files", CensorDates{none, jun, sep}, jan, mar,
       CensorDates{jun, jun, sep}},
      {"dod death fills a null analysis death", CensorDates{none, none, sep}, none, mar,
       CensorDates{mar, mar, sep}},
      {"earlier emigration censors", CensorDates{none, none, none}, jan, mar,
       CensorDates{jan, mar, jan}},
      {"earlier death censors", std::nullopt, jun, mar, CensorDates{mar, mar, jun}},
      {"death alone", std::nullopt, none, jun, CensorDates{jun, jun, none}},
      {"emigration alone", std::nullopt, sep, none, CensorDates{sep, none, sep}},
      {"analysis row without dates", CensorDates{}, none, none, CensorDates{}},
  };
  for (const CombineCase& c : cases) {
    SCOPED_TRACE(c.name);
    CohortAnalysisDates analysed;
    EmigrationDates emigrations;
    DeathDates deaths;
    if (c.analysed) analysed.emplace("p1", *c.analysed);
    if (c.emigrated) emigrations.emplace("p1", *c.emigrated);
    if (c.died) deaths.emplace("p1", *c.died);
    const CensoringMap censoring = combine_censoring(analysed, emigrations, deaths);
    ASSERT_EQ(censoring.size(), 1u);
    ASSERT_NE(censoring.find("p1"), nullptr);
    EXPECT_EQ(*censoring.find("p1"), c.expected);
    EXPECT_EQ(censoring.censor_date_of("p1"), c.expected.censor_date);
  }
}

// The result holds the union of the ids of all three maps, here a, shared, " b " and c. For
// shared, the empty analysis row is filled with the death in may and the emigration in jul, and
// the censor date is the earlier, may.
TEST(CombineCensoring, HasOneEntryPerIdOfAnyMapAndComparesIdsByteForByte) {
  const Date may = civil(2019, 5, 1);
  const Date jul = civil(2020, 7, 1);
  CohortAnalysisDates analysed{{"a", CensorDates{}}, {"shared", CensorDates{}}};
  EmigrationDates emigrations{{" b ", may}, {"shared", jul}};
  DeathDates deaths{{"c", jul}, {"shared", may}};
  const CensoringMap censoring = combine_censoring(analysed, emigrations, deaths);

  EXPECT_EQ(censoring.size(), 4u);
  EXPECT_EQ(*censoring.find("a"), CensorDates{});
  EXPECT_EQ(*censoring.find(" b "), (CensorDates{may, std::nullopt, may}));
  EXPECT_EQ(*censoring.find("c"), (CensorDates{jul, jul, std::nullopt}));
  EXPECT_EQ(*censoring.find("shared"), (CensorDates{may, may, jul}));
  EXPECT_EQ(censoring.find("b"), nullptr);
  // An id with an entry but no dates and an id with no entry both give no censor date.
  EXPECT_EQ(censoring.censor_date_of("b"), std::nullopt);
  EXPECT_EQ(censoring.censor_date_of("a"), std::nullopt);

  // Three empty maps give an empty map.
  EXPECT_TRUE(combine_censoring({}, {}, {}).empty());
}

}  // namespace
}  // namespace corvane
