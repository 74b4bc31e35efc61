/*
 * Builds and writes the two standardized bundles in turn, descriptive first and then protocol. The
 * first failed write ends the stage, and both row counts are logged only after both writes
 * succeed.
 */
#include "reporting/write_download_bundles.h"

#include <cstdint>
#include <vector>

#include "common/logging.h"
#include "common/number_text.h"
#include "reporting/standardized_bundles.h"
#include "tables/table_names.h"
#include "tables/write_csv_table.h"

namespace corvane {

Status write_standardized_download_bundles(const DescriptiveAggregates& aggregates,
                                           const OpenFolder& output_dir,
                                           const ModelingOutputs& models) {
  // Kept outside the block because the descriptive vector ends with the block, so the two bundles
  // are never in memory together.
  std::uint64_t descriptive_rows = 0;
  {
    const std::vector<StandardizedRow> bundle = descriptive_bundle_rows(aggregates);
    CORVANE_TRY(write_csv_table(output_dir, table_names::kDescriptiveBundle, bundle));
    descriptive_rows = bundle.size();
  }  // released before the protocol bundle is built

  const std::vector<StandardizedRow> bundle = protocol_bundle_rows(models);
  CORVANE_TRY(write_csv_table(output_dir, table_names::kProtocolBundle, bundle));

  log_info("wrote standardized download bundles: descriptive_rows={} protocol_rows={}",
           format_count_with_thousands_separators(descriptive_rows),
           format_count_with_thousands_separators(bundle.size()));
  // An empty Status is success.
  return {};
}

}  // namespace corvane
