// libFuzzer target: the input stages' readers on arbitrary file contents. The
// bytes are written to a file and read as every component input, as both
// required cohort inputs (then joined into persons) and as the ATC input; the
// matrix is then priced and its years bounded. The primary-care file is also
// read in runs of a few bytes, which must give what reading it whole gives. Besides crashes and
// sanitizer reports it traps when a reader that succeeds leaves an unsound result. Built and run by
// scripts/test.d/fuzz-arrow-reader.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_set>

#include "common/pipeline_error.h"
#include "config/cohort_window.h"
#include "config/tariff_settings.h"
#include "data_sources/arrow_component_inputs.h"
#include "data_sources/build_person_dimension.h"
#include "data_sources/finish_component_matrix.h"
#include "data_sources/load_and_prepare_components.h"
#include "data_sources/load_core_cohort_data.h"
#include "data_sources/primary_care_usage.h"
#include "data_sources/read_lmdb_atc_level1.h"

namespace {

void check(bool sound) {
  if (!sound) __builtin_trap();
}

const std::filesystem::path& input_file() {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("corvane-input-stages-fuzz-" + std::to_string(::getpid()));
  return path;
}

void write_input(const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(input_file().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  check(fd >= 0);
  for (std::size_t written = 0; written < size;) {
    const ssize_t n = ::write(fd, data + written, size - written);
    check(n > 0);
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// Every entry can be found again under its key: the sums before pricing, the
// priced record after.
void check_unpriced_matrix(const corvane::ComponentMatrix& matrix) {
  std::size_t visited = 0;
  matrix.for_each_sums(
      [&](std::string_view id, std::int32_t year, const corvane::PersonYearSums& sums) {
        check(matrix.find_sums(id, year) == &sums);
        ++visited;
      });
  check(visited == matrix.size());
}

void check_priced_matrix(const corvane::ComponentMatrix& matrix) {
  std::size_t visited = 0;
  matrix.for_each(
      [&](std::string_view id, std::int32_t year, const corvane::PersonYearComponents& values) {
        check(matrix.find(id, year) == &values);
        ++visited;
      });
  check(visited == matrix.size());
}

void run_component_inputs(const std::filesystem::path& path) {
  using corvane::ComponentMatrix;
  ComponentMatrix matrix;
  // Each accumulator by itself and all into one matrix, as the stage does.
  (void)corvane::accumulate_lpr_cost_placeholder(path, matrix);
  (void)corvane::accumulate_lmdb_usage(path, matrix);
  (void)corvane::accumulate_lmdb_cost_placeholder(path, matrix);
  (void)corvane::accumulate_primary_care_usage(path, matrix);
  (void)corvane::accumulate_hospital_drugs_usage(path, matrix);
  check_unpriced_matrix(matrix);

  corvane::CohortWindow window;
  window.min_year = 2000;
  window.max_year = 2030;
  const corvane::TariffSettings tariffs;  // the default profile's weights
  const std::size_t before = matrix.size();
  if (corvane::finish_component_matrix(matrix, window, tariffs.weights)) {
    check(!matrix.years.empty() && matrix.size() <= before);
    check(std::is_sorted(matrix.years.begin(), matrix.years.end()));
    check(std::adjacent_find(matrix.years.begin(), matrix.years.end()) == matrix.years.end());
    matrix.for_each([&](std::string_view, std::int32_t year, const corvane::PersonYearComponents&) {
      check(std::binary_search(matrix.years.begin(), matrix.years.end(), year));
    });
    check_priced_matrix(matrix);
  }
}

// The primary-care file read in runs of a few bytes gives what reading it
// whole gives: the same entries, sums bit for bit, and the same error.
void check_primary_care_runs(const std::filesystem::path& path) {
  using corvane::ComponentMatrix;
  const auto read = [&](corvane::PrimaryCareReading reading, ComponentMatrix& matrix) {
    corvane::PrimaryCareUsageFeed feed(path, reading);
    const corvane::Status status = feed.add_to(&matrix);
    return status ? std::string() : corvane::pipeline_error_display_fmt(status.error());
  };
  const auto entries = [](const ComponentMatrix& matrix) {
    std::string text;
    matrix.for_each_sums(
        [&](std::string_view id, std::int32_t year, const corvane::PersonYearSums& sums) {
          text.append(id).append(std::to_string(year));
          for (const double value : {sums.primary_care_contacts, sums.primary_care_services}) {
            text.append(std::to_string(std::bit_cast<std::uint64_t>(value))).push_back('|');
          }
        });
    return text;
  };
  ComponentMatrix whole;
  ComponentMatrix runs;
  check(read({.run_bytes = 0}, whole) == read({.run_bytes = 5, .file_block = 3}, runs));
  check(entries(whole) == entries(runs));
}

void run_cohort_inputs(const std::filesystem::path& path) {
  const auto data = corvane::load_core_cohort_data(path, path);
  if (!data) return;
  const auto persons = corvane::build_person_dimension(*data);
  check(persons.size() <= data->cohort_base.size());
  std::unordered_set<std::string_view> ids;
  for (const corvane::PersonRecord& person : persons) {
    check(ids.insert(person.person_id).second);
    check(person.dx_age.has_value() == (person.birth_year && person.first_scd_year));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  write_input(data, size);
  run_component_inputs(input_file());
  check_primary_care_runs(input_file());
  run_cohort_inputs(input_file());
  if (const auto rows = corvane::read_lmdb_atc_level1(input_file())) {
    for (const corvane::LmdbAtcRow& row : *rows) check(row.dispenses >= 0);
  }
  return 0;
}
