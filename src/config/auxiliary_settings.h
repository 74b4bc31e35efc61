#pragma once
// The auxiliary tables' own setting.

#include <cstdint>

namespace corvane {

struct AuxiliarySettings {
  std::uint64_t top_n_atc = 12;  // rows of the top-N ATC table per group

  bool operator==(const AuxiliarySettings&) const = default;
};

}  // namespace corvane
