#include "data_sources/load_and_prepare_components.h"

#include "common/logging.h"
#include "data_sources/arrow_component_inputs.h"
#include "data_sources/finish_component_matrix.h"
#include "data_sources/input_paths.h"
#include "data_sources/primary_care_usage.h"

namespace corvane {

Result<ComponentMatrix> load_and_prepare_components(const RunConfig& config) {
  ComponentMatrix matrix;
  // Each input is resolved only after the one before it has been read.
  const auto optional_path = [&](std::string_view name) {
    return resolve_input_path(config.input_dir, name, false);
  };
  CORVANE_ASSIGN_OR_RETURN(auto lpr, optional_path("lpr_cost_placeholder.arrow"));
  if (lpr) CORVANE_TRY(accumulate_lpr_cost_placeholder(*lpr, matrix));
  CORVANE_ASSIGN_OR_RETURN(auto lmdb_usage, optional_path("lmdb_usage.arrow"));
  if (lmdb_usage) CORVANE_TRY(accumulate_lmdb_usage(*lmdb_usage, matrix));
  CORVANE_ASSIGN_OR_RETURN(auto lmdb_cost, optional_path("lmdb_cost_placeholder.arrow"));
  if (lmdb_cost) CORVANE_TRY(accumulate_lmdb_cost_placeholder(*lmdb_cost, matrix));
  CORVANE_ASSIGN_OR_RETURN(auto primary_care, optional_path("primary_care_usage.csv"));
  CORVANE_TRY(accumulate_primary_care_usage(primary_care, matrix));
  CORVANE_ASSIGN_OR_RETURN(auto hospital_drugs, optional_path("hospital_drugs_usage.arrow"));
  CORVANE_TRY(accumulate_hospital_drugs_usage(hospital_drugs, matrix));

  CORVANE_TRY(finish_component_matrix(matrix, config));
  log_info(prepared_component_matrix_message(matrix));
  return matrix;
}

}  // namespace corvane
