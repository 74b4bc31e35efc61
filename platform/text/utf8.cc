#include "platform/text/utf8.h"

#include <cstdint>
#include <cstring>

#include <fmt/format.h>

namespace platform {
namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the valid sequence at text[pos] (pos is not ASCII), or 0 with
// `bad_length` set: the bytes that form the longest invalid prefix, 0 when the
// text ends before the sequence could be judged.
std::size_t sequence_length(std::string_view text, std::size_t pos, std::size_t& bad_length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  const std::size_t left = text.size() - pos;
  // Second-byte ranges exclude overlong forms, surrogates and code points above U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    bad_length = 1;
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= left) {
      bad_length = 0;  // the text ends inside the sequence
      return 0;
    }
    const unsigned char next = byte(pos + i);
    const bool ok = i == 1 ? (next >= low && next <= high) : is_continuation(next);
    if (!ok) {
      bad_length = i;
      return 0;
    }
  }
  return length;
}

}  // namespace

Utf8Check check_utf8(std::string_view text) {
  std::size_t pos = 0;
  const std::size_t size = text.size();
  while (pos < size) {
    // ASCII fast path: eight bytes at a time while no high bit is set.
    while (pos + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + pos, 8);
      if (word & 0x8080808080808080ULL) break;
      pos += 8;
    }
    if (pos >= size) break;
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    std::size_t bad_length = 0;
    const std::size_t length = sequence_length(text, pos, bad_length);
    if (length == 0) return Utf8Check{false, pos, bad_length};
    pos += length;
  }
  return Utf8Check{true, size, 0};
}

std::string describe_utf8_error(const Utf8Check& check) {
  if (check.valid) return "valid utf-8";
  if (check.bad_length == 0) {
    return fmt::format("incomplete utf-8 byte sequence from index {}", check.valid_up_to);
  }
  return fmt::format("invalid utf-8 sequence of {} bytes from index {}", check.bad_length,
                     check.valid_up_to);
}

}  // namespace platform
