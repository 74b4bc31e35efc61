#pragma once
// Panels for the model tests: rows whose exposure, follow-up year, sex and cost
// come from simple functions of the row number.

#include <cstddef>
#include <functional>
#include <string>

#include "analytics/descriptive/panel_fixture.h"

namespace corvane::fixtures {

struct ModelPanelRecipe {
  std::size_t rows = 40;
  // Every `exposed_every`-th row (from row 0) is exposed; 0 exposes none.
  std::size_t exposed_every = 2;
  std::function<double(std::size_t)> cost = [](std::size_t i) {
    return i % 4 == 1 ? 0.0 : 100.0 + 37.0 * static_cast<double>(i % 7) + (i % 2 == 0 ? 60.0 : 0.0);
  };
  std::function<std::string(std::size_t)> sex = [](std::size_t i) {
    return i % 3 == 0 ? std::string("male") : std::string("female");
  };
  std::function<int(std::size_t)> followup = [](std::size_t i) { return static_cast<int>(i % 5); };
};

// Each row is a panel member of its own.
inline void add_model_rows(PanelFixture& panel, const ModelPanelRecipe& recipe) {
  for (std::size_t i = 0; i < recipe.rows; ++i) {
    panel.add({.cohort = CohortType::Matched,
               .panel_id = "matched:p" + std::to_string(i),
               .is_scd = recipe.exposed_every != 0 && i % recipe.exposed_every == 0,
               .year = 2015 + recipe.followup(i),
               .total_cost = recipe.cost(i),
               .sex = recipe.sex(i),
               .index_year = 2015});
  }
}

}  // namespace corvane::fixtures
