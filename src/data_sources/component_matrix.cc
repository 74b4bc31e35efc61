#include "data_sources/component_matrix.h"

namespace corvane {

Result<ComponentMatrix> load_and_prepare_components(const RunConfig& /*config*/) {
  return ComponentMatrix{};
}

}  // namespace corvane
