// The robustness scenarios and the expanded diagnosis-age analysis of stage 9
// on a generated input folder at national scale:
//   tools/generate-cohort --out /tmp/corvane-input-stages-1m --persons 1000000 --seed 1
//
// Stages 3 to 6 run once, untimed, with the default options (as the program
// sets them from an empty command line). Then, timed:
//   robustness_and_expanded  both analyses, as stage 9 runs them (the target)
//   robustness               the capped, trimmed and look-back gaps and the
//                            three matching re-runs (on threads of their own)
//   expanded_age             the matching run with the wider age limit, its
//                            panel and the band means
//   one_matching_run         one matching run with the configured settings, for scale
// Counters: panel rows of stage 6's matched panel, the process's peak resident
// memory.
//
//   CORVANE_INPUT_STAGES_DIR=DIR build-release/bench/robustness_analyses_bench

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analytics/matching/case_control_matching.h"
#include "analytics/matching/matching_stage.h"
#include "analytics/modeling/expanded_age_analysis.h"
#include "analytics/modeling/robustness_analyses.h"
#include "config/run_config.h"
#include "data_sources/build_person_dimension.h"
#include "data_sources/input_paths.h"
#include "data_sources/load_and_prepare_components.h"
#include "data_sources/load_core_cohort_data.h"

namespace corvane {
namespace {

std::filesystem::path input_dir() {
  const char* dir = std::getenv("CORVANE_INPUT_STAGES_DIR");
  return dir != nullptr ? dir : "/tmp/corvane-input-stages-1m";
}

// What stage 9 borrows, built once for every benchmark.
struct Prepared {
  RunConfig config;
  std::vector<PersonRecord> persons;
  ComponentMatrix matrix;
  MatchingStageOutput matched;
  std::string error;

  ModelingStageInputs inputs() const {
    return {matched.panel_rows,         config.window, config.matching, config.models,
            matched.matched_panel_rows, persons,       matrix,          matrix.years,
            matched.censoring};
  }
};

std::unique_ptr<Prepared> prepare() {
  auto prepared = std::make_unique<Prepared>();
  prepared->config.folders = FolderSettings::for_input(input_dir());
  const RunConfig& config = prepared->config;
  const auto fail = [&](const PipelineError& error) {
    prepared->error = pipeline_error_display_fmt(error);
    return std::move(prepared);
  };
  auto core =
      load_core_cohort_data(input_dir() / "cohort_base.arrow", input_dir() / "scd_results.arrow");
  if (!core) return fail(core.error());
  prepared->persons = build_person_dimension(*core);
  auto matrix =
      load_and_prepare_components(config.folders.input_dir, config.window, config.tariffs.weights);
  if (!matrix) return fail(matrix.error());
  prepared->matrix = std::move(*matrix);
  const std::optional<std::filesystem::path> cohort_analysis =
      resolve_input_path(config.folders.input_dir, "cohort_analysis.arrow", false)
          .value_or(std::nullopt);
  auto matched = matching_and_panel_expansion(MatchingStageInputs{
      prepared->persons, config.folders.input_dir, config.window, config.matching,
      config.models.bootstrap_seed, cohort_analysis, prepared->matrix.years, prepared->matrix});
  if (!matched) return fail(matched.error());
  prepared->matched = std::move(*matched);
  return prepared;
}

const Prepared* prepared(benchmark::State& state) {
  if (!std::filesystem::exists(input_dir() / "cohort_base.arrow")) {
    state.SkipWithError(
        ("no input folder " + input_dir().string() + ": run tools/generate-cohort first").c_str());
    return nullptr;
  }
  static const std::unique_ptr<Prepared> once = prepare();
  if (!once->error.empty()) {
    state.SkipWithError(once->error.c_str());
    return nullptr;
  }
  state.counters["matched_panel_rows"] =
      static_cast<double>(once->matched.matched_panel_rows.size());
  return once.get();
}

void report_peak_memory(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mib"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_RobustnessAndExpanded(benchmark::State& state) {
  const Prepared* p = prepared(state);
  if (p == nullptr) return;
  for (auto _ : state) {
    auto robustness = build_robustness_rows(p->inputs());
    auto expanded = build_expanded_age_rows(p->inputs());
    benchmark::DoNotOptimize(robustness.data());
    benchmark::DoNotOptimize(expanded.data());
  }
  report_peak_memory(state);
}
BENCHMARK(BM_RobustnessAndExpanded)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_Robustness(benchmark::State& state) {
  const Prepared* p = prepared(state);
  if (p == nullptr) return;
  for (auto _ : state) {
    auto rows = build_robustness_rows(p->inputs());
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(BM_Robustness)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ExpandedAge(benchmark::State& state) {
  const Prepared* p = prepared(state);
  if (p == nullptr) return;
  for (auto _ : state) {
    auto rows = build_expanded_age_rows(p->inputs());
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(BM_ExpandedAge)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_OneMatchingRun(benchmark::State& state) {
  const Prepared* p = prepared(state);
  if (p == nullptr) return;
  for (auto _ : state) {
    auto run = run_case_control_matching(p->persons, p->config.window, p->config.matching,
                                         p->config.models.bootstrap_seed,
                                         p->config.window.primary_max_age_dx);
    benchmark::DoNotOptimize(run.pairs.data());
  }
}
BENCHMARK(BM_OneMatchingRun)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
