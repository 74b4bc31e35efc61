#pragma once
// Disclosure control of the safe-export folder.

#include <cstdint>

namespace corvane {

struct DisclosureSettings {
  std::uint64_t min_cell = 5;  // smallest count shown
  bool apply = true;           // false: --skip-disclosure-check

  bool operator==(const DisclosureSettings&) const = default;
};

}  // namespace corvane
