#include "data_sources/load_and_prepare_components.h"

#include <exception>
#include <optional>
#include <utility>

#include "common/logging.h"
#include "data_sources/arrow_component_inputs.h"
#include "data_sources/finish_component_matrix.h"
#include "data_sources/input_paths.h"
#include "data_sources/primary_care_usage.h"

namespace corvane {

Result<ComponentMatrix> load_and_prepare_components(const RunConfig& config) {
  ComponentMatrix matrix;
  const auto optional_path = [&](std::string_view name) {
    return resolve_input_path(config.input_dir, name, false);
  };
  // The first three inputs, each resolved only after the one before it has been read.
  const auto read_arrow_inputs = [&]() -> Status {
    CORVANE_ASSIGN_OR_RETURN(auto lpr, optional_path("lpr_cost_placeholder.arrow"));
    if (lpr) CORVANE_TRY(accumulate_lpr_cost_placeholder(*lpr, matrix));
    CORVANE_ASSIGN_OR_RETURN(auto lmdb_usage, optional_path("lmdb_usage.arrow"));
    if (lmdb_usage) CORVANE_TRY(accumulate_lmdb_usage(*lmdb_usage, matrix));
    CORVANE_ASSIGN_OR_RETURN(auto lmdb_cost, optional_path("lmdb_cost_placeholder.arrow"));
    if (lmdb_cost) CORVANE_TRY(accumulate_lmdb_cost_placeholder(*lmdb_cost, matrix));
    return {};
  };
  const auto read_primary_care = [&]() -> Result<PrimaryCareRecords> {
    CORVANE_ASSIGN_OR_RETURN(auto path, optional_path("primary_care_usage.csv"));
    return read_primary_care_usage(path);
  };
  // The primary-care file is parsed on a second OpenMP thread while the Arrow
  // inputs are added; its records are added after theirs, in file order, so
  // the matrix is the one that reading the inputs one after another gives, and
  // an Arrow input's error still comes before the file's.
  Status arrow_inputs;
  std::optional<Result<PrimaryCareRecords>> primary_care;
  // An exception must not leave an OpenMP section (that ends the process without
  // saying why): running out of memory there is raised again after the sections.
  std::exception_ptr arrow_fault;
  std::exception_ptr primary_care_fault;
#pragma omp parallel sections default(none)                                               \
    shared(arrow_inputs, primary_care, read_arrow_inputs, read_primary_care, arrow_fault, \
           primary_care_fault)
  {
#pragma omp section
    try {
      arrow_inputs = read_arrow_inputs();
    } catch (...) {
      arrow_fault = std::current_exception();
    }
#pragma omp section
    try {
      primary_care = read_primary_care();
    } catch (...) {
      primary_care_fault = std::current_exception();
    }
  }
  if (arrow_fault) std::rethrow_exception(arrow_fault);
  if (primary_care_fault) std::rethrow_exception(primary_care_fault);
  CORVANE_TRY(arrow_inputs);
  CORVANE_ASSIGN_OR_RETURN(PrimaryCareRecords primary_care_records, std::move(*primary_care));
  primary_care_records.add_to(matrix);
  CORVANE_ASSIGN_OR_RETURN(auto hospital_drugs, optional_path("hospital_drugs_usage.arrow"));
  CORVANE_TRY(accumulate_hospital_drugs_usage(hospital_drugs, matrix));

  CORVANE_TRY(finish_component_matrix(matrix, config));
  log_info(prepared_component_matrix_message(matrix));
  return matrix;
}

}  // namespace corvane
