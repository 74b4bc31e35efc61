#include "disclosure_control/apply_disclosure_controls.h"

#include "common/logging.h"

namespace corvane {

Result<std::vector<DisclosureCheckRow>> apply_disclosure_controls(const RunConfig& config) {
  if (!config.apply_disclosure) log_info("disclosure stage skipped");
  return std::vector<DisclosureCheckRow>{};
}

}  // namespace corvane
