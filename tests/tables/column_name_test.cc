#include "tables/column_name.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "analytics/descriptive/annual_cost_row.h"
#include "tables/column.h"

namespace corvane {
namespace {

// Two fields of the same type, named differently from their columns.
struct RenamedRow {
  double first = 0;
  double second = 0;
  std::optional<std::uint64_t> count;

  static constexpr auto columns =
      std::make_tuple(column("alpha", &RenamedRow::first), column("beta", &RenamedRow::second),
                      column("n", &RenamedRow::count));
};

TEST(ColumnName, IsTheDeclaredNameOfTheField) {
  static_assert(column_name<&RenamedRow::first>() == "alpha");
  static_assert(column_name<&RenamedRow::second>() == "beta");
  static_assert(column_name<&RenamedRow::count>() == "n");
  static_assert(column_name<&AnnualCostRow::persons>() == "persons");
  static_assert(column_name<&AnnualCostRow::mean_cost_per_person_ci_high>() ==
                "mean_cost_per_person_ci_high");
  SUCCEED();  // the checks above run at compile time
}

}  // namespace
}  // namespace corvane
