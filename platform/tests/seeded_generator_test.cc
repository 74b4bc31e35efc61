// Known answers: RFC 8439 for the 20-round block, the rest from
// tools/chacha-reference/chacha_reference.py, an independent implementation.
#include "platform/random/seeded_generator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/random/chacha_block.h"
#include "platform/random/uniform_index.h"

namespace platform {
namespace {

// RFC 8439 section 2.3.2: key 00:01:..:1f, block count 1, nonce
// 00:00:00:09:00:00:00:4a:00:00:00:00.
constexpr ChaChaState kRfcInput = {
    0x61707865, 0x3320646e, 0x79622d32, 0x6b206574, 0x03020100, 0x07060504, 0x0b0a0908, 0x0f0e0d0c,
    0x13121110, 0x17161514, 0x1b1a1918, 0x1f1e1d1c, 0x00000001, 0x09000000, 0x4a000000, 0x00000000};

TEST(ChaChaBlock, TwentyRoundsMatchRfc8439) {
  constexpr ChaChaState kExpected = {0xe4e7f110, 0x15593bd1, 0x1fdd0f50, 0xc47120a3,
                                     0xc7f4d1c7, 0x0368c033, 0x9aaa2204, 0x4e6cd4c3,
                                     0x466482d2, 0x09aa9f07, 0x05d7c214, 0xa2028bd9,
                                     0xd19c12b5, 0xb94e16de, 0xe883d0cb, 0x4e3c50a2};
  // chacha_block takes a full 16-word state and a round count; the same input is run at 20 rounds
  // here and 12 in the next test.
  EXPECT_EQ(chacha_block(kRfcInput, 20), kExpected);
}

TEST(ChaChaBlock, TwelveRoundsMatchReference) {
  constexpr ChaChaState kExpected = {0x66138b7f, 0x9937c777, 0x7d77e7e3, 0xccd8e616,
                                     0x39ce87c7, 0xc6904969, 0x0287e028, 0x0b19e99c,
                                     0x1ae34bda, 0x0221fec3, 0x7c73ada9, 0xb0a32ff8,
                                     0x33b6686e, 0x825cc671, 0x0a049972, 0xa0a81bde};
  // Twelve rounds is the count the generator uses, as the block layout test ties this function to
  // ChaCha12Rng's output.
  EXPECT_EQ(chacha_block(kRfcInput, 12), kExpected);
}

TEST(SeededGenerator, ExpandsSeed42) {
  constexpr ChaChaKey kExpected = {0x7ba18fa4, 0x0a3d3258, 0xcca1b8ea, 0xb8140169,
                                   0x75c88c2b, 0x54f7b418, 0xa16e448d, 0xf220dfe4};
  // expand_seed turns one numeric seed into the eight-word key that the generator's states are
  // built from.
  EXPECT_EQ(expand_seed(42), kExpected);
}

TEST(SeededGenerator, GeneratorBlockLayout) {
  // Block 0 of seed 42: constants, expanded key, counter 0, zero words.
  constexpr ChaChaState kExpected = {0x222724a2, 0x86cc7763, 0x3fad517d, 0x8af00a13,
                                     0xde5134d1, 0xa2ef6071, 0xfd7630b2, 0x67e92d78,
                                     0xf8119fea, 0x08cab0df, 0x9e0f81a8, 0x6a3a9ca3,
                                     0x590878fb, 0xbcc7d8e8, 0x2f8eb737, 0xd9688d9b};
  // The first words of this block are the first words ChaCha12Rng(42) returns in the next test, so
  // the generator's stream starts at counter 0.
  EXPECT_EQ(chacha_block(chacha_generator_state(expand_seed(42), 0), 12), kExpected);
}

TEST(SeededGenerator, WordsRunAcrossTheRefill) {
  ChaCha12Rng rng(42);
  std::vector<std::uint32_t> words;
  // 66 words cross the refill after word 63: the first fill holds 64 words, four 16-word blocks,
  // so words 62 and 63 end it and 64 and 65 begin the next.
  for (int i = 0; i < 66; ++i) words.push_back(rng.next_u32());
  EXPECT_EQ(words[0], 0x222724a2U);  // block 0, word 0
  EXPECT_EQ(words[3], 0x8af00a13U);
  EXPECT_EQ(words[62], 0x32102eecU);  // block 3, word 14
  EXPECT_EQ(words[63], 0xe373bd00U);
  EXPECT_EQ(words[64], 0xee66b7a9U);  // block 4: the second refill
  EXPECT_EQ(words[65], 0xec0619b0U);
}

TEST(SeededGenerator, SixtyFourBitDrawSpansTheRefill) {
  ChaCha12Rng rng(7);
  // Sixty-three single words leave exactly one word of the first fill, so the first 64-bit draw
  // needs the refill for its second half.
  for (int i = 0; i < 63; ++i) rng.next_u32();
  EXPECT_EQ(rng.next_u64(), 0x2b97760a765ee051ULL);  // last word low, first refilled word high
  // This draw and the next come wholly from the second fill.
  EXPECT_EQ(rng.next_u64(), 0x1602b1aef4b787cbULL);
  EXPECT_EQ(rng.next_u64(), 0xa3e2f2b64ef311e2ULL);
}

TEST(SeededGenerator, SameSeedSameStreamOtherSeedOtherStream) {
  // a and b share a seed; c's seed differs by one.
  ChaCha12Rng a(12345), b(12345), c(12346);
  bool differs = false;
  for (int i = 0; i < 200; ++i) {
    const std::uint32_t word = a.next_u32();
    EXPECT_EQ(word, b.next_u32());
    // The test passes if any one of the 200 words differs, so it shows the streams are not
    // identical, not more.
    differs = differs || word != c.next_u32();
  }
  EXPECT_TRUE(differs);
}

TEST(UniformIndex, BoundsBelowAndAbove32Bits) {
  // One draw per bound, all from one stream: 32-bit draws below 2^32, 64-bit draws from it.
  ChaCha12Rng rng(42);
  struct Draw {
    std::uint64_t n, expected;
  };
  // The bounds sit around 2^31, 2^32 and 2^63 and include 2^64 - 1, to cover both the one-word and
  // the 64-bit paths and their edges.
  const Draw draws[] = {
      {1, 0},
      {2, 1},
      {3, 0},
      {10, 5},
      {1000, 868},
      {2147483649, 1366798393},
      {4294967295, 4252381361},
      {4294967296, 147501279},
      {4294967297, 1782226084},
      {9223372036854775813ULL, 6801539845966806145ULL},
      {18446744073709551615ULL, 15665927001465599798ULL},
  };
  for (const Draw& draw : draws) EXPECT_EQ(uniform_index(rng, draw.n), draw.expected) << draw.n;
  // The reference used 18 words for these draws: the next word is word 18 of the stream.
  ChaCha12Rng fresh(42);
  for (int i = 0; i < 18; ++i) fresh.next_u32();
  // Comparing the next word with word 18 of a fresh stream checks how many words the draws used,
  // not just their values.
  EXPECT_EQ(rng.next_u32(), fresh.next_u32());
}

TEST(UniformIndex, SmallBoundSequence) {
  ChaCha12Rng rng(2024);
  const std::vector<std::uint64_t> expected = {3, 4, 4, 3, 2, 3, 3, 1, 0, 1,
                                               0, 0, 5, 1, 3, 1, 5, 1, 3, 5};
  std::vector<std::uint64_t> drawn;
  // Twenty draws with bound 6, so every value lies in 0 to 5.
  for (std::size_t i = 0; i < expected.size(); ++i) drawn.push_back(uniform_index(rng, 6));
  EXPECT_EQ(drawn, expected);
}

TEST(UniformIndex, SecondWordOnlyAboveTheThreshold) {
  // With n = 2^32 - 1 nearly every draw needs a second word: 8 draws use 16 words.
  ChaCha12Rng rng(99);
  const std::vector<std::uint64_t> expected = {4246143643, 3245763123, 1658616201, 3521321682,
                                               564649914,  3091116267, 496633209,  1440870966};
  std::vector<std::uint64_t> drawn;
  for (std::size_t i = 0; i < expected.size(); ++i)
    drawn.push_back(uniform_index(rng, 0xffffffffU));
  EXPECT_EQ(drawn, expected);
  ChaCha12Rng fresh(99);
  for (int i = 0; i < 16; ++i) fresh.next_u32();
  // Word 16 of a fresh stream matching here shows that all eight draws used exactly two words
  // each.
  EXPECT_EQ(rng.next_u32(), fresh.next_u32());
}

TEST(UniformIndex, BoundOneUsesExactlyOneWord) {
  ChaCha12Rng rng(5), fresh(5);
  // Bound 1 always gives 0 yet still uses one word per draw, which the comparison after 100 words
  // checks.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(uniform_index(rng, 1), 0U);
  for (int i = 0; i < 100; ++i) fresh.next_u32();
  EXPECT_EQ(rng.next_u32(), fresh.next_u32());
}

TEST(UniformIndex, ZeroBoundDrawsNothing) {
  ChaCha12Rng rng(5), fresh(5);
  // Bound 0 returns 0 and uses no word, so the stream's next word is still its first.
  EXPECT_EQ(uniform_index(rng, 0), 0U);
  EXPECT_EQ(rng.next_u32(), fresh.next_u32());
}

}  // namespace
}  // namespace platform
