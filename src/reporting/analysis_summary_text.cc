/*
 * Builds the Markdown analysis summary as one string. It starts with a list of the run's folders,
 * tariff profile, and cohort and matching counts. Then come the primary endpoints, one item each,
 * followed by one item per annual and per cumulative two-part model. A closing disclosure item
 * gives the blocked and masked file counts and the minimum cell.
 */
#include "reporting/analysis_summary_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

#include "common/number_text.h"
#include "common/path_text.h"

namespace corvane {
namespace {

// The latest calendar year of the panel; the end of the exposure window when
// there is no panel row.
std::int32_t latest_panel_year(const std::vector<PersonYearPanelRow>& panel_rows,
                               std::int32_t exposure_end_year) {
  if (panel_rows.empty()) return exposure_end_year;
  // Starting from the first row rather than from zero keeps the maximum correct for any year
  // values.
  std::int32_t latest = panel_rows.front().year;
  for (const PersonYearPanelRow& row : panel_rows) latest = std::max(latest, row.year);
  return latest;
}

std::uint64_t rows_with_status(const std::vector<DisclosureCheckRow>& rows,
                               std::string_view status) {
  // Counts rows whose status equals the given text exactly, with no prefix matching.
  return static_cast<std::uint64_t>(std::ranges::count_if(
      rows, [&](const DisclosureCheckRow& row) { return row.status == status; }));
}

// Tables kept back for any reason: identifier columns ("blocked_individual_level")
// or a file swapped after the listing ("blocked_unsafe_file").
std::uint64_t blocked_rows(const std::vector<DisclosureCheckRow>& rows) {
  // Matches by the blocked_ prefix, so every status named that way counts once, whatever follows
  // the prefix.
  return static_cast<std::uint64_t>(std::ranges::count_if(
      rows, [](const DisclosureCheckRow& row) { return row.status.starts_with("blocked_"); }));
}

std::string estimate_text(double value) {
  // NaN and infinities print as NA; finite values are given four decimals.
  return std::isfinite(value) ? fixed_number_text(value, 4) : "NA";
}

// An absent bound prints as NA, while a present one goes straight to fixed_number_text.
std::string bound_text(const std::optional<double>& bound) {
  return bound ? fixed_number_text(*bound, 4) : "NA";
}

void append_endpoint_line(std::string& text, const PrimaryOutcomeRow& row) {
  auto out = std::back_inserter(text);
  fmt::format_to(out, "- {}", row.endpoint);
  // The discount part appears only for rows that carry a rate.
  if (row.discount_rate)
    fmt::format_to(out, " (discount={})", plain_number_text(*row.discount_rate));
  // Each endpoint item ends in a blank line, so the Markdown shows every endpoint as a separate
  // paragraph.
  fmt::format_to(out,
                 ": diff={}, ratio={}, scd_n={}, non_scd_n={}, scd_obs_py={}, non_scd_obs_py={}, "
                 "scd_partial_share={}, non_scd_partial_share={}\n\n",
                 fixed_number_text(row.diff, 4), fixed_number_text(row.ratio, 4), row.scd_n_persons,
                 row.non_scd_n_persons, fixed_number_text(row.scd_observed_person_years, 2),
                 fixed_number_text(row.non_scd_observed_person_years, 2),
                 fixed_number_text(row.scd_partial_year_share, 3),
                 fixed_number_text(row.non_scd_partial_year_share, 3));
}

// What follows "- annual " or "- cumulative discount={} " in a model line.
void append_model_figures(std::string& text, const TwoPartModelRow& row) {
  // A missing fit error prints as none, and the two interval bounds go through bound_text
  // separately.
  fmt::format_to(std::back_inserter(text),
                 "{}: status={}, adjusted_mean_diff={}, 95% CI [{}, {}], bootstrap={}/{}, "
                 "error={}\n\n",
                 row.model, row.fit_status, estimate_text(row.adjusted_mean_diff),
                 bound_text(row.ci_low), bound_text(row.ci_high), row.bootstrap_successful_draws,
                 row.bootstrap_requested_draws, row.fit_error.value_or("none"));
}

}  // namespace

std::string analysis_summary_text(const SummarySettings& settings,
                                  const std::vector<PersonRecord>& persons,
                                  const MatchingStageOutput& matched, const ModelingOutputs& models,
                                  const std::vector<DisclosureCheckRow>& disclosure_rows) {
  std::string text;
  auto out = std::back_inserter(text);

  text += "# Study Protocol Analysis Summary\n\n";
  fmt::format_to(out, "- Input directory: `{}`\n", path_text(settings.folders.input_dir));
  fmt::format_to(out, "- Output directory: `{}`\n", path_text(settings.folders.output_dir));
  fmt::format_to(out, "- Safe-download directory: `{}`\n",
                 path_text(settings.folders.safe_export_dir));
  fmt::format_to(out, "- Tariff profile: `{}`\n", settings.tariffs.profile);
  fmt::format_to(out, "- Tariff profile description: {}\n", settings.tariffs.description);
  text += "- Tariff metadata table: `protocol_tariff_metadata.csv`\n";
  fmt::format_to(out, "- Total cohort persons: {}\n", persons.size());
  // The age range comes from min_age_dx and primary_max_age_dx, for example 18-40. The count is
  // the number of primary cases the matching stage found.
  fmt::format_to(out, "- Eligible exposed cases (age {}-{}): {}\n", settings.window.min_age_dx,
                 settings.window.primary_max_age_dx, matched.primary_cases.size());
  fmt::format_to(out, "- Matched pairs: {}\n", matched.matching.pairs.size());
  fmt::format_to(out, "- Matched exposed cases: {}\n", matched.matching.matched_case_ids.size());
  fmt::format_to(out, "- Matched controls: {}\n", matched.matching.matched_control_ids.size());
  fmt::format_to(out, "- Follow-up years: {}\n", settings.window.follow_up_years);
  // The header block ends with a blank line before the first section heading.
  fmt::format_to(out, "- Latest calendar year in panel: {}\n\n",
                 latest_panel_year(matched.panel_rows, settings.window.exposure_end_year));

  text += "## Primary protocol endpoints\n";
  for (const PrimaryOutcomeRow& row : models.primary_outcomes) append_endpoint_line(text, row);

  // The leading newline closes the endpoint list; with no endpoints it leaves one blank line under
  // that heading.
  text += "\n## Two-part models\n";
  text += "- Pre-fit diagnostics table: `protocol_model_input_diagnostics.csv`\n\n";
  for (const TwoPartModelRow& row : models.annual_models) {
    text += "- annual ";
    append_model_figures(text, row);
  }
  for (const TwoPartModelRow& row : models.cumulative_models) {
    // A cumulative row with no discount rate is shown as discount=0.
    fmt::format_to(out, "- cumulative discount={} ",
                   plain_number_text(row.discount_rate.value_or(0)));
    append_model_figures(text, row);
  }

  text += "\n## Disclosure\n";
  // Masked files count only the exported_masked status, while blocked files count every blocked_
  // status.
  fmt::format_to(out, "- Disclosure control: blocked files={}, masked files={}, min-cell={}\n\n",
                 blocked_rows(disclosure_rows),
                 rows_with_status(disclosure_rows, "exported_masked"),
                 settings.disclosure.min_cell);
  return text;
}

}  // namespace corvane
