#pragma once
// The name of every CSV table the program writes into the output folder (the
// file is the name and ".csv"), each written once here: the stage that writes a
// table and the download bundles that cite it take its name from this list.

#include <array>
#include <string_view>

namespace corvane::table_names {

// Stage 8: descriptive and matching tables.
inline constexpr std::string_view kDescriptiveAnnualByScd = "descriptive_annual_by_scd";
inline constexpr std::string_view kDescriptiveComponentByScd = "descriptive_component_by_scd";
inline constexpr std::string_view kDescriptiveAgebandByScd = "descriptive_ageband_by_scd";
inline constexpr std::string_view kDescriptiveGapByScd = "descriptive_gap_by_scd";
inline constexpr std::string_view kDescriptiveAnnualSexByScd = "descriptive_annual_sex_by_scd";
inline constexpr std::string_view kDescriptiveComponentGapByScd =
    "descriptive_component_gap_by_scd";
inline constexpr std::string_view kDescriptiveFollowupAnnualByScd =
    "descriptive_followup_annual_by_scd";
inline constexpr std::string_view kDescriptiveProxyAnnualByScd = "descriptive_proxy_annual_by_scd";
inline constexpr std::string_view kMatchedPairs = "matched_pairs_from_r";
inline constexpr std::string_view kMatchingOutcomeQc = "matching_outcome_qc_from_r";
inline constexpr std::string_view kMatchingBalance = "matching_balance_from_r";

// Stage 10: the model tables.
inline constexpr std::string_view kPrimaryOutcomes = "protocol_primary_outcomes";
inline constexpr std::string_view kTwoPartAnnualModels = "protocol_two_part_annual_models";
inline constexpr std::string_view kTwoPartCumulativeModels = "protocol_two_part_cumulative_models";
inline constexpr std::string_view kTwoPartComponentModels = "protocol_two_part_component_models";
inline constexpr std::string_view kModelInputDiagnostics = "protocol_model_input_diagnostics";
inline constexpr std::string_view kRobustnessResults = "protocol_robustness_results";
inline constexpr std::string_view kExpandedAgeResults = "protocol_expanded_age_0_17_results";

// Stage 11: metadata, hospital-drug and ATC tables.
inline constexpr std::string_view kTariffMetadata = "protocol_tariff_metadata";
inline constexpr std::string_view kCostPlaceholderMetadata = "protocol_cost_placeholder_metadata";
inline constexpr std::string_view kHospitalDrugProducts = "descriptive_hospital_drug_products";
inline constexpr std::string_view kHospitalDrugAtc = "descriptive_hospital_drug_atc";
inline constexpr std::string_view kLmdbAtcSummary = "descriptive_lmdb_atc_level1_by_scd";
inline constexpr std::string_view kLmdbAtcTop = "descriptive_lmdb_atc_level1_top_latest_year";

// Stage 12: the disclosure report (also copied into the safe-export folder).
inline constexpr std::string_view kDisclosureReport = "disclosure_download_check";

// Stage 14: the two download bundles.
inline constexpr std::string_view kDescriptiveBundle = "download_bundle_descriptive_standardized";
inline constexpr std::string_view kProtocolBundle = "download_bundle_protocol_standardized";

// Stage 13: the Markdown summary, the one file of the output folder that is no table.
inline constexpr std::string_view kSummaryFile = "protocol_analysis_summary.md";

// Every table above, in the order the stages write them.
inline constexpr std::array kAll = {kDescriptiveAnnualByScd,
                                    kDescriptiveComponentByScd,
                                    kDescriptiveAgebandByScd,
                                    kDescriptiveGapByScd,
                                    kDescriptiveAnnualSexByScd,
                                    kDescriptiveComponentGapByScd,
                                    kDescriptiveFollowupAnnualByScd,
                                    kDescriptiveProxyAnnualByScd,
                                    kMatchedPairs,
                                    kMatchingOutcomeQc,
                                    kMatchingBalance,
                                    kPrimaryOutcomes,
                                    kTwoPartAnnualModels,
                                    kTwoPartCumulativeModels,
                                    kTwoPartComponentModels,
                                    kModelInputDiagnostics,
                                    kRobustnessResults,
                                    kExpandedAgeResults,
                                    kTariffMetadata,
                                    kCostPlaceholderMetadata,
                                    kHospitalDrugProducts,
                                    kHospitalDrugAtc,
                                    kLmdbAtcSummary,
                                    kLmdbAtcTop,
                                    kDisclosureReport,
                                    kDescriptiveBundle,
                                    kProtocolBundle};

// Whether `file_name` is that of a file the program writes into the output
// folder: a table's name with ".csv", or the summary.
constexpr bool is_output_file(std::string_view file_name) {
  if (file_name == kSummaryFile) return true;
  for (const std::string_view table : kAll) {
    if (file_name.size() == table.size() + 4 && file_name.starts_with(table) &&
        file_name.ends_with(".csv")) {
      return true;
    }
  }
  return false;
}

}  // namespace corvane::table_names
