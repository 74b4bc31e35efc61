#pragma once
// The fixed rules of a matching run and the lookups of strata and unique keys.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pairloom/subject.h"

namespace pairloom {

enum class CriteriaError { NegativeBirthDateWindow, ZeroMatchRatio };

// "NegativeBirthDateWindow" or "ZeroMatchRatio".
std::string_view criteria_error_name(CriteriaError error);

struct MatchCriteria {
  std::vector<std::string> strata_keys;   // a control must share the case's values of these
  std::optional<std::string> unique_key;  // a drawn control uses up its value for the run
  std::uint64_t match_ratio = 1;          // controls per case when a run gets no ratio list
  std::int32_t birth_date_window_days = 0;
  bool allow_replacement = false;

  // A negative window fails first, then a zero ratio; nothing else is checked.
  [[nodiscard]] std::expected<void, CriteriaError> validate() const;
};

// One stratum value per key; none where the subject lacks the attribute.
using StratumValue = std::optional<std::string_view>;
using StratumValues = std::span<const StratumValue>;

// The attribute values of `strata_keys`, in key order, referring to the participant's texts.
std::vector<StratumValue> collect_stratum_values(std::span<const Attribute> attributes,
                                                 std::span<const std::string> strata_keys);
// The same, written into `out` (one entry per key) so a run can keep them all in one buffer.
void collect_stratum_values_into(std::span<const Attribute> attributes,
                                 std::span<const std::string> strata_keys,
                                 std::span<StratumValue> out);

// The value of the criteria's unique-key attribute when the subject has it,
// otherwise the subject's family id (which may be absent).
std::optional<std::string_view> matching_unique_key(const MatchingSubject& subject,
                                                    const MatchCriteria& criteria);

}  // namespace pairloom
