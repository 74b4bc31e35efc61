#pragma once
// One fitted model of one outcome, a line of the three model tables.
// Placeholder until the analysis that fills it exists.

namespace corvane {

struct TwoPartModelRow {};

}  // namespace corvane
