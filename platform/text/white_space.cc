#include "platform/text/white_space.h"

#include <cstddef>

namespace platform {
namespace {

// Every white-space character is at most three bytes long in UTF-8; these
// decoders only need to recognise them, so longer sequences count as other text.
constexpr char32_t kNotWhite = 0xFFFFFFFF;

char32_t decode_at(std::string_view text, std::size_t pos, std::size_t& length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    length = 1;
    return lead;
  }
  // Overlong forms (C0, C1, and E0 followed by less than A0) are not valid UTF-8.
  if ((lead & 0xE0) == 0xC0 && lead >= 0xC2 && pos + 1 < text.size() &&
      (byte(pos + 1) & 0xC0) == 0x80) {
    length = 2;
    return (char32_t{lead & 0x1Fu} << 6) | (byte(pos + 1) & 0x3Fu);
  }
  if ((lead & 0xF0) == 0xE0 && pos + 2 < text.size() && (byte(pos + 1) & 0xC0) == 0x80 &&
      (lead != 0xE0 || byte(pos + 1) >= 0xA0) && (byte(pos + 2) & 0xC0) == 0x80) {
    length = 3;
    return (char32_t{lead & 0x0Fu} << 12) | (char32_t{byte(pos + 1) & 0x3Fu} << 6) |
           (byte(pos + 2) & 0x3Fu);
  }
  length = 1;
  return kNotWhite;
}

}  // namespace

std::string_view trim_white_space_start(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t length = 0;
    if (!is_white_space(decode_at(text, pos, length))) break;
    pos += length;
  }
  return text.substr(pos);
}

std::string_view trim_white_space_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    // Step back over up to two continuation bytes to the start of the last character.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 3 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    std::size_t length = 0;
    const char32_t c = decode_at(text, start, length);
    if (start + length != end || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(0, end);
}

}  // namespace platform
