#pragma once
// The IEEE 754 total order of doubles: -NaN < -inf < ... < -0.0 < +0.0 < ... < +inf < +NaN.

#include <bit>
#include <cstdint>

namespace corvane {

// A signed key whose integer order is the total order of the doubles.
constexpr std::int64_t total_order_key(double value) {
  const auto bits = std::bit_cast<std::int64_t>(value);
  // Negative values: flip every bit but the sign so larger magnitudes sort lower.
  return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

constexpr bool total_order_less(double a, double b) {
  return total_order_key(a) < total_order_key(b);
}

}  // namespace corvane
