#pragma once
// The one polymorphic interface of the library: a rule that may exclude a
// candidate control for a case.

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "pairloom/criteria.h"
#include "pairloom/subject.h"

namespace pairloom {

using UsedControls = std::unordered_set<std::uint64_t>;       // subject positions
using UsedUniqueKeys = std::unordered_set<std::string_view>;  // texts borrowed from the subjects

// What a constraint sees of the run besides the two subjects; everything is borrowed.
struct MatchContext {
  const MatchCriteria& criteria;
  const UsedControls& used_controls;
  const UsedUniqueKeys& used_unique_keys;
  std::uint64_t control_index;  // position of the candidate control
  std::optional<StratumValues> case_strata;
  std::optional<StratumValues> control_strata;
};

class MatchConstraint {
 public:
  virtual ~MatchConstraint() = default;
  // The kind's fixed label.
  virtual std::string_view name() const = 0;
  // True when `candidate` may be matched to `case_subject`.
  virtual bool allows(const MatchingSubject& case_subject, const MatchingSubject& candidate,
                      const MatchContext& context) const = 0;
};

}  // namespace pairloom
