#pragma once
// Stage 11: tariff and cost metadata, hospital-drug and ATC tables, from the
// tariff settings and the optional inputs "hospital_drug_products.arrow",
// "hospital_drug_atc.arrow" and "lmdb_atc_level1.arrow" of the input folder,
// into the open output folder.
// The tables and their order are those of auxiliary_tables.h.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "common/open_folder.h"
#include "common/pipeline_error.h"
#include "config/auxiliary_settings.h"
#include "config/tariff_settings.h"
#include "data_sources/person_index.h"

namespace corvane {

// Stage 11. `years` are the kept years of the component matrix. Logs "wrote lmdb
// atc outputs: ..." when the LMDB ATC tables were written, nothing otherwise.
// The first error ends the stage; tables already written stay.
[[nodiscard]] Status write_auxiliary_outputs(const std::filesystem::path& input_dir,
                                             const OpenFolder& output_dir,
                                             const TariffSettings& tariffs,
                                             const AuxiliarySettings& auxiliary,
                                             const std::vector<std::int32_t>& years,
                                             const PersonIndex& person_index);

}  // namespace corvane
