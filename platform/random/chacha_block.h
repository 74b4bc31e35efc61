#pragma once
// The ChaCha block function (as in RFC 8439) with the number of rounds as a
// parameter: 20 for the RFC's cipher, 12 for the seeded generator.

#include <array>
#include <cstdint>

namespace platform {

using ChaChaState = std::array<std::uint32_t, 16>;
using ChaChaKey = std::array<std::uint32_t, 8>;

// Words 0-3 of every input state: "expand 32-byte k" as little-endian words.
inline constexpr std::array<std::uint32_t, 4> kChaChaConstants = {0x61707865, 0x3320646e,
                                                                  0x79622d32, 0x6b206574};

// Runs `rounds` rounds (an even count: each double round is a column round and
// then a diagonal round) over `input` and adds the input back, word by word.
ChaChaState chacha_block(const ChaChaState& input, unsigned rounds);

// The input state of the seeded generator: the constants, the key, the 64-bit
// block counter (low half first) and two zero words.
constexpr ChaChaState chacha_generator_state(const ChaChaKey& key, std::uint64_t counter) {
  ChaChaState state{};
  for (unsigned i = 0; i < 4; ++i) state[i] = kChaChaConstants[i];
  for (unsigned i = 0; i < 8; ++i) state[4 + i] = key[i];
  state[12] = static_cast<std::uint32_t>(counter);
  state[13] = static_cast<std::uint32_t>(counter >> 32);
  return state;
}

}  // namespace platform
