#pragma once
// One usable row of "lmdb_atc_level1.arrow": a person's dispensed prescriptions
// of one first-level ATC code in one calendar year.

#include <cstdint>
#include <string>

namespace corvane {

struct LmdbAtcRow {
  std::string person_id;  // as read, blanks kept
  std::string atc_code;   // as read, blanks kept
  double dispenses = 0;   // an unsigned 32-bit count, so whole and not negative; 0 when absent
  double packages = 0;    // 0 when absent
  double volume = 0;      // 0 when absent
  std::int32_t year = 0;
};

}  // namespace corvane
