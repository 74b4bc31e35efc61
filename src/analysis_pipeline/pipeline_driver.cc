#include "analysis_pipeline/pipeline_driver.h"

#include "analysis_pipeline/check_run_settings.h"
#include "analysis_pipeline/claim_run_folders.h"
#include "analysis_pipeline/prepare_output_dir.h"
#include "analysis_pipeline/run_stage.h"
#include "analytics/auxiliary/write_auxiliary_outputs.h"
#include "analytics/descriptive/descriptive_aggregates.h"
#include "analytics/descriptive/write_descriptive_outputs.h"
#include "analytics/matching/matching_stage.h"
#include "analytics/modeling/modeling_stage.h"
#include "analytics/modeling/write_modeling_outputs.h"
#include "common/claim_folder.h"
#include "data_sources/build_person_dimension.h"
#include "data_sources/component_matrix.h"
#include "data_sources/input_files.h"
#include "data_sources/input_paths.h"
#include "data_sources/load_and_prepare_components.h"
#include "data_sources/load_core_cohort_data.h"
#include "data_sources/person_index.h"
#include "data_sources/resolve_required_inputs.h"
#include "disclosure_control/apply_disclosure_controls.h"
#include "reporting/write_download_bundles.h"
#include "reporting/write_summary.h"

namespace corvane {
namespace {

// Frees what no later stage reads, so the stages after its last reader run in
// less memory. A moved-from value here is only destroyed or left alone.
template <typename T>
void release(T& value) {
  [[maybe_unused]] const T gone = std::move(value);
}

// The folders the run made on the way to its safe-export folder: a run that
// fails takes back those still empty (remove_made_folders), so a run started
// in the wrong folder leaves no safe-export folder behind. The output folder,
// which stage 1 makes, stays.
class MadeSafeExportFolders {
 public:
  MadeSafeExportFolders(std::vector<MadeFolder> made, const std::optional<FolderLock>& lock)
      : made_(std::move(made)), lock_(lock) {}
  MadeSafeExportFolders(const MadeSafeExportFolders&) = delete;
  MadeSafeExportFolders& operator=(const MadeSafeExportFolders&) = delete;
  // Before the lock goes, so that no other run can take the folder meanwhile.
  ~MadeSafeExportFolders() {
    if (!kept_) remove_made_folders(made_, lock_ ? lock_->fd() : -1);
  }
  void keep() { kept_ = true; }

 private:
  std::vector<MadeFolder> made_;
  const std::optional<FolderLock>& lock_;
  bool kept_ = false;
};

}  // namespace

Status run_descriptive_pipeline(PipelineProgress& progress, const RunConfig& config) {
  // What needs no data is checked before stage 1 creates anything.
  CORVANE_TRY(check_run_settings(config));

  // Before anything is written: a folder in use by another run, in either role,
  // or a safe-export folder that is refused must not cost the whole analysis.
  // The safe-export lock is held until stage 12 ends.
  CORVANE_ASSIGN_OR_RETURN(RunFolderLocks folder_locks,
                           claim_run_folders(config.folders, config.disclosure));
  std::optional<FolderLock> safe_export_lock = std::move(folder_locks.safe_export);
  MadeSafeExportFolders made_safe_export(std::move(folder_locks.safe_export_made),
                                         safe_export_lock);

  // Held until the run ends, so a second run into the folder fails at once.
  CORVANE_ASSIGN_OR_RETURN(
      const FolderLock output_lock, run_stage(progress, "prepare_output_dir", [&] {
        return prepare_output_dir(config.folders.output_dir, std::move(folder_locks.output));
      }));
  // Every file of the output folder is written into the locked folder itself,
  // wherever its path may lead by then.
  const OpenFolder output_dir{output_lock.fd(), config.folders.output_dir};

  CORVANE_ASSIGN_OR_RETURN(const RequiredInputs inputs,
                           run_stage(progress, "resolve_required_inputs", [&] {
                             return resolve_required_inputs(config.folders.input_dir);
                           }));

  CORVANE_ASSIGN_OR_RETURN(CoreCohortData core, run_stage(progress, "load_core_cohort_data", [&] {
                             return load_core_cohort_data(inputs.cohort_base, inputs.scd_results);
                           }));

  // Stage 6 keeps pointers into this list, so it stays where it is until the end.
  // Its texts are copies: the rows of stage 3 can go once it is built.
  CORVANE_ASSIGN_OR_RETURN(
      const std::vector<PersonRecord> persons,
      run_stage(progress, "build_person_dimension", [&] { return build_person_dimension(core); }));
  release(core);  // stage 4 was its only reader

  PersonIndex person_index = build_person_index(persons);  // untimed

  CORVANE_ASSIGN_OR_RETURN(const ComponentMatrix matrix,
                           run_stage(progress, "load_and_prepare_components", [&] {
                             return load_and_prepare_components(
                                 config.folders.input_dir, config.window, config.tariffs.weights);
                           }));

  // Untimed; an optional file is never an error.
  const std::optional<std::filesystem::path> cohort_analysis_path =
      resolve_input_path(config.folders.input_dir, input_files::kCohortAnalysis, false)
          .value_or(std::nullopt);

  CORVANE_ASSIGN_OR_RETURN(
      MatchingStageOutput matched, run_stage(progress, "matching_and_panel_expansion", [&] {
        return matching_and_panel_expansion(MatchingStageInputs{
            persons, config.folders.input_dir, config.window, config.matching,
            config.models.bootstrap_seed, cohort_analysis_path, matrix.years, matrix});
      }));

  CORVANE_ASSIGN_OR_RETURN(const DescriptiveAggregates aggregates,
                           run_stage(progress, "build_descriptive_aggregates", [&] {
                             return build_descriptive_aggregates(matched.panel_rows);
                           }));

  CORVANE_TRY(run_stage(progress, "write_descriptive_outputs", [&] {
    return write_descriptive_outputs(aggregates, output_dir, matched.matching);
  }));

  CORVANE_ASSIGN_OR_RETURN(
      const ModelingOutputs models, run_stage(progress, "run_modeling_and_protocol_outputs", [&] {
        return run_modeling_and_protocol_outputs(ModelingStageInputs{
            matched.panel_rows, config.window, config.matching, config.models,
            matched.matched_panel_rows, persons, matrix, matrix.years, matched.censoring});
      }));

  // Stage 9 is the last reader of the matched-panel rows and the censoring map.
  // The matrix stays: the panel rows that stages 13 and 14 see point into it.
  release(matched.matched_panel_rows);
  release(matched.censoring);

  CORVANE_TRY(run_stage(progress, "write_modeling_outputs",
                        [&] { return write_modeling_outputs(models, output_dir); }));

  CORVANE_TRY(run_stage(progress, "write_auxiliary_outputs", [&] {
    return write_auxiliary_outputs(config.folders.input_dir, output_dir, config.tariffs,
                                   config.auxiliary, matrix.years, person_index);
  }));
  release(person_index);  // stage 11 was its only reader

  CORVANE_ASSIGN_OR_RETURN(const std::vector<DisclosureCheckRow> disclosure_rows,
                           run_stage(progress, "apply_disclosure_controls", [&] {
                             return apply_disclosure_controls(config.folders, output_dir,
                                                              config.disclosure, safe_export_lock);
                           }));
  safe_export_lock.reset();

  CORVANE_TRY(run_stage(progress, "write_summary", [&] {
    return write_summary({config.folders, config.tariffs, config.window, config.disclosure},
                         output_dir, persons, matched, models, disclosure_rows);
  }));

  CORVANE_TRY(run_stage(progress, "write_standardized_download_bundles", [&] {
    return write_standardized_download_bundles(aggregates, output_dir, models);
  }));

  made_safe_export.keep();
  return {};
}

}  // namespace corvane
