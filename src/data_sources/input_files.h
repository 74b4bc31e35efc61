#pragma once
// The names of the program's input files in the input folder. Two censoring
// tables come as CSV or, when there is no CSV file, as JSON: their stem is named
// and the reader adds ".csv" or ".json".

#include <string_view>

namespace corvane::input_files {

inline constexpr std::string_view kCohortBase = "cohort_base.arrow";
inline constexpr std::string_view kScdResults = "scd_results.arrow";
inline constexpr std::string_view kLprCostPlaceholder = "lpr_cost_placeholder.arrow";
inline constexpr std::string_view kLmdbUsage = "lmdb_usage.arrow";
inline constexpr std::string_view kLmdbCostPlaceholder = "lmdb_cost_placeholder.arrow";
inline constexpr std::string_view kPrimaryCareUsage = "primary_care_usage.csv";
inline constexpr std::string_view kHospitalDrugsUsage = "hospital_drugs_usage.arrow";
inline constexpr std::string_view kCohortAnalysis = "cohort_analysis.arrow";
inline constexpr std::string_view kVndsPersonSummaryStem = "vnds_person_summary";
inline constexpr std::string_view kDodDeathsStem = "dod_deaths";
inline constexpr std::string_view kLmdbAtcLevel1 = "lmdb_atc_level1.arrow";
inline constexpr std::string_view kHospitalDrugProducts = "hospital_drug_products.arrow";
inline constexpr std::string_view kHospitalDrugAtc = "hospital_drug_atc.arrow";

}  // namespace corvane::input_files
