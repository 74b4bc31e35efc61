/*
 * Validates, decodes and encodes UTF-8. sequence_length judges one non-ASCII sequence and is
 * shared by check_utf8, which scans a text and stops at the first failure, and decode_utf8, which
 * reads one code point and returns U+FFFD for a broken sequence. append_utf8 encodes a code point.
 * utf8_lossy returns a valid text as it is and otherwise decodes and re-encodes it, so each broken
 * sequence becomes one U+FFFD.
 */
#include "platform/text/utf8.h"

#include <cstdint>
#include <cstring>

#include <fmt/format.h>

namespace platform {
namespace {

// The high bit of each of 8 bytes; a word ANDed with it is nonzero only if some byte is 0x80 or
// above.
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Length of the well-formed sequence at bytes[pos] (not ASCII), or 0 with
// `bad_length` set: the bytes that form the longest invalid prefix, 0 when the
// text ends before the sequence could be judged.
std::size_t sequence_length(const unsigned char* bytes, std::size_t size, std::size_t pos,
                            std::size_t& bad_length) {
  // Callers pass only a non-ASCII byte at pos with pos below size, so left is at least 1.
  const unsigned char lead = bytes[pos];
  const std::size_t left = size - pos;
  // Second-byte ranges exclude overlong forms, surrogates and code points above U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  std::size_t length = 0;
  // C0 and C1 could only start overlong forms, so they fall to the failing branch along with stray
  // continuation bytes and F5 to FF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // E0 with 80 to 9F would encode below U+0800, and ED with A0 to BF would encode the surrogates
    // D800 to DFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // F0 with 80 to 8F would encode below U+10000, and F4 with 90 or more would exceed U+10FFFF.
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
    const unsigned char next = bytes[pos + i];
    const bool ok = i == 1 ? (next >= low && next <= high) : is_utf8_continuation(next);
    if (!ok) {
      // The count of bytes accepted before the failing one, e.g. 2 for E2 82 followed by "(".
      bad_length = i;
      return 0;
    }
  }
  return length;
}

}  // namespace

Utf8Check check_utf8(const unsigned char* bytes, std::size_t size) {
  std::size_t pos = 0;
  while (pos < size) {
    // ASCII fast path: ids and codes are mostly ASCII.
    while (pos + 16 <= size) {
      std::uint64_t words[2];
      std::memcpy(words, bytes + pos, 16);
      if (((words[0] | words[1]) & kHighBits) != 0) break;
      pos += 16;
    }
    // The fast path can end exactly at the text's end.
    if (pos >= size) break;
    if (bytes[pos] < 0x80) {
      ++pos;
      continue;
    }
    std::size_t bad_length = 0;
    const std::size_t length = sequence_length(bytes, size, pos, bad_length);
    // pos is the start of the bad sequence, so everything before it is valid.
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

bool is_ascii(const unsigned char* bytes, std::size_t size) {
  std::uint64_t seen = 0;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    seen |= word;
  }
  for (; i < size; ++i) seen |= bytes[i];
  return (seen & kHighBits) == 0;
}

// pos must be below text.size(); it is advanced past the bytes used, by at least one, so a loop on
// pos always ends.
char32_t decode_utf8(std::string_view text, std::size_t& pos) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char lead = bytes[pos];
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t bad_length = 0;
  const std::size_t length = sequence_length(bytes, text.size(), pos, bad_length);
  if (length == 0) {
    // A sequence cut off by the end of the text is one broken sequence to the end.
    pos += bad_length == 0 ? text.size() - pos : bad_length;
    return kReplacementCharacter;
  }
  // The lead keeps 5, 4 or 3 payload bits by length. For C3 86: 0x03 shifted left 6, OR 0x06,
  // gives U+00C6.
  char32_t code = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (bytes[pos + i] & 0x3F);
  pos += length;
  return code;
}

// The length is chosen by value. For U+20AC the bytes are E0|2, 80|(0x82&0x3F) and 80|0x2C, that
// is E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string utf8_lossy(std::string_view text) {
  // A valid text is copied unchanged, with no decoding.
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t pos = 0;
  while (pos < text.size()) append_utf8(out, decode_utf8(text, pos));
  return out;
}

}  // namespace platform
