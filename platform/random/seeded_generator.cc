/*
 * Derives the eight key words from a seed and refills the generator's buffer: each refill computes
 * four blocks at counters counter_ to counter_ + 3, moves the counter past them and restarts
 * reading at word 0.
 */
#include "platform/random/seeded_generator.h"

#include <bit>

namespace platform {

ChaChaKey expand_seed(std::uint64_t seed) {
  constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;
  constexpr std::uint64_t kIncrement = 11634580027462260723ULL;
  ChaChaKey key{};
  std::uint64_t state = seed;
  for (auto& word : key) {
    state = state * kMultiplier + kIncrement;
    const auto xorshifted = static_cast<std::uint32_t>(((state >> 18) ^ state) >> 27);
    word = std::rotr(xorshifted, static_cast<int>(state >> 59));
  }
  return key;
}

void ChaCha12Rng::refill() {
  for (std::size_t block = 0; block < kBlocksPerRefill; ++block) {
    const ChaChaState words = chacha_block(chacha_generator_state(key_, counter_ + block), kRounds);
    for (std::size_t i = 0; i < words.size(); ++i) buffer_[block * 16 + i] = words[i];
  }
  counter_ += kBlocksPerRefill;
  position_ = 0;
}

}  // namespace platform
