#pragma once
// The last steps of component loading, once every input has been accumulated:
// pricing, the year list, the --min-year/--max-year bounds and the kept entries.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/pipeline_error.h"
#include "config/cohort_window.h"
#include "config/tariff_profile.h"
#include "data_sources/component_matrix.h"

namespace corvane {

// Prices every entry, fails with MissingInput when there is none, collects the
// distinct years ascending, applies the inclusive year bounds (InvalidArgument
// when no year remains), drops the entries of the other years and stores the
// kept years in `matrix.years`. The memory the inputs' reading left free goes
// back to the system.
[[nodiscard]] Status finish_component_matrix(ComponentMatrix& matrix, const CohortWindow& window,
                                             const TariffWeights& weights);

// The stage's summary line for a finished matrix, e.g.
// "prepared component matrix: person_year_rows=1,234,567 years=12".
std::string prepared_component_matrix_message(const ComponentMatrix& matrix);
std::string prepared_component_matrix_message(std::uint64_t person_year_rows, std::size_t years);

}  // namespace corvane
