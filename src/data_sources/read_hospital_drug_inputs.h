#pragma once
// Reads the two optional hospital-drug inputs into their table rows.
//
// Errors: those of open_arrow_file (Io when the file cannot be opened, Arrow
// "{path}: {reason}" when it is no readable Arrow file) and Arrow "{path}:
// {reason}" for a record batch that cannot be read; the rows read before are
// then dropped. A missing key column or a column of another type is no error.

#include <filesystem>
#include <vector>

#include "common/pipeline_error.h"
#include "data_sources/hospital_drug_atc.h"
#include "data_sources/hospital_drug_products.h"

namespace corvane {

// The kept rows of "hospital_drug_products.arrow" at `path`, in file order.
[[nodiscard]] Result<std::vector<HospitalDrugProductRow>> read_hospital_drug_products(
    const std::filesystem::path& path);

// The kept rows of "hospital_drug_atc.arrow" at `path`, in file order.
[[nodiscard]] Result<std::vector<HospitalDrugAtcRow>> read_hospital_drug_atc(
    const std::filesystem::path& path);

}  // namespace corvane
