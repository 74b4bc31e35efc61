#pragma once
// UTF-8 well-formedness as Unicode defines it (no overlong forms, no surrogates,
// nothing above U+10FFFF), with a fast path for ASCII runs.

#include <cstddef>

namespace platform {

bool is_valid_utf8(const unsigned char* bytes, std::size_t size);

// True when every byte is below 0x80.
bool is_ascii(const unsigned char* bytes, std::size_t size);

// True when `byte` continues a multi-byte character, so no character starts there.
inline bool is_utf8_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace platform
