#include "data_sources/load_and_prepare_components.h"

namespace corvane {

// Placeholder until the component readers exist: an empty matrix.
Result<ComponentMatrix> load_and_prepare_components(const RunConfig& /*config*/) {
  return ComponentMatrix{};
}

}  // namespace corvane
