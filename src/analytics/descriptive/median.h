#pragma once
// The median of a cell's row costs.

#include <span>

namespace corvane {

// The midpoint of two values that never overflows: two values near the largest
// finite double are halved before they are added.
double overflow_safe_midpoint(double a, double b);

// The middle value of `values` sorted ascending, stably, NaNs last (the
// midpoint of the two middle values for an even count); 0 when empty. Reorders
// `values` but need not sort them.
double median_in_place(std::span<double> values);

}  // namespace corvane
