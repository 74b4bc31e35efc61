/*
 * Finds the distinct rows of a narrow design with an open-addressed hash table of 256 one-byte
 * slots, giving each row a one-byte code into the distinct rows kept in first-appearance order;
 * selection keeps that table of rows and picks codes by index.
 */
#include "models/two_part/row_patterns.h"

#include <array>
#include <bit>

namespace hurdlekit::detail {
namespace {

// Twice the largest number of patterns, so probes stay short.
constexpr std::size_t kSlots = 2 * kMaxRowPatterns;

std::size_t slot_of(const std::uint64_t* bits, Eigen::Index p) {
  std::uint64_t h = 0;
  for (Eigen::Index j = 0; j < p; ++j) h = (h ^ bits[j]) * 0x9E3779B97F4A7C15ull;
  // The top byte of the mixed hash, 0 to 255, picks the starting slot.
  return static_cast<std::size_t>(h >> 56) % kSlots;
}

}  // namespace

std::optional<RowPatterns> find_row_patterns(const Matrix& x) {
  const Eigen::Index n = x.rows();
  const Eigen::Index p = x.cols();
  if (p < 1 || p > kMaxPatternColumns) return std::nullopt;
  std::array<const double*, kMaxPatternColumns> columns{};
  for (Eigen::Index j = 0; j < p; ++j) columns[static_cast<std::size_t>(j)] = x.col(j).data();

  // Distinct rows as bits, p per pattern; slots hold a pattern number + 1.
  std::vector<std::uint64_t> found;
  found.reserve(kMaxRowPatterns * static_cast<std::size_t>(p));
  std::array<std::uint8_t, kSlots> slots{};
  RowPatterns patterns;
  patterns.codes.resize(static_cast<std::size_t>(n));
  for (Eigen::Index r = 0; r < n; ++r) {
    std::array<std::uint64_t, kMaxPatternColumns> bits;
    for (Eigen::Index j = 0; j < p; ++j) {
      bits[static_cast<std::size_t>(j)] = std::bit_cast<std::uint64_t>(columns[static_cast<std::size_t>(j)][r]);
    }
    std::size_t slot = slot_of(bits.data(), p);
    // Linear probing; at most 128 of the 256 slots are ever filled, so an empty slot always ends
    // the probe.
    for (;; slot = (slot + 1) % kSlots) {
      if (slots[slot] == 0) {
        const std::size_t count = found.size() / static_cast<std::size_t>(p);
        // A 129th distinct row abandons the pattern form altogether.
        if (count == kMaxRowPatterns) return std::nullopt;
        found.insert(found.end(), bits.begin(), bits.begin() + p);
        slots[slot] = static_cast<std::uint8_t>(count + 1);
        break;
      }
      const std::uint64_t* candidate = found.data() + (slots[slot] - 1) * static_cast<std::size_t>(p);
      bool same = true;
      // Compares bits, not values, so 0.0 and -0.0 make two patterns and a NaN matches only a NaN
      // with the same bits.
      for (Eigen::Index j = 0; j < p; ++j) same &= candidate[j] == bits[static_cast<std::size_t>(j)];
      if (same) break;
    }
    // Example: rows (1,0), (1,2), (1,0) get codes 0, 1, 0.
    patterns.codes[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>(slots[slot] - 1);
  }

  const auto m = static_cast<Eigen::Index>(found.size() / static_cast<std::size_t>(p));
  patterns.rows.resize(m, p);
  for (Eigen::Index g = 0; g < m; ++g) {
    for (Eigen::Index j = 0; j < p; ++j) patterns.rows(g, j) = std::bit_cast<double>(found[g * p + j]);
  }
  return patterns;
}

RowPatterns select_pattern_rows(const RowPatterns& patterns, const IndexList& indices) {
  RowPatterns selected;
  selected.rows = patterns.rows;
  selected.codes.resize(indices.size());
  // Each index must be below the original design's row count.
  for (std::size_t k = 0; k < indices.size(); ++k) selected.codes[k] = patterns.codes[indices[k]];
  return selected;
}

}  // namespace hurdlekit::detail
