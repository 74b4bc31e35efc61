#pragma once
// UTF-8 as Unicode defines it (no overlong forms, no surrogates, nothing above
// U+10FFFF): the one check for text from outside (CSV fields, Arrow text cells,
// the environment), and the lossy decoding that shows arbitrary bytes as text.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Where a text stops being valid UTF-8.
struct Utf8Check {
  bool valid = true;
  std::size_t valid_up_to = 0;  // bytes before the first bad sequence (the size when valid)
  std::size_t bad_length = 0;   // bytes of the bad sequence; 0 when the text ends inside one
};

// Checks the whole text; ASCII runs are skipped sixteen bytes at a time.
Utf8Check check_utf8(const unsigned char* bytes, std::size_t size);
inline Utf8Check check_utf8(std::string_view text) {
  return check_utf8(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

inline bool is_valid_utf8(const unsigned char* bytes, std::size_t size) {
  return check_utf8(bytes, size).valid;
}
inline bool is_valid_utf8(std::string_view text) { return check_utf8(text).valid; }

// "invalid utf-8 sequence of 1 bytes from index 3" and the like, for error details.
std::string describe_utf8_error(const Utf8Check& check);

// True when every byte is below 0x80.
bool is_ascii(const unsigned char* bytes, std::size_t size);

// True when `byte` continues a multi-byte character, so no character starts there.
inline bool is_utf8_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the code point at `pos` and advances past it. An invalid sequence
// gives U+FFFD and advances past its longest valid-looking prefix, so each
// broken sequence yields one replacement character (the usual lossy rule).
char32_t decode_utf8(std::string_view text, std::size_t& pos);

// `text` with every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view text);

void append_utf8(std::string& out, char32_t code_point);

}  // namespace platform
