#pragma once
// A small number for every distinct panel id text of a panel, looked up per row.
//
// Cost cells count the distinct panel ids of their rows. Numbering the texts once
// lets a cell keep four bytes per row instead of a set of strings. A text's
// number is the same for every panel person with that text, and numbers grow in
// order of first appearance, so within one cell they mostly arrive ascending.
// They need not be consecutive. The numbering runs on all OpenMP threads and is
// the same at any thread count.

#include <cstdint>
#include <span>
#include <vector>

#include "analytics/panels/person_year_panel.h"

namespace corvane {

using PanelIdNumber = std::uint32_t;

class PanelIdNumbers {
 public:
  explicit PanelIdNumbers(const std::vector<PersonYearPanelRow>& rows);

  PanelIdNumber of_row(std::size_t row_index) const { return row_numbers_[row_index]; }
  std::size_t distinct_count() const { return distinct_count_; }  // distinct texts

 private:
  std::vector<PanelIdNumber> row_numbers_;
  std::size_t distinct_count_ = 0;
};

// The number of distinct values in `numbers`; reorders them.
std::uint64_t count_distinct(std::span<PanelIdNumber> numbers);

}  // namespace corvane
