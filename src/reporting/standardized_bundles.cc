/*
 * Turns the stage result lists into long-format bundle rows. Each loop builds a fresh
 * StandardizedDimensions from one source row's labels, and a SourceRowPusher appends one
 * StandardizedRow per listed numeric field under those dimensions. Each row is named by
 * column_name, so a metric label always matches the table's declared column. push_model_rows
 * handles the three model tables alike. The order of the loops and of each field list fixes the
 * order of rows in the bundle.
 */
#include "reporting/standardized_bundles.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

#include "tables/column_name.h"
#include "tables/table_names.h"

namespace corvane {
namespace {

// Pushes the numbers of one source row, all under the row's dimensions.
class SourceRowPusher {
 public:
  // The pusher keeps references and views, so the bundle, the texts and the dimensions must
  // outlive it; each loop creates it for one source row and drops it before the next.
  SourceRowPusher(std::vector<StandardizedRow>& bundle, std::string_view domain,
                  std::string_view table, const StandardizedDimensions& dimensions)
      : bundle_(bundle), domain_(domain), table_(table), dimensions_(dimensions) {}

  // One bundle row per field, in the order given, each named by its column: a
  // count as the nearest double, an optional number only when it is present.
  template <auto... Fields, typename Row>
  void fields(const Row& row) {
    (field<Fields>(row), ...);
  }

  // Appends under this pusher's dimensions with a metric name the caller chooses. Used for figures
  // that are not a column of the source row, such as fit_failed and a robustness row's own metric.
  void value(std::string_view metric, double value) {
    push_standardized_row(bundle_, domain_, table_, metric, value, dimensions_);
  }

 private:
  // Chooses at compile time how to push one member by its type. A std::uint64_t count of 3 becomes
  // 3.0. An empty optional adds no row, so a source row can yield fewer bundle rows than the
  // fields listed.
  template <auto Field, typename Row>
  void field(const Row& row) {
    // Consteval: a field that is not exactly one declared column of Row stops the build here.
    constexpr std::string_view metric = column_name<Field>();
    const auto& v = row.*Field;
    using Value = std::remove_cvref_t<decltype(v)>;
    if constexpr (std::is_same_v<Value, double>) {
      value(metric, v);
    } else if constexpr (std::is_same_v<Value, std::uint64_t>) {
      // Counts above 2^53 round to the nearest representable double.
      value(metric, static_cast<double>(v));
    } else if constexpr (std::is_same_v<Value, std::optional<double>>) {
      if (v) value(metric, *v);
    } else {
      // !sizeof(Value) is always false but depends on Value, so the assertion fires only when this
      // branch is instantiated for an unsupported member type.
      static_assert(!sizeof(Value), "a bundle metric is a number, a count or an optional number");
    }
  }

  std::vector<StandardizedRow>& bundle_;
  std::string_view domain_;
  std::string_view table_;
  // Held by reference; push_standardized_row copies it for each row it appends.
  const StandardizedDimensions& dimensions_;
};

// The domain texts written into each bundle row.
constexpr std::string_view kDescriptive = "descriptive";
constexpr std::string_view kProtocol = "protocol";

// The model tables share their dimensions and their first six numbers.
void push_model_rows(std::vector<StandardizedRow>& bundle, std::string_view table,
                     const std::vector<TwoPartModelRow>& rows, bool with_interval) {
  using R = TwoPartModelRow;
  // Each model row sets discount rate, endpoint, model and component; the other dimensions stay
  // absent.
  for (const R& row : rows) {
    StandardizedDimensions dimensions;
    dimensions.discount_rate = row.discount_rate;
    dimensions.endpoint = row.endpoint;
    dimensions.model = row.model;
    dimensions.component = row.component;
    SourceRowPusher push(bundle, kProtocol, table, dimensions);
    push.fields<&R::n_rows, &R::n_positive, &R::adjusted_mean_diff, &R::bootstrap_successful_draws,
                &R::bootstrap_requested_draws>(row);
    // Any fit_status other than exactly "ok" counts as failed: "ok" gives 0.0, while "error" or an
    // empty status gives 1.0.
    push.value("fit_failed", row.fit_status == "ok" ? 0.0 : 1.0);
    // Each row pushes its five fields, then fit_failed, then ci_low and ci_high only when asked
    // and present, in that order.
    if (with_interval) push.fields<&R::ci_low, &R::ci_high>(row);
  }
}

}  // namespace

// Example: an annual row whose optional numbers are all present adds 11 bundle rows, one per
// listed field.
std::vector<StandardizedRow> descriptive_bundle_rows(const DescriptiveAggregates& aggregates) {
  std::vector<StandardizedRow> bundle;

  for (const AnnualCostRow& row : aggregates.annual_by_scd) {
    using R = AnnualCostRow;
    StandardizedDimensions dimensions;
    dimensions.cohort_type = row.cohort_type;
    dimensions.group = row.group;
    dimensions.year = row.year;
    SourceRowPusher push(bundle, kDescriptive, table_names::kDescriptiveAnnualByScd, dimensions);
    push.fields<&R::persons, &R::person_years, &R::total_cost, &R::mean_cost,
                &R::mean_cost_per_person, &R::median_cost, &R::share_of_total, &R::mean_cost_ci_low,
                &R::mean_cost_ci_high, &R::mean_cost_per_person_ci_low,
                &R::mean_cost_per_person_ci_high>(row);
  }

  // Only five numbers go out per follow-up row, and the year dimension stays absent.
  for (const AnnualCostRow& row : aggregates.followup_annual_by_scd) {
    using R = AnnualCostRow;
    StandardizedDimensions dimensions;
    dimensions.cohort_type = row.cohort_type;
    dimensions.group = row.group;
    dimensions.followup_year = row.year;  // the follow-up list keeps the follow-up year there
    SourceRowPusher push(bundle, kDescriptive, table_names::kDescriptiveFollowupAnnualByScd,
                         dimensions);
    push.fields<&R::persons, &R::person_years, &R::total_cost, &R::mean_cost,
                &R::mean_cost_per_person>(row);
  }

  for (const AnnualSexCostRow& row : aggregates.annual_sex_by_scd) {
    using R = AnnualSexCostRow;
    StandardizedDimensions dimensions;
    dimensions.cohort_type = row.cohort_type;
    dimensions.group = row.group;
    dimensions.sex = row.sex;
    dimensions.year = row.year;
    SourceRowPusher push(bundle, kDescriptive, table_names::kDescriptiveAnnualSexByScd, dimensions);
    push.fields<&R::persons, &R::person_years, &R::total_cost, &R::mean_cost>(row);
  }

  for (const ComponentCostRow& row : aggregates.component_by_scd) {
    using R = ComponentCostRow;
    StandardizedDimensions dimensions;
    dimensions.cohort_type = row.cohort_type;
    dimensions.group = row.group;
    dimensions.component = row.component;
    dimensions.year = row.year;
    SourceRowPusher push(bundle, kDescriptive, table_names::kDescriptiveComponentByScd, dimensions);
    push.fields<&R::total_cost, &R::share_of_group, &R::mean_cost>(row);
  }

  for (const AgeBandCostRow& row : aggregates.ageband_by_scd) {
    using R = AgeBandCostRow;
    StandardizedDimensions dimensions;
    dimensions.cohort_type = row.cohort_type;
    dimensions.group = row.group;
    dimensions.age_band = row.age_band;
    dimensions.year = row.year;
    SourceRowPusher push(bundle, kDescriptive, table_names::kDescriptiveAgebandByScd, dimensions);
    push.fields<&R::person_years, &R::total_cost, &R::mean_cost>(row);
  }

  // Gap rows carry no group; the row's own metric label becomes the analysis dimension, while the
  // bundle metric stays the column name.
  for (const GapRow& row : aggregates.gap_by_scd) {
    using R = GapRow;
    StandardizedDimensions dimensions;
    dimensions.cohort_type = row.cohort_type;
    dimensions.year = row.year;
    dimensions.analysis = row.metric;
    SourceRowPusher push(bundle, kDescriptive, table_names::kDescriptiveGapByScd, dimensions);
    push.fields<&R::scd_value, &R::non_scd_value, &R::diff, &R::ratio>(row);
  }

  for (const ComponentGapRow& row : aggregates.component_gap_by_scd) {
    using R = ComponentGapRow;
    StandardizedDimensions dimensions;
    dimensions.cohort_type = row.cohort_type;
    dimensions.component = row.component;
    dimensions.year = row.year;
    SourceRowPusher push(bundle, kDescriptive, table_names::kDescriptiveComponentGapByScd,
                         dimensions);
    push.fields<&R::scd_total, &R::non_scd_total, &R::diff, &R::ratio>(row);
  }

  return bundle;
}

std::vector<StandardizedRow> protocol_bundle_rows(const ModelingOutputs& models) {
  std::vector<StandardizedRow> bundle;

  // Ten numbers per endpoint and discount rate; absent optionals among them add nothing.
  for (const PrimaryOutcomeRow& row : models.primary_outcomes) {
    using R = PrimaryOutcomeRow;
    StandardizedDimensions dimensions;
    dimensions.discount_rate = row.discount_rate;
    dimensions.endpoint = row.endpoint;
    SourceRowPusher push(bundle, kProtocol, table_names::kPrimaryOutcomes, dimensions);
    push.fields<&R::scd_value, &R::non_scd_value, &R::diff, &R::ratio, &R::scd_n_persons,
                &R::non_scd_n_persons, &R::scd_observed_person_years,
                &R::non_scd_observed_person_years, &R::scd_partial_year_share,
                &R::non_scd_partial_year_share>(row);
  }

  // Only the annual models carry their interval in the bundle.
  push_model_rows(bundle, table_names::kTwoPartAnnualModels, models.annual_models, true);
  // Cumulative and component models push no interval, so they yield six rows each where all fields
  // are present.
  push_model_rows(bundle, table_names::kTwoPartCumulativeModels, models.cumulative_models, false);
  push_model_rows(bundle, table_names::kTwoPartComponentModels, models.component_models, false);

  for (const ModelInputDiagnosticsRow& row : models.diagnostics) {
    using R = ModelInputDiagnosticsRow;
    StandardizedDimensions dimensions;
    dimensions.discount_rate = row.discount_rate;
    dimensions.endpoint = row.endpoint;
    dimensions.component = row.component;
    SourceRowPusher push(bundle, kProtocol, table_names::kModelInputDiagnostics, dimensions);
    push.fields<&R::n_rows, &R::n_finite, &R::n_non_finite, &R::n_negative, &R::n_zero,
                &R::n_positive, &R::positive_share, &R::zero_share, &R::mean_outcome,
                &R::sd_outcome, &R::min_outcome, &R::max_outcome, &R::n_unique_values>(row);
  }

  // The metric comes from the row's data rather than from column_name, so it is not checked
  // against any declared column; only the analysis dimension is set.
  for (const RobustnessRow& row : models.robustness) {
    StandardizedDimensions dimensions;
    dimensions.analysis = row.analysis;
    // A robustness row names its own figure.
    SourceRowPusher(bundle, kProtocol, table_names::kRobustnessResults, dimensions)
        .value(row.metric, row.value);
  }

  for (const ExpandedAgeResultRow& row : models.expanded_age_rows) {
    using R = ExpandedAgeResultRow;
    StandardizedDimensions dimensions;
    // The fixed analysis label keeps these rows apart from robustness rows that share the table
    // layout's dimension names.
    dimensions.age_band = row.dx_age_band;
    dimensions.analysis = "expanded_age_0_17";
    SourceRowPusher push(bundle, kProtocol, table_names::kExpandedAgeResults, dimensions);
    push.fields<&R::scd, &R::non_scd, &R::diff, &R::ratio>(row);
  }

  // Rows appear in the order the header promises: primary outcomes, then the three model tables,
  // then diagnostics, robustness and expanded-age rows.
  return bundle;
}

}  // namespace corvane
