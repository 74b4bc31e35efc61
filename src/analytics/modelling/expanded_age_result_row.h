#pragma once
// One age band of the expanded 0-17 analysis.
// Placeholder until the analysis that fills it exists.

namespace corvane {

struct ExpandedAgeResultRow {};

}  // namespace corvane
