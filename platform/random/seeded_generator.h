#pragma once
// The seeded generator behind control draws and bootstrap resampling: a
// ChaCha12 keystream keyed from a 64-bit seed. The same seed always yields the
// same words, on every platform.

#include <array>
#include <cstdint>

#include "platform/random/chacha_block.h"

namespace platform {

// Eight key words from a 64-bit seed: PCG32 with the XSH-RR output, the state
// advanced before each output word.
ChaChaKey expand_seed(std::uint64_t seed);

class ChaCha12Rng {
 public:
  static constexpr unsigned kRounds = 12;

  explicit ChaCha12Rng(std::uint64_t seed) : key_(expand_seed(seed)) {}

  // The next keystream word: the sixteen words of each block in order, blocks
  // by ascending counter.
  std::uint32_t next_u32() {
    if (position_ == buffer_.size()) refill();
    return buffer_[position_++];
  }

  // Two consecutive words, the first as the low half (a refill may fall between them).
  std::uint64_t next_u64() {
    const std::uint64_t low = next_u32();
    return low | (std::uint64_t{next_u32()} << 32);
  }

 private:
  static constexpr std::size_t kBlocksPerRefill = 4;

  // Fills the buffer with the next four blocks and advances the counter by four.
  void refill();

  ChaChaKey key_;
  std::uint64_t counter_ = 0;
  std::array<std::uint32_t, 16 * kBlocksPerRefill> buffer_{};
  std::size_t position_ = buffer_.size();  // starts used up: the first word is block 0's word 0
};

}  // namespace platform
