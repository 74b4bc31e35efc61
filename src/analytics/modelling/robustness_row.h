#pragma once
// One robustness scenario figure, a line of protocol_robustness_results.
// Placeholder until the analysis that fills it exists.

namespace corvane {

struct RobustnessRow {};

}  // namespace corvane
