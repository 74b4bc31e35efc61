// Stage 4: joins the cohort rows with their exposure rows into one record per person.
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "analysis_pipeline/log_formatting.h"
#include "data_sources/core_cohort.h"
#include "logging.h"

namespace corvane {
namespace {

struct ScdSummary {
  std::optional<platform::Date> first_scd_date;
  bool is_scd = false;
  std::optional<std::string> first_scd_chapter;
};

// The earliest dated row of a person sets date and chapter (the first row in
// file order wins a tie); the flag is the OR of every row's flag.
std::unordered_map<std::string_view, ScdSummary> summarize_exposures(
    const std::vector<ScdResultRow>& rows) {
  std::unordered_map<std::string_view, ScdSummary> summaries;
  for (const ScdResultRow& row : rows) {
    ScdSummary& summary = summaries[row.person_id];
    summary.is_scd = summary.is_scd || row.is_scd;
    if (row.first_scd_date &&
        (!summary.first_scd_date || *row.first_scd_date < *summary.first_scd_date)) {
      summary.first_scd_date = row.first_scd_date;
      summary.first_scd_chapter = row.first_scd_chapter;
    }
  }
  return summaries;
}

std::string sex_text(std::optional<std::int32_t> code) {
  if (code == 1) return "female";
  if (code == 2) return "male";
  return "unknown";
}

std::optional<std::int32_t> year_of(std::optional<platform::Date> date) {
  if (!date) return std::nullopt;
  return static_cast<std::int32_t>(platform::year_of(*date));
}

}  // namespace

std::vector<PersonRecord> build_person_dimension(const CoreCohortData& data) {
  const auto summaries = summarize_exposures(data.scd_results);
  std::unordered_set<std::string_view> seen;
  seen.reserve(data.cohort_base.size());
  std::vector<PersonRecord> persons;
  persons.reserve(data.cohort_base.size());
  for (const CohortBaseRow& row : data.cohort_base) {
    if (!seen.insert(row.person_id).second) continue;
    PersonRecord& person = persons.emplace_back();
    person.person_id = row.person_id;
    person.sex = sex_text(row.sex);
    person.municipality = row.municipality.value_or("unknown");
    person.region = row.region.value_or("unknown");
    person.family_id = row.family_id.value_or(row.person_id);
    person.birth_date = row.birth_date;
    person.reference_date = row.reference_date;
    person.birth_year = year_of(row.birth_date);
    if (const auto summary = summaries.find(row.person_id); summary != summaries.end()) {
      person.first_scd_chapter = summary->second.first_scd_chapter;
      person.first_scd_date = summary->second.first_scd_date;
      person.is_scd = summary->second.is_scd;
    }
    person.first_scd_year = year_of(person.first_scd_date);
    if (person.birth_year && person.first_scd_year) {
      person.dx_age = *person.first_scd_year - *person.birth_year;
    }
  }
  log_info(fmt::format("built person dimension: persons={}",
                       format_count_with_thousands_separators(persons.size())));
  return persons;
}

}  // namespace corvane
