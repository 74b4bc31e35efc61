#pragma once
// Uniform draws of an index in [0, n) from the seeded generator.

#include <cstdint>

#include "platform/random/seeded_generator.h"

namespace platform {

// An index in [0, n), n at least 1: the high half of one widening multiply of a
// random word by n, corrected by a second word only when the low half lies
// above 2^w - n (w = 32 for n below 2^32, else 64 with 64-bit draws). With n = 1
// the result is 0 and exactly one word is used. n = 0 draws nothing and gives 0.
std::uint64_t uniform_index(ChaCha12Rng& rng, std::uint64_t n);

}  // namespace platform
