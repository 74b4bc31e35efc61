#pragma once
// The one list of the run's stages, in the order the driver runs them (its
// test holds the driver to this list). A key names its stage in the log
// ("prepare_output_dir" is logged as "prepare output dir") and in the progress
// record; the stage count of the log lines comes from the list's length.

#include <array>
#include <cstdint>
#include <string_view>

namespace corvane {

inline constexpr auto kStageKeys = std::to_array<std::string_view>({
    "prepare_output_dir",                   // 1
    "resolve_required_inputs",              // 2
    "load_core_cohort_data",                // 3
    "build_person_dimension",               // 4
    "load_and_prepare_components",          // 5
    "matching_and_panel_expansion",         // 6
    "build_descriptive_aggregates",         // 7
    "write_descriptive_outputs",            // 8
    "run_modeling_and_protocol_outputs",    // 9
    "write_modeling_outputs",               // 10
    "write_auxiliary_outputs",              // 11
    "apply_disclosure_controls",            // 12
    "write_summary",                        // 13
    "write_standardized_download_bundles",  // 14
});

inline constexpr std::uint64_t TOTAL_STAGES = kStageKeys.size();

}  // namespace corvane
