// Stage 4: joins the cohort rows with their exposure rows into one record per person.
#include "data_sources/build_person_dimension.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>

#include "common/internal_fault.h"
#include "common/logging.h"
#include "common/number_text.h"
#include "common/openmp_threads.h"
#include "common/parallel_first_touch.h"
#include "data_sources/id_index_table.h"

namespace corvane {
namespace {

// What the run knows of one id: the summary of its exposure rows and whether a
// cohort row has made its record. The texts are views into the input batches.
struct PersonLink {
  std::string_view person_id;
  std::optional<platform::Date> first_scd_date;
  std::optional<std::string_view> first_scd_chapter;  // of the row that set the date
  bool is_scd = false;
  bool has_record = false;
};

// Lookups run this many rows ahead of the row they prefetch for.
constexpr std::size_t kPrefetchAhead = 8;

// The ids are shared out among partitions by the top bits of their hash, and
// each partition is joined by one thread. All rows of an id fall in one
// partition and are met there in file order, so the join gives what one pass
// over all rows gives, whatever the number of partitions. Two per thread even
// out their sizes; one thread takes all ids in one.
std::uint32_t partition_count() {
  const int threads = openmp_max_threads();
  return threads <= 1 ? 1 : static_cast<std::uint32_t>(std::min(2 * threads, 64));
}

std::uint32_t partition_of(std::uint32_t hash, std::uint32_t partitions) {
  return static_cast<std::uint32_t>((std::uint64_t{hash} * partitions) >> 32);
}

// Cohort rows are turned into records in blocks of this many.
constexpr std::size_t kBlockRows = 1024;

class PersonLinks {
 public:
  void reserve(std::size_t max_ids) {
    links_.reserve(max_ids);
    positions_.reserve(max_ids);
  }

  void prefetch(std::uint32_t hash) const { positions_.prefetch(hash); }

  // The position of the id's link, added when new.
  std::uint32_t find_or_add(std::string_view person_id, std::uint32_t hash) {
    const auto [position, is_new] = positions_.find_or_insert(
        hash, static_cast<std::uint32_t>(links_.size()),
        [&](std::uint32_t at) { return same_id_text(links_[at].person_id, person_id); });
    if (is_new) links_.emplace_back().person_id = person_id;
    return position;
  }

  PersonLink& operator[](std::uint32_t position) { return links_[position]; }
  const PersonLink& operator[](std::uint32_t position) const { return links_[position]; }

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
    link.first_scd_chapter = row.first_scd_chapter;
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

std::string text_or(std::optional<std::string_view> text, std::string_view otherwise) {
  return std::string(text.value_or(otherwise));
}

PersonRecord person_record(const CohortBaseRow& row, const PersonLink& link) {
  PersonRecord person;
  person.person_id = std::string(row.person_id);
  person.sex = sex_text(row.sex);
  person.municipality = text_or(row.municipality, "unknown");
  person.region = text_or(row.region, "unknown");
  person.family_id = text_or(row.family_id, row.person_id);
  if (link.first_scd_chapter) person.first_scd_chapter = std::string(*link.first_scd_chapter);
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

template <typename Row>
std::vector<std::uint32_t> id_hashes(const std::vector<Row>& rows) {
  std::vector<std::uint32_t> hashes = vector_touched_in_parallel<std::uint32_t>(rows.size());
  const auto count = static_cast<std::ptrdiff_t>(rows.size());
#pragma omp parallel for schedule(static) default(none) shared(count, rows, hashes)
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    const auto at = static_cast<std::size_t>(i);
    hashes[at] = hash_id_text(rows[at].person_id);
  }
  return hashes;
}

// The positions of the rows whose hash falls in `partition`, in order.
std::vector<std::uint32_t> rows_of_partition(const std::vector<std::uint32_t>& hashes,
                                             std::uint32_t partition, std::uint32_t partitions) {
  std::vector<std::uint32_t> rows;
  for (std::size_t i = 0; i < hashes.size(); ++i) {
    if (partition_of(hashes[i], partitions) == partition) {
      rows.push_back(static_cast<std::uint32_t>(i));
    }
  }
  return rows;
}

// Joins the rows of one partition: every exposure row into its id's link, then
// marks the first cohort row of each id with its link in `record_links`.
void join_partition(const CoreCohortData& data, const std::vector<std::uint32_t>& exposure_hashes,
                    const std::vector<std::uint32_t>& cohort_hashes, std::uint32_t partition,
                    std::uint32_t partitions, PersonLinks& links,
                    std::vector<const PersonLink*>& record_links) {
  const std::vector<std::uint32_t> exposures =
      rows_of_partition(exposure_hashes, partition, partitions);
  const std::vector<std::uint32_t> cohort = rows_of_partition(cohort_hashes, partition, partitions);
  links.reserve(exposures.size() + cohort.size());

  for (std::size_t k = 0; k < exposures.size(); ++k) {
    if (k + kPrefetchAhead < exposures.size()) {
      links.prefetch(exposure_hashes[exposures[k + kPrefetchAhead]]);
    }
    const ScdResultRow& row = data.scd_results[exposures[k]];
    add_exposure(links[links.find_or_add(row.person_id, exposure_hashes[exposures[k]])], row);
  }

  // The first cohort row of an id makes its record; ids of exposure rows alone
  // make none. The links stop moving once the partition is joined.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> records;  // cohort row, link
  for (std::size_t k = 0; k < cohort.size(); ++k) {
    if (k + kPrefetchAhead < cohort.size()) {
      links.prefetch(cohort_hashes[cohort[k + kPrefetchAhead]]);
    }
    const std::uint32_t position =
        links.find_or_add(data.cohort_base[cohort[k]].person_id, cohort_hashes[cohort[k]]);
    PersonLink& link = links[position];
    if (link.has_record) continue;
    link.has_record = true;
    records.emplace_back(cohort[k], position);
  }
  for (const auto& [row, position] : records) record_links[row] = &links[position];
}

// The records of the marked cohort rows, in row order, built on all threads:
// each block of rows counts its records, then writes them to their place.
std::vector<PersonRecord> records_in_parallel(const std::vector<CohortBaseRow>& cohort,
                                              const std::vector<const PersonLink*>& record_links) {
  const std::size_t block_count = (cohort.size() + kBlockRows - 1) / kBlockRows;
  std::vector<std::size_t> first_record(block_count + 1, 0);
  const auto blocks = static_cast<std::ptrdiff_t>(block_count);
#pragma omp parallel for schedule(static) default(none) \
    shared(blocks, cohort, record_links, first_record)
  for (std::ptrdiff_t b = 0; b < blocks; ++b) {
    const std::size_t begin = static_cast<std::size_t>(b) * kBlockRows;
    const std::size_t end = std::min(cohort.size(), begin + kBlockRows);
    first_record[static_cast<std::size_t>(b) + 1] = static_cast<std::size_t>(
        std::count_if(record_links.begin() + static_cast<std::ptrdiff_t>(begin),
                      record_links.begin() + static_cast<std::ptrdiff_t>(end),
                      [](const PersonLink* link) { return link != nullptr; }));
  }
  std::partial_sum(first_record.begin(), first_record.end(), first_record.begin());

  std::vector<PersonRecord> persons = vector_touched_in_parallel<PersonRecord>(first_record.back());
#pragma omp parallel for schedule(dynamic) default(none) \
    shared(blocks, cohort, record_links, first_record, persons)
  for (std::ptrdiff_t b = 0; b < blocks; ++b) {
    try {
      const std::size_t begin = static_cast<std::size_t>(b) * kBlockRows;
      const std::size_t end = std::min(cohort.size(), begin + kBlockRows);
      std::size_t at = first_record[static_cast<std::size_t>(b)];
      for (std::size_t i = begin; i < end; ++i) {
        if (record_links[i] != nullptr) persons[at++] = person_record(cohort[i], *record_links[i]);
      }
    } catch (...) {
      fault_for_current_exception();  // an exception must not leave the loop
    }
  }
  return persons;
}

}  // namespace

std::vector<PersonRecord> build_person_dimension(const CoreCohortData& data) {
  const std::vector<CohortBaseRow>& cohort = data.cohort_base;
  const std::vector<std::uint32_t> exposure_hashes = id_hashes(data.scd_results);
  const std::vector<std::uint32_t> cohort_hashes = id_hashes(cohort);

  // The link of each cohort row that makes a record; null for the others.
  std::vector<const PersonLink*> record_links =
      vector_touched_in_parallel<const PersonLink*>(cohort.size());
  const std::uint32_t partitions = partition_count();
  std::vector<PersonLinks> links(partitions);
#pragma omp parallel for schedule(dynamic) default(none) \
    shared(data, exposure_hashes, cohort_hashes, partitions, links, record_links)
  for (std::uint32_t partition = 0; partition < partitions; ++partition) {
    try {
      join_partition(data, exposure_hashes, cohort_hashes, partition, partitions, links[partition],
                     record_links);
    } catch (...) {
      fault_for_current_exception();  // an exception must not leave the loop
    }
  }

  // The records in the order their ids first occur.
  std::vector<PersonRecord> persons;
  if (openmp_max_threads() <= 1) {
    // Appended as built: constructing them all first and filling them in after
    // would write every record twice.
    persons.reserve(cohort.size());
    for (std::size_t i = 0; i < cohort.size(); ++i) {
      if (record_links[i] != nullptr) persons.push_back(person_record(cohort[i], *record_links[i]));
    }
  } else {
    persons = records_in_parallel(cohort, record_links);
  }
  log_info(fmt::format("built person dimension: persons={}",
                       format_count_with_thousands_separators(persons.size())));
  return persons;
}

}  // namespace corvane
