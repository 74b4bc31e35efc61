// The seeded datasets of tools/r-reference/datasets.R, rebuilt bit for bit, and
// the reference values R computed on them (tests/data/r_reference.txt).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "hurdlekit/matrix.h"

namespace hurdlekit::testing {

struct DatasetRecipe {
  std::string name;
  std::size_t n;
  double seed;
  double exposure_share;
  bool heavy_tail;
  bool near_separation;
  std::string extra;  // "none", "constant" or "collinear"
  std::size_t rows_per_cluster;
};

struct Dataset {
  Matrix design;  // intercept, exposure, x2, male[, extra]
  Matrix outcome;
  ClusterLabels clusters;
};

// The datasets in the order of datasets.R.
const std::vector<DatasetRecipe>& reference_recipes();
const DatasetRecipe& reference_recipe(const std::string& name);

Dataset generate_dataset(const DatasetRecipe& recipe);

// Every "key rows cols values..." line of the reference file.
using ReferenceValues = std::map<std::string, Matrix>;
const ReferenceValues& reference_values();

}  // namespace hurdlekit::testing
