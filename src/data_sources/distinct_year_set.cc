/*
 * The slow path of DistinctYearSet::add binary-searches the sorted list, inserts a new year in
 * place and sets its bit when the year falls inside the window.
 */
#include "data_sources/distinct_year_set.h"

#include <algorithm>

namespace corvane {

void DistinctYearSet::add_unseen(std::int32_t year) {
  if (overflowed_) return;
  // The window starts 32 below the first year added: a first year of 2010 covers 1978 to 2041.
  if (years_.empty()) window_first_ = static_cast<std::int64_t>(year) - 32;
  const auto at = std::lower_bound(years_.begin(), years_.end(), year);
  if (at != years_.end() && *at == year) return;  // seen, outside the window
  if (years_.size() == kMaxTracked) {
    overflowed_ = true;
    years_ = {};
    return;
  }
  years_.insert(at, year);
  const std::int64_t offset = static_cast<std::int64_t>(year) - window_first_;
  if (offset >= 0 && offset < 64) window_ |= std::uint64_t{1} << offset;
}

}  // namespace corvane
