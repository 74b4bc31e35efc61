#include "analytics/matching/matching_stage.h"

#include <fmt/format.h>

#include <optional>
#include <utility>

#include "analytics/panels/full_cohort_panel_persons.h"
#include "analytics/panels/matched_panel_persons.h"
#include "common/logging.h"
#include "common/number_text.h"
#include "data_sources/read_censoring_inputs.h"

namespace corvane {

Result<MatchingStageOutput> matching_and_panel_expansion(const MatchingStageInputs& inputs) {
  MatchingStageOutput out;
  // The matching needs nothing of the censoring inputs or the full cohort's
  // panel persons, so one OpenMP thread matches while another reads and builds
  // those; each result is the same as when built one after the other.
  std::optional<Result<CensoringMap>> censoring;
  std::vector<PanelPerson> full_persons;
  // Before the sections, so the test of every person runs on all threads.
  const std::vector<std::size_t> subject_positions =
      matching_subject_positions(inputs.persons, inputs.window, inputs.matching.match_caliper_days,
                                 inputs.window.primary_max_age_dx, MatchingSubjects::NearCases);
#pragma omp parallel sections default(none) \
    shared(out, inputs, censoring, full_persons, subject_positions)
  {
#pragma omp section
    {
      out.primary_cases = select_eligible_index_cases(inputs.persons, inputs.window,
                                                      inputs.window.primary_max_age_dx);
      out.matching =
          run_case_control_matching(inputs.persons, subject_positions, inputs.window,
                                    inputs.matching, inputs.seed, inputs.window.primary_max_age_dx);
    }
#pragma omp section
    {
      censoring = read_censoring_inputs(inputs.input_dir, inputs.cohort_analysis_path);
      // After the read, whose working tables are gone by then: the memory peak stays as low.
      full_persons = full_cohort_panel_persons(inputs.persons, inputs.window);
    }
  }
  CORVANE_ASSIGN_OR_RETURN(out.censoring, std::move(*censoring));

  // After the sections, so the search of the persons for the pairs' records
  // runs on all threads.
  std::vector<PairIds> pair_ids;
  pair_ids.reserve(out.matching.pairs.size());
  for (const MatchedPairRow& pair : out.matching.pairs) {
    pair_ids.push_back(PairIds{pair.pair_id, pair.case_id, pair.control_id});
  }
  std::vector<PanelPerson> matched_persons = expand_matched_pairs(inputs.persons, pair_ids);

  // The matched panel first, so the full-cohort rows are reserved with room
  // for the matched copies that follow them.
  out.matched_panel =
      expand_person_year_panel(std::move(matched_persons), inputs.years,
                               inputs.window.follow_up_years, out.censoring, inputs.components);
  out.matched_panel_rows = out.matched_panel.take_rows();
  out.full_panel =
      expand_person_year_panel(std::move(full_persons), inputs.years, inputs.window.follow_up_years,
                               out.censoring, inputs.components, out.matched_panel_rows.size());
  out.panel_rows = out.full_panel.take_rows();
  for (const PersonYearPanelRow& row : out.matched_panel_rows) {
    out.panel_rows.push_back(person_year_panel_row_clone(row));
  }

  log_info(matching_stage_log_line(out));
  // Options such as --match-ratios 0 are allowed, but leave the models nothing to fit.
  if (out.matching.pairs.empty()) {
    log_warn(
        "no case was matched: the matched panel is empty, and so are the protocol tables "
        "of primary outcomes, models and model-input diagnostics");
  } else if (out.matched_panel_rows.empty()) {
    log_warn(
        "the matched panel is empty: no year of the {} matched pairs falls in their "
        "follow-up, so the protocol tables of primary outcomes, models and model-input "
        "diagnostics are empty",
        format_count_with_thousands_separators(out.matching.pairs.size()));
  }
  return out;
}

std::string matching_stage_log_line(const MatchingStageOutput& output) {
  return fmt::format(
      "matching and panels prepared: primary_cases={} matched_pairs={} panel_rows={} "
      "matched_panel_rows={}",
      format_count_with_thousands_separators(output.primary_cases.size()),
      format_count_with_thousands_separators(output.matching.pairs.size()),
      format_count_with_thousands_separators(output.panel_rows.size()),
      format_count_with_thousands_separators(output.matched_panel_rows.size()));
}

}  // namespace corvane
