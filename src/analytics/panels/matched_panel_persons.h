#pragma once
// The panel persons of the matched cohort: per pair, its case and its control,
// both followed from the case's first exposure date.

#include <span>
#include <string_view>
#include <vector>

#include "analytics/panels/person_year_panel.h"
#include "data_sources/person_record.h"

namespace corvane {

// The ids of one matched pair, viewing the pair row's texts.
struct PairIds {
  std::string_view pair_id;
  std::string_view case_id;
  std::string_view control_id;
};

// Per kept pair, in pair order, the case's panel person followed by the
// control's. A pair whose case or control is not among `persons` (the later
// record wins when ids repeat), or whose case has no first exposure date,
// yields nothing. The panel persons point at the records, which must outlive
// them and every row expanded from them.
std::vector<PanelPerson> expand_matched_pairs(std::span<const PersonRecord> persons,
                                              std::span<const PairIds> pairs);

}  // namespace corvane
