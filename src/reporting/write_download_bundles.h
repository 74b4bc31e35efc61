#pragma once
// Stage 14: the two standardized download bundles,
// download_bundle_descriptive_standardized and download_bundle_protocol_standardized.

#include "analytics/descriptive/descriptive_aggregates.h"
#include "analytics/modeling/modeling_outputs.h"
#include "common/open_folder.h"
#include "common/pipeline_error.h"

namespace corvane {

// Stage 14, into the open `output_dir`. The descriptive bundle is built and
// written first; when that fails the protocol bundle is neither built nor
// touched. Failures are write_csv_table's (Csv, or Io for the final write). Logs
// both row counts on success.
[[nodiscard]] Status write_standardized_download_bundles(const DescriptiveAggregates& aggregates,
                                                         const OpenFolder& output_dir,
                                                         const ModelingOutputs& models);

}  // namespace corvane
