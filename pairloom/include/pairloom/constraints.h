#pragma once
// The eight constraint kinds. Every run applies the five built-in kinds itself,
// in the order of builtin_constraints(); the three parameterised kinds are
// given by the caller and applied after them, in the caller's order.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "pairloom/constraint.h"

namespace pairloom {

// 1. A control already drawn is excluded unless replacement is allowed.
class UsedControlReplacementDisabled final : public MatchConstraint {
 public:
  std::string_view name() const override { return "used_control_replacement_disabled"; }
  bool allows(const MatchingSubject&, const MatchingSubject&, const MatchContext&) const override;
};

// 2. A subject is never its own control.
class SelfMatch final : public MatchConstraint {
 public:
  std::string_view name() const override { return "self_match"; }
  bool allows(const MatchingSubject&, const MatchingSubject&, const MatchContext&) const override;
};

// 3. Case and control have equal values of every stratum key.
class StrataMismatch final : public MatchConstraint {
 public:
  std::string_view name() const override { return "strata_mismatch"; }
  bool allows(const MatchingSubject&, const MatchingSubject&, const MatchContext&) const override;
};

// 4. A unique-key value already used by a drawn control is excluded.
class UniqueKeyReused final : public MatchConstraint {
 public:
  std::string_view name() const override { return "unique_key_reused"; }
  bool allows(const MatchingSubject&, const MatchingSubject&, const MatchContext&) const override;
};

// 5. Birth days at most the criteria's window apart.
class DateCaliper final : public MatchConstraint {
 public:
  std::string_view name() const override { return "date_caliper"; }
  bool allows(const MatchingSubject&, const MatchingSubject&, const MatchContext&) const override;
};

// The five built-in kinds, in the order every run applies them.
std::span<const std::reference_wrapper<const MatchConstraint>, 5> builtin_constraints();

// Equal genders, or both absent; exactly one absent gender rejects.
class GenderMismatch final : public MatchConstraint {
 public:
  explicit GenderMismatch(bool enabled) : enabled_(enabled) {}
  std::string_view name() const override { return "gender_mismatch"; }
  bool allows(const MatchingSubject&, const MatchingSubject&, const MatchContext&) const override;
  bool enabled() const { return enabled_; }

 private:
  bool enabled_;
};

enum class ParentDateMode : std::uint8_t { Off = 0, BothParents = 1, FirstParentOnly = 2 };

// Parents' birth dates at most `max_days` apart. Any mode value but 0 and 2
// checks both parents.
class ParentDateMismatch final : public MatchConstraint {
 public:
  ParentDateMismatch(std::int32_t max_days, ParentDateMode mode, bool require_dates)
      : max_days_(max_days), mode_(mode), require_dates_(require_dates) {}
  std::string_view name() const override { return "parent_date_mismatch"; }
  bool allows(const MatchingSubject&, const MatchingSubject&, const MatchContext&) const override;
  ParentDateMode mode() const { return mode_; }
  bool require_dates() const { return require_dates_; }

 private:
  std::int32_t max_days_;
  ParentDateMode mode_;
  bool require_dates_;
};

// Two subjects with the same family id are never matched.
class SameFamily final : public MatchConstraint {
 public:
  std::string_view name() const override { return "same_family"; }
  bool allows(const MatchingSubject&, const MatchingSubject&, const MatchContext&) const override;
};

}  // namespace pairloom
