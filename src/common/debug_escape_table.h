#pragma once
// Which characters a debug text shows escaped (see debug_quote).

namespace corvane {

// True for controls, format characters, surrogates, private use, separators
// other than the blank U+0020, and combining marks.
bool needs_debug_escape(char32_t code_point);

}  // namespace corvane
