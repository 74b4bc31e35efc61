/*
 * Maps random words to an index in [0, n) by widening multiplication: the high half of word × n is
 * the index, and when the low half lies near enough to the top, the high half of a second word × n
 * is added to it and a carry raises the index by one. n below 2^32 uses 32-bit words; larger n
 * uses 64-bit words multiplied through multiply_wide.
 */
#include "platform/random/uniform_index.h"

namespace platform {
namespace {

struct Wide {
  std::uint64_t high;
  std::uint64_t low;
};

// The full 128-bit product of two 64-bit values, from 32-bit halves.
constexpr Wide multiply_wide(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a_lo = a & 0xffffffffU, a_hi = a >> 32;
  const std::uint64_t b_lo = b & 0xffffffffU, b_hi = b >> 32;
  const std::uint64_t lo_lo = a_lo * b_lo;
  const std::uint64_t hi_lo = a_hi * b_lo;
  const std::uint64_t lo_hi = a_lo * b_hi;
  const std::uint64_t hi_hi = a_hi * b_hi;
  const std::uint64_t middle = (lo_lo >> 32) + (hi_lo & 0xffffffffU) + (lo_hi & 0xffffffffU);
  return {hi_hi + (hi_lo >> 32) + (lo_hi >> 32) + (middle >> 32),
          (middle << 32) | (lo_lo & 0xffffffffU)};
}

static_assert(multiply_wide(~0ULL, ~0ULL).high == ~0ULL - 1);
static_assert(multiply_wide(~0ULL, ~0ULL).low == 1);

std::uint64_t index_below_2_32(ChaCha12Rng& rng, std::uint32_t n) {
  const std::uint64_t product = std::uint64_t{rng.next_u32()} * n;
  std::uint64_t index = product >> 32;
  const auto low = static_cast<std::uint32_t>(product);
  // extra is below n, so low + extra can pass 2^32 only when low exceeds 2^32 - n; for n = 3, only
  // a low of 2^32 - 2 or 2^32 - 1 draws a second word.
  if (low > 0U - n) {  // 0U - n is 2^32 - n
    const auto extra = static_cast<std::uint32_t>((std::uint64_t{rng.next_u32()} * n) >> 32);
    if (static_cast<std::uint32_t>(low + extra) < low) ++index;  // the 32-bit sum carried
  }
  return index;
}

std::uint64_t index_from_2_32(ChaCha12Rng& rng, std::uint64_t n) {
  const Wide product = multiply_wide(rng.next_u64(), n);
  std::uint64_t index = product.high;
  if (product.low > 0ULL - n) {  // 0 - n is 2^64 - n
    const std::uint64_t extra = multiply_wide(rng.next_u64(), n).high;
    if (product.low + extra < product.low) ++index;  // the 64-bit sum carried
  }
  return index;
}

}  // namespace

std::uint64_t uniform_index(ChaCha12Rng& rng, std::uint64_t n) {
  // Returning before any draw leaves the generator's stream untouched for n = 0.
  if (n == 0) return 0;
  if (n <= 0xffffffffULL) return index_below_2_32(rng, static_cast<std::uint32_t>(n));
  return index_from_2_32(rng, n);
}

}  // namespace platform
