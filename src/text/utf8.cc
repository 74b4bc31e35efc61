/*
 * Decodes UTF-8 one sequence at a time, checking each byte against the ranges of valid sequences.
 * Validation, lossy repair and encoding are built on this decoder. is_valid_utf8 stops at the
 * first bad sequence. utf8_lossy returns valid input unchanged. Otherwise it decodes and
 * re-encodes every code point, so each bad sequence becomes U+FFFD.
 */
#include "text/utf8.h"

namespace corvane {
namespace {

// Continuation bytes have the form 10xxxxxx, that is 0x80 to 0xBF.
bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes one code point; `valid` tells whether the bytes formed one.
char32_t decode(std::string_view text, std::size_t& pos, bool& valid) {
  valid = false;
  const auto byte_at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte_at(pos);
  if (lead < 0x80) {
    ++pos;
    valid = true;
    return lead;
  }
  std::size_t length = 0;
  char32_t code = 0;
  // The range allowed for the second byte excludes overlong forms, surrogates
  // and code points above U+10FFFF.
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  // C0 and C1 could only begin overlong forms of ASCII, so two-byte leads start at C2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F;
    // After E0 a second byte below A0 would be overlong; after ED one above 9F would encode the
    // surrogates D800 to DFFF.
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07;
    // After F0 a second byte below 90 would be overlong; after F4 one above 8F would go past
    // U+10FFFF.
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  } else {
    // A stray continuation byte or a lead of F5 to FF takes up one byte and gives one replacement.
    ++pos;
    return kReplacementCharacter;
  }
  std::size_t i = 1;
  for (; i < length; ++i) {
    // A sequence cut off by the end of the text stops here and counts as invalid.
    if (pos + i >= text.size()) break;
    const unsigned char byte = byte_at(pos + i);
    const bool ok = i == 1 ? byte >= second_low && byte <= second_high : is_continuation(byte);
    if (!ok) break;
    code = (code << 6) | (byte & 0x3F);
  }
  // Moves past the lead and the accepted bytes only. The byte that broke the sequence starts the
  // next decode, so E2 82 41 gives U+FFFD, then 'A'.
  pos += i;
  valid = i == length;
  return valid ? code : kReplacementCharacter;
}

}  // namespace

char32_t decode_utf8(std::string_view text, std::size_t& pos) {
  bool valid = false;
  return decode(text, pos, valid);
}

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  bool valid = true;
  while (pos < text.size() && valid) decode(text, pos, valid);
  return valid;
}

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
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  // A lone bad byte grows to the three bytes of U+FFFD, so the output can be longer than the
  // input.
  out.reserve(text.size() + 8);
  std::size_t pos = 0;
  while (pos < text.size()) append_utf8(out, decode_utf8(text, pos));
  return out;
}

}  // namespace corvane
