/*
 * Stage 14 entry point: it takes the aggregates, run configuration and model outputs, ignores all
 * three, and returns success.
 */
#include "disclosure_control/write_download_bundles.h"

namespace corvane {

Status write_standardized_download_bundles(const DescriptiveAggregates& /*aggregates*/,
                                           const RunConfig& /*config*/,
                                           const ModelingOutputs& /*models*/) {
  return {};
}

}  // namespace corvane
