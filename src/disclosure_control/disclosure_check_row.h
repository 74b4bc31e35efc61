#pragma once
// One line of the disclosure report: a CSV table of the output folder and what
// became of it (blocked, copied unchanged, or copied with masked cells).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "tables/column.h"

namespace corvane {

struct DisclosureCheckRow {
  std::string file;  // the scanned table's file name
  // "blocked_individual_level", "blocked_unsafe_file" (not the file that was
  // listed: a link or another file put in its place), "exported" or "exported_masked"
  std::string status;
  // identifier headers as written, joined by ","; for an unsafe file, what was found
  std::optional<std::string> blocked_reason;
  std::uint64_t masked_cells = 0;          // 0 for a blocked table
  std::optional<std::string> output_file;  // the safe copy's file name; none when blocked

  static constexpr auto columns = std::make_tuple(
      column("file", &DisclosureCheckRow::file), column("status", &DisclosureCheckRow::status),
      column("blocked_reason", &DisclosureCheckRow::blocked_reason),
      column("masked_cells", &DisclosureCheckRow::masked_cells),
      column("output_file", &DisclosureCheckRow::output_file));

  bool operator==(const DisclosureCheckRow&) const = default;
};

}  // namespace corvane
