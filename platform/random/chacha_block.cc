/*
 * Computes one ChaCha block: a working copy of the state goes through rounds/2 double rounds, four
 * column quarter rounds and four diagonal ones, and then each input word is added back, the sums
 * wrapping modulo 2^32.
 */
#include "platform/random/chacha_block.h"

#include <bit>

namespace platform {
namespace {

constexpr void quarter_round(ChaChaState& s, unsigned a, unsigned b, unsigned c, unsigned d) {
  s[a] += s[b];
  s[d] = std::rotl(s[d] ^ s[a], 16);
  s[c] += s[d];
  s[b] = std::rotl(s[b] ^ s[c], 12);
  s[a] += s[b];
  s[d] = std::rotl(s[d] ^ s[a], 8);
  s[c] += s[d];
  s[b] = std::rotl(s[b] ^ s[c], 7);
}

}  // namespace

ChaChaState chacha_block(const ChaChaState& input, unsigned rounds) {
  ChaChaState s = input;
  // An odd count runs one round fewer, since rounds / 2 rounds down: 13 gives six double rounds.
  for (unsigned i = 0; i < rounds / 2; ++i) {
    quarter_round(s, 0, 4, 8, 12);
    quarter_round(s, 1, 5, 9, 13);
    quarter_round(s, 2, 6, 10, 14);
    quarter_round(s, 3, 7, 11, 15);
    quarter_round(s, 0, 5, 10, 15);
    quarter_round(s, 1, 6, 11, 12);
    quarter_round(s, 2, 7, 8, 13);
    quarter_round(s, 3, 4, 9, 14);
  }
  for (unsigned i = 0; i < 16; ++i) s[i] += input[i];
  return s;
}

}  // namespace platform
