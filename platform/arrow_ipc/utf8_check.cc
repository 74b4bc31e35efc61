/*
 * Checks byte buffers for pure ASCII and for well-formed UTF-8. Eight or sixteen bytes are read at
 * a time through memcpy, so alignment does not matter, and kHighBits tests the top bit of every
 * byte in a word at once.
 */
#include "platform/arrow_ipc/utf8_check.h"

#include <cstdint>
#include <cstring>

namespace platform {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

bool in_range(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

}  // namespace

bool is_ascii(const unsigned char* bytes, std::size_t size) {
  std::uint64_t seen = 0;
  std::size_t i = 0;
  // Every byte is ORed into one word and tested only at the end, so there is no early exit; the
  // tail of under eight bytes is added one at a time.
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    seen |= word;
  }
  for (; i < size; ++i) seen |= bytes[i];
  return (seen & kHighBits) == 0;
}

bool is_valid_utf8(const unsigned char* bytes, std::size_t size) {
  std::size_t i = 0;
  while (i < size) {
    // Skip ASCII sixteen bytes at a time: ids and codes are mostly ASCII.
    while (i + 16 <= size) {
      std::uint64_t words[2];
      std::memcpy(words, bytes + i, 16);
      // Any byte of 0x80 or above in the sixteen stops the fast path, and that byte is then
      // handled singly below.
      if (((words[0] | words[1]) & kHighBits) != 0) break;
      i += 16;
    }
    if (i >= size) break;
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The well-formed sequences: the second byte's range depends on the lead byte,
    // every further byte is 80..BF.
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0, C1, F5..FF and stray continuation bytes 80..BF reach the final else and fail. E0 needs
    // A0 or more, which rules out overlong forms, and ED stops at 9F, which keeps out surrogates.
    // F0 needs 90 or more, and F4 stops at 8F to stay within U+10FFFF.
    if (in_range(lead, 0xC2, 0xDF)) {
      length = 2;
    } else if (lead == 0xE0) {
      length = 3, low = 0xA0;
    } else if (in_range(lead, 0xE1, 0xEC) || in_range(lead, 0xEE, 0xEF)) {
      length = 3;
    } else if (lead == 0xED) {
      length = 3, high = 0x9F;
    } else if (lead == 0xF0) {
      length = 4, low = 0x90;
    } else if (in_range(lead, 0xF1, 0xF3)) {
      length = 4;
    } else if (lead == 0xF4) {
      length = 4, high = 0x8F;
    } else {
      return false;
    }
    // The length test comes first, so a sequence cut off at the end fails without reading past
    // size; for example, E2 82 at the very end fails.
    if (size - i < length || !in_range(bytes[i + 1], low, high)) return false;
    for (std::size_t k = 2; k < length; ++k) {
      if (!in_range(bytes[i + k], 0x80, 0xBF)) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace platform
