#pragma once
// One line of protocol_primary_outcomes.
// Placeholder until the analysis that fills it exists.

namespace corvane {

struct PrimaryOutcomeRow {};

}  // namespace corvane
