/*
 * Validates the criteria and looks up the per-subject values used for strata and unique keys, each
 * found by a linear search of the attributes through find_attribute. The values returned borrow
 * the participant's texts, so they stay valid only while the caller's attribute storage does.
 */
#include "pairloom/criteria.h"

namespace pairloom {

std::string_view criteria_error_name(CriteriaError error) {
  switch (error) {
    case CriteriaError::NegativeBirthDateWindow:
      return "NegativeBirthDateWindow";
    case CriteriaError::ZeroMatchRatio:
      return "ZeroMatchRatio";
  }
  return "";
}

std::expected<void, CriteriaError> MatchCriteria::validate() const {
  // Checked in this order, so criteria with both faults report only NegativeBirthDateWindow.
  if (birth_date_window_days < 0) return std::unexpected(CriteriaError::NegativeBirthDateWindow);
  if (match_ratio == 0) return std::unexpected(CriteriaError::ZeroMatchRatio);
  return {};
}

void collect_stratum_values_into(std::span<const Attribute> attributes,
                                 std::span<const std::string> strata_keys,
                                 std::span<StratumValue> out) {
  // Stops at the shorter of the key list and the output; entries of `out` beyond the keys are left
  // untouched.
  for (std::size_t i = 0; i < strata_keys.size() && i < out.size(); ++i) {
    out[i] = find_attribute(attributes, strata_keys[i]);
  }
}

std::vector<StratumValue> collect_stratum_values(std::span<const Attribute> attributes,
                                                 std::span<const std::string> strata_keys) {
  // Sized to the key count, so every key gets its own entry.
  std::vector<StratumValue> values(strata_keys.size());
  collect_stratum_values_into(attributes, strata_keys, values);
  return values;
}

std::optional<std::string_view> matching_unique_key(const MatchingSubject& subject,
                                                    const MatchCriteria& criteria) {
  // Without a configured key name, or when the subject lacks that attribute, the family id is
  // returned, so the result can be none.
  if (criteria.unique_key) {
    if (auto value = find_attribute(subject.participant.attributes, *criteria.unique_key)) {
      return value;
    }
  }
  return subject.participant.family_id;
}

}  // namespace pairloom
