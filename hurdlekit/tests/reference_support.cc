/*
 * Rebuilds the seeded test datasets row by row from a table of recipes, and loads the reference
 * matrices from a text file; each is built once and kept in a function-local static. Callers look
 * a recipe up by name, pass it to generate_dataset, and compare fits on the result with entries of
 * reference_values. The generator draws its random numbers in a fixed order so that every row
 * comes out the same on each run.
 */
#include "reference_support.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace hurdlekit::testing {

// Built once, on the first call. The fields follow DatasetRecipe: name, n, seed, exposure share,
// heavy tail, near separation, extra column, rows per cluster. For "large", 100000 rows in
// clusters of 8 give 12500 clusters.
const std::vector<DatasetRecipe>& reference_recipes() {
  static const std::vector<DatasetRecipe> recipes = {
      {"tiny", 20, 20, 0.5, false, false, "none", 4},
      {"heavy_tail", 2000, 7, 0.3, true, false, "none", 5},
      {"rare_exposure", 20000, 99, 0.01, false, false, "none", 10},
      {"near_separation", 2000, 4242, 0.4, false, true, "none", 5},
      {"constant_column", 500, 31337, 0.5, false, false, "constant", 5},
      {"collinear", 500, 271828, 0.5, true, false, "collinear", 5},
      {"large", 100000, 123456789, 0.2, true, false, "none", 8},
  };
  return recipes;
}

// A linear search that returns the first recipe with that name; an unknown name throws
// std::invalid_argument.
const DatasetRecipe& reference_recipe(const std::string& name) {
  for (const auto& recipe : reference_recipes()) {
    if (recipe.name == name) return recipe;
  }
  throw std::invalid_argument("no dataset " + name);
}

Dataset generate_dataset(const DatasetRecipe& recipe) {
  // MINSTD: s <- 16807 s mod (2^31 - 1), u = s / (2^31 - 1).
  auto state = static_cast<std::uint64_t>(recipe.seed);
  auto next = [&state] {
    state = state * 16807u % 2147483647u;
    return static_cast<double>(state) / 2147483647.0;
  };
  const auto n = static_cast<Eigen::Index>(recipe.n);
  const Eigen::Index p = recipe.extra == "none" ? 4 : 5;
  Dataset data{Matrix(n, p), Matrix(n, 1), ClusterLabels(recipe.n)};
  for (Eigen::Index r = 0; r < n; ++r) {
    // All five uniforms are drawn for every row, even when a recipe ignores one, so the stream
    // stays aligned. The declarators are evaluated left to right.
    const double u_e = next(), u_y = next(), u_s = next(), u_p = next(), u_c = next();
    const double exposure = u_e < recipe.exposure_share ? 1.0 : 0.0;
    // Near separation keeps two decimals, otherwise x2 is a whole number from 0 to 9: u_y = 0.4567
    // gives 4.56 or 4.
    const double x2 = recipe.near_separation ? std::floor(1000.0 * u_y) / 100.0 : std::floor(10.0 * u_y);
    const double male = u_s < 0.5 ? 1.0 : 0.0;
    double p_positive = 0.35 + 0.25 * exposure + 0.03 * x2 - 0.08 * male;
    // Clamped to [0, 1]: x2 = 3 gives 0 and x2 = 6 gives 1, so whether the outcome is positive
    // nearly follows x2 alone.
    if (recipe.near_separation) p_positive = std::min(1.0, std::max(0.0, 0.5 + 0.5 * (x2 - 5.0) + 0.1 * exposure));
    // For example, exposure 1, x2 = 2 and male 0 give 200 * 1.6 * 1.1 * 1 = 352.
    const double mean = 200.0 * (1.0 + 0.6 * exposure) * (1.0 + 0.05 * x2) * (1.0 + 0.3 * male);
    // With heavy tail, 0.5 / sqrt(u) is above 0.5 and grows without bound as u nears zero (u =
    // 0.25 gives 1.0); otherwise the draw is uniform on [0.25, 1.75).
    const double draw = recipe.heavy_tail ? 0.5 / std::sqrt(u_c) : 0.25 + 1.5 * u_c;
    data.design(r, 0) = 1.0;
    data.design(r, 1) = exposure;
    data.design(r, 2) = x2;
    data.design(r, 3) = male;
    if (recipe.extra == "constant") data.design(r, 4) = 2.0;
    if (recipe.extra == "collinear") data.design(r, 4) = 2.0 * x2;
    data.outcome(r, 0) = u_p < p_positive ? mean * draw : 0.0;
    // Integer division groups consecutive rows: with 4 rows per cluster, rows 0 to 3 get label 0
    // and rows 4 to 7 get label 1.
    data.clusters[static_cast<std::size_t>(r)] = static_cast<std::uint64_t>(r) / recipe.rows_per_cluster;
  }
  return data;
}

const ReferenceValues& reference_values() {
  // If the lambda throws, the static stays uninitialised and the next call tries again.
  static const ReferenceValues values = [] {
    ReferenceValues out;
    std::ifstream file(CORVANE_SOURCE_DIR "/hurdlekit/tests/data/r_reference.txt");
    if (!file) throw std::runtime_error("cannot open hurdlekit/tests/data/r_reference.txt");
    std::string line;
    while (std::getline(file, line)) {
      std::istringstream fields(line);
      std::string key;
      Eigen::Index rows = 0, cols = 0;
      // Each line holds a key, a row count, a column count and then rows * cols numbers, filled in
      // the matrix's storage order. A short line makes std::stod throw on empty text, and emplace
      // keeps the first of any duplicate keys.
      fields >> key >> rows >> cols;
      Matrix value(rows, cols);
      for (Eigen::Index k = 0; k < rows * cols; ++k) {
        std::string text;
        fields >> text;
        value.data()[k] = std::stod(text);
      }
      out.emplace(key, std::move(value));
    }
    return out;
  }();
  return values;
}

}  // namespace hurdlekit::testing
