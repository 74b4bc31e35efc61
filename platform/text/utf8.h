#pragma once
// UTF-8 validation for text that comes from outside (CSV fields, Arrow text cells).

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

// Checks the whole text; ASCII runs are skipped eight bytes at a time.
Utf8Check check_utf8(std::string_view text);

inline bool is_valid_utf8(std::string_view text) { return check_utf8(text).valid; }

// "invalid utf-8 sequence of 1 bytes from index 3" and the like, for error details.
std::string describe_utf8_error(const Utf8Check& check);

}  // namespace platform
