#pragma once
// The cost per person-year of the exposure group and of the others: each row
// weighs its cost by its year fraction, so a half-observed year counts half.

namespace corvane {

class GroupCostMeans {
 public:
  // Sums start at 0 and grow in the order rows are added.
  void add(bool is_scd, double cost, double year_fraction) {
    Sums& sums = is_scd ? scd_ : non_scd_;
    sums.cost += cost * year_fraction;
    sums.fraction += year_fraction;
  }

  // Σ cost × year_fraction / Σ year_fraction; 0 when the fraction sum is not
  // above 0 (no rows, or a NaN sum).
  double scd_mean() const { return scd_.mean(); }
  double non_scd_mean() const { return non_scd_.mean(); }
  // The exposure group's mean minus the others'.
  double gap() const { return scd_mean() - non_scd_mean(); }

 private:
  struct Sums {
    double cost = 0;
    double fraction = 0;
    double mean() const { return fraction > 0 ? cost / fraction : 0.0; }
  };
  Sums scd_;
  Sums non_scd_;
};

}  // namespace corvane
