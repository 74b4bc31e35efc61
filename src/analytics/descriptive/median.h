#pragma once
// The median of a cell's row costs.

#include <span>

namespace corvane {

// The midpoint of two values that never overflows: two values near the largest
// finite double are halved before they are added.
double overflow_safe_midpoint(double a, double b);

// Sorts `values` ascending in place, stably, NaNs last, and returns the middle
// value (the midpoint of the two middle values for an even count); 0 when empty.
double median_in_place(std::span<double> values);

}  // namespace corvane
