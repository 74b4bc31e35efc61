/*
 * Turns the chosen penalty variant into the L2 weight, the L1 weight and the intercept flag that
 * the solvers read, clamping lambda to non-negative, alpha to [0, 1] and the prior scale to at
 * least 1e-8.
 */
#include <variant>

#include "hurdlekit/records.h"

namespace hurdlekit {
namespace {

// max(value, bound) that yields the bound for NaN.
double at_least(double value, double bound) { return value > bound ? value : bound; }

// clamp(value, 0, 1) that keeps NaN.
double unit_clamp(double value) {
  if (value < 0.0) return 0.0;
  if (value > 1.0) return 1.0;
  return value;
}

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace

double Penalty::l2_weight() const {
  // Elastic net splits lambda by alpha: alpha 0.25 and lambda 2 give an L2 weight of 1.5 here and
  // an L1 weight of 0.5 in l1_weight. A prior scale s acts as a ridge of 1/s², so s = 0.5 gives 4.
  return std::visit(Overloaded{
                        [](const None&) { return 0.0; },
                        [](const Ridge& p) { return at_least(p.lambda, 0.0); },
                        [](const ElasticNet& p) { return (1.0 - unit_clamp(p.alpha)) * at_least(p.lambda, 0.0); },
                        [](const PriorScale& p) {
                          const double s = at_least(p.scale, 1e-8);
                          return 1.0 / (s * s);
                        },
                    },
                    choice);
}

double Penalty::l1_weight() const {
  if (const auto* p = std::get_if<ElasticNet>(&choice)) return unit_clamp(p->alpha) * at_least(p->lambda, 0.0);
  return 0.0;
}

bool Penalty::intercept_unpenalized() const {
  return std::visit(Overloaded{
                        [](const None&) { return false; },
                        [](const auto& p) { return p.intercept_unpenalized; },
                    },
                    choice);
}

}  // namespace hurdlekit
