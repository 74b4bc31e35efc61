#include "analytics/auxiliary/write_auxiliary_outputs.h"

namespace corvane {

Status write_auxiliary_outputs(const RunConfig& /*config*/,
                               const std::vector<std::int32_t>& /*years*/,
                               const PersonIndex& /*person_index*/) {
  return {};
}

}  // namespace corvane
