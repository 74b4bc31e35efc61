#pragma once
// UTF-8 decoding shared by the error texts, the logger's environment check and
// the display of paths and command-line words, which may hold arbitrary bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the code point at `pos` and advances past it. An invalid sequence
// gives U+FFFD and advances past its longest valid-looking prefix, so each
// broken sequence yields one replacement character (the usual lossy rule).
char32_t decode_utf8(std::string_view text, std::size_t& pos);

bool is_valid_utf8(std::string_view text);

// `text` with every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view text);

void append_utf8(std::string& out, char32_t code_point);

}  // namespace corvane
