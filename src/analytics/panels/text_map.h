#pragma once
// Hash maps keyed by owned text that can be searched with a string_view, so
// lookups from borrowed record fields never build a temporary string.
//
// These maps are for lookups only: nothing written out may take its order from
// iterating one, since the order changes with the hash seed and the library.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace corvane {

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>{}(text);
  }
};

template <typename Value>
using TextMap = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

}  // namespace corvane
