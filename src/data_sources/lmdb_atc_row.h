#pragma once
// One usable row of "lmdb_atc_level1.arrow": a person's dispensed prescriptions
// of one first-level ATC code in one calendar year.

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

struct LmdbAtcRow {
  std::string person_id;  // as read, blanks kept
  std::string atc_code;   // as read, blanks kept
  double dispenses = 0;   // an unsigned 32-bit count, so whole and not negative; 0 when absent
  double packages = 0;    // 0 when absent
  double volume = 0;      // 0 when absent
  std::int32_t year = 0;
};

// A usable row as a reader passes it on: the texts last only until the reader's
// next row, so a row is summarised as it is read instead of being held.
struct LmdbAtcRowView {
  std::string_view person_id;
  std::string_view atc_code;
  double dispenses = 0;
  double packages = 0;
  double volume = 0;
  std::int32_t year = 0;
};

inline LmdbAtcRowView view_of(const LmdbAtcRow& row) {
  return {row.person_id, row.atc_code, row.dispenses, row.packages, row.volume, row.year};
}

}  // namespace corvane
