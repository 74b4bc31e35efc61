#include "data_sources/load_and_prepare_components.h"

#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/logging.h"
#include "common/openmp_threads.h"
#include "data_sources/arrow_component_inputs.h"
#include "data_sources/finish_component_matrix.h"
#include "data_sources/input_files.h"
#include "data_sources/input_paths.h"
#include "data_sources/primary_care_usage.h"

namespace corvane {

Result<ComponentMatrix> load_and_prepare_components(const std::filesystem::path& input_dir,
                                                    const CohortWindow& window,
                                                    const TariffWeights& weights) {
  ComponentMatrix matrix;
  const auto optional_path = [&](std::string_view name) {
    return resolve_input_path(input_dir, name, false);
  };
  // The first three inputs, each resolved only after the one before it has been read.
  const auto read_arrow_inputs = [&]() -> Status {
    CORVANE_ASSIGN_OR_RETURN(auto lpr, optional_path(input_files::kLprCostPlaceholder));
    if (lpr) CORVANE_TRY(accumulate_lpr_cost_placeholder(*lpr, matrix));
    CORVANE_ASSIGN_OR_RETURN(auto lmdb_usage, optional_path(input_files::kLmdbUsage));
    if (lmdb_usage) CORVANE_TRY(accumulate_lmdb_usage(*lmdb_usage, matrix));
    CORVANE_ASSIGN_OR_RETURN(auto lmdb_cost, optional_path(input_files::kLmdbCostPlaceholder));
    if (lmdb_cost) CORVANE_TRY(accumulate_lmdb_cost_placeholder(*lmdb_cost, matrix));
    return {};
  };
  const auto primary_care_path = optional_path(input_files::kPrimaryCareUsage);
  // The primary-care file is cut into runs of records that threads of their
  // own parse while the Arrow inputs are added on the OpenMP threads, a few
  // runs ahead of the adding of its records after theirs, in file order: the
  // matrix is the one that reading the inputs one after another gives, and an
  // Arrow input's error still comes before the file's. The file is read to its
  // end even after an Arrow input failed, so its warnings are the same either
  // way. With one OpenMP thread the adding reads the file whole itself.
  const int threads = openmp_max_threads();
  PrimaryCareUsageFeed primary_care(
      primary_care_path ? *primary_care_path : std::nullopt,
      threads > 1 ? PrimaryCareReading{} : PrimaryCareReading{.run_bytes = 0});
  Status arrow_inputs;
  Status primary_care_records;
  std::exception_ptr adding_fault;
  std::vector<std::exception_ptr> reading_faults;
  std::vector<std::jthread> readers;  // after the feed: joined before it goes
  if (primary_care_path && *primary_care_path && threads > 1) {
    reading_faults.resize(static_cast<std::size_t>(threads - 1));
    try {
      for (std::exception_ptr& fault : reading_faults) {
        readers.emplace_back([&primary_care, &fault] {
          try {
            primary_care.read_ahead(true);
          } catch (...) {
            fault = std::current_exception();
          }
        });
      }
    } catch (const std::system_error&) {
      // No more threads to spare: the adding parses runs itself too.
    }
  }
  try {
    arrow_inputs = read_arrow_inputs();
    ComponentMatrix* adding_to = arrow_inputs && primary_care_path ? &matrix : nullptr;
    primary_care_records = primary_care.add_to(adding_to);
  } catch (...) {
    adding_fault = std::current_exception();
    primary_care.abandon();
  }
  readers.clear();  // joins the reading threads
  if (adding_fault) std::rethrow_exception(adding_fault);
  for (const std::exception_ptr& fault : reading_faults) {
    if (fault) std::rethrow_exception(fault);
  }
  CORVANE_TRY(arrow_inputs);
  CORVANE_TRY(primary_care_path);
  CORVANE_TRY(primary_care_records);
  CORVANE_ASSIGN_OR_RETURN(auto hospital_drugs, optional_path(input_files::kHospitalDrugsUsage));
  CORVANE_TRY(accumulate_hospital_drugs_usage(hospital_drugs, matrix));

  CORVANE_TRY(finish_component_matrix(matrix, window, weights));
  log_info(prepared_component_matrix_message(matrix));
  return matrix;
}

}  // namespace corvane
