// Stage 4: joins the cohort rows with their exposure rows into one record per person.
#include "data_sources/build_person_dimension.h"

#include <fmt/format.h>

#include <string_view>

#include "common/logging.h"
#include "common/number_text.h"
#include "data_sources/id_index_table.h"

namespace corvane {
namespace {

// What the run knows of one id: the summary of its exposure rows and whether a
// cohort row has made its record. The chapter points into the exposure row that
// set the date; the rows outlive the links.
struct PersonLink {
  std::string_view person_id;
  std::optional<platform::Date> first_scd_date;
  bool is_scd = false;
  const std::optional<std::string>* first_scd_chapter = nullptr;
  bool has_record = false;
};

// Lookups run this many rows ahead of the row they prefetch for.
constexpr std::size_t kPrefetchAhead = 8;

class PersonLinks {
 public:
  explicit PersonLinks(std::size_t max_ids) {
    links_.reserve(max_ids);
    positions_.reserve(max_ids);
  }

  void prefetch(std::string_view person_id) const { positions_.prefetch(hash_id_text(person_id)); }

  PersonLink& find_or_add(std::string_view person_id) {
    const auto [position, is_new] = positions_.find_or_insert(
        hash_id_text(person_id), static_cast<std::uint32_t>(links_.size()),
        [&](std::uint32_t at) { return same_id_text(links_[at].person_id, person_id); });
    if (is_new) links_.emplace_back().person_id = person_id;
    return links_[position];
  }

 private:
  std::vector<PersonLink> links_;
  IndexTable positions_;  // person id -> position in links_
};

// The earliest dated row of a person sets date and chapter (the first row in
// file order wins a tie); the flag is the OR of every row's flag.
void add_exposure(PersonLink& link, const ScdResultRow& row) {
  link.is_scd = link.is_scd || row.is_scd;
  if (row.first_scd_date && (!link.first_scd_date || *row.first_scd_date < *link.first_scd_date)) {
    link.first_scd_date = row.first_scd_date;
    link.first_scd_chapter = &row.first_scd_chapter;
  }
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

PersonRecord person_record(const CohortBaseRow& row, const PersonLink& link) {
  PersonRecord person;
  person.person_id = row.person_id;
  person.sex = sex_text(row.sex);
  person.municipality = row.municipality.value_or("unknown");
  person.region = row.region.value_or("unknown");
  person.family_id = row.family_id.value_or(row.person_id);
  if (link.first_scd_chapter != nullptr) person.first_scd_chapter = *link.first_scd_chapter;
  person.birth_year = year_of(row.birth_date);
  person.first_scd_year = year_of(link.first_scd_date);
  if (person.birth_year && person.first_scd_year) {
    person.dx_age = *person.first_scd_year - *person.birth_year;
  }
  person.birth_date = row.birth_date;
  person.reference_date = row.reference_date;
  person.first_scd_date = link.first_scd_date;
  person.is_scd = link.is_scd;
  return person;
}

}  // namespace

std::vector<PersonRecord> build_person_dimension(const CoreCohortData& data) {
  const std::vector<ScdResultRow>& exposures = data.scd_results;
  const std::vector<CohortBaseRow>& cohort = data.cohort_base;
  PersonLinks links(exposures.size() + cohort.size());

  for (std::size_t i = 0; i < exposures.size(); ++i) {
    if (i + kPrefetchAhead < exposures.size()) {
      links.prefetch(exposures[i + kPrefetchAhead].person_id);
    }
    add_exposure(links.find_or_add(exposures[i].person_id), exposures[i]);
  }

  // The first cohort row of an id makes its record; ids of exposure rows alone
  // make none.
  std::vector<PersonRecord> persons;
  persons.reserve(cohort.size());
  for (std::size_t i = 0; i < cohort.size(); ++i) {
    if (i + kPrefetchAhead < cohort.size()) links.prefetch(cohort[i + kPrefetchAhead].person_id);
    PersonLink& link = links.find_or_add(cohort[i].person_id);
    if (link.has_record) continue;
    link.has_record = true;
    persons.push_back(person_record(cohort[i], link));
  }
  log_info(fmt::format("built person dimension: persons={}",
                       format_count_with_thousands_separators(persons.size())));
  return persons;
}

}  // namespace corvane
