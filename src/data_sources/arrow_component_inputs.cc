// The four Arrow component inputs of stage 5.
#include "data_sources/arrow_component_inputs.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <vector>

#include "data_sources/arrow_input.h"
#include "data_sources/input_files.h"
#include "data_sources/input_warnings.h"

namespace corvane {
namespace {

// The rows of one batch that pass the key test (a Utf8 person_id and an Int32
// year, both non-null), added into their entries on all threads: each person's
// rows in row order (see ComponentMatrix::add_rows).
class KeyedRows {
 public:
  // `kept_by` names the listed column whose cell `keep` tests, if any: the rows
  // skipped are counted against the column to blame, for the input's WARN lines.
  explicit KeyedRows(const InputFile& input, std::string_view kept_by = {})
      : id_column_(input_column_index(input, "person_id")),
        year_column_(input_column_index(input, "year")),
        kept_column_(kept_by.empty() ? 0 : input_column_index(input, kept_by)) {}

  // Calls add(entry, row) for every row of the batch that passes the key test
  // and for which keep(row) holds; the rows of one person in row order.
  template <typename Keep, typename Add>
  void for_each(const ArrowBatch& batch, std::optional<std::size_t> person_id,
                std::optional<std::size_t> year, ComponentMatrix& matrix, Keep keep, Add add) {
    // A column of another storage is the same in every batch: the input adds nothing.
    const platform::ArrowColumn* id_cells = column_at(batch, person_id);
    const platform::ArrowColumn* year_cells = column_at(batch, year);
    const auto ids = id_cells ? id_cells->utf8() : std::nullopt;
    const auto years = year_cells ? year_cells->int32() : std::nullopt;
    const std::size_t row_count = batch.row_count();
    tally_.rows += row_count;
    if (!ids || !years) return;
    // The key test on all threads, each over a stretch of rows whose kept rows
    // it writes from the stretch's start; the stretches then close up in order.
    rows_.resize(row_count);
    ids_.resize(row_count);
    years_.resize(row_count);
    std::array<std::size_t, kStretches> kept_counts{};
    std::array<std::array<std::uint64_t, 3>, kStretches> skipped{};
    const auto stretch_start = [&](std::size_t stretch) {
      return row_count * stretch / kStretches;
    };
#pragma omp parallel for schedule(static) default(none) shared( \
    ids, years, keep, kept_counts, skipped, stretch_start) if (row_count >= kParallelRowsFrom)
    for (std::size_t stretch = 0; stretch < kStretches; ++stretch) {
      std::size_t out = stretch_start(stretch);
      for (std::size_t row = out; row < stretch_start(stretch + 1); ++row) {
        const auto id = ids->cell(row);
        const auto row_year = years->cell(row);
        if (!id || !row_year || !keep(row)) {
          ++skipped[stretch][!id ? 0 : !row_year ? 1 : 2];
          continue;
        }
        rows_[out] = row;
        ids_[out] = *id;
        years_[out] = *row_year;
        ++out;
      }
      kept_counts[stretch] = out - stretch_start(stretch);
    }
    std::size_t count = 0;
    for (std::size_t stretch = 0; stretch < kStretches; ++stretch) {
      const std::size_t from = stretch_start(stretch);
      if (from != count) {
        std::copy_n(rows_.begin() + from, kept_counts[stretch], rows_.begin() + count);
        std::copy_n(ids_.begin() + from, kept_counts[stretch], ids_.begin() + count);
        std::copy_n(years_.begin() + from, kept_counts[stretch], years_.begin() + count);
      }
      count += kept_counts[stretch];
      const std::array<std::size_t, 3> blamed{id_column_, year_column_, kept_column_};
      for (std::size_t k = 0; k < blamed.size(); ++k) {
        if (skipped[stretch][k] > 0) tally_.skip(blamed[k], skipped[stretch][k]);
      }
    }
    rows_.resize(count);
    ids_.resize(count);
    years_.resize(count);
    matrix.add_rows(ids_, years_,
                    [&](PersonYearSums& entry, std::size_t kept) { add(entry, rows_[kept]); });
  }

  // The rows seen so far and those skipped.
  const InputRowTally& tally() const { return tally_; }

 private:
  // Stretches of a batch's rows for the key test, and the fewest rows worth
  // waking the threads for.
  static constexpr std::size_t kStretches = 64;
  static constexpr std::size_t kParallelRowsFrom = 4096;

  std::size_t id_column_;
  std::size_t year_column_;
  std::size_t kept_column_;
  InputRowTally tally_;
  std::vector<std::size_t> rows_;
  std::vector<std::string_view> ids_;
  std::vector<std::int32_t> years_;
};

constexpr auto kEveryRow = [](std::size_t) { return true; };

// A non-null cell of an unsigned 32-bit column, as a double; 0 otherwise.
class CountColumn {
 public:
  CountColumn(const ArrowBatch& batch, std::optional<std::size_t> column) {
    if (const platform::ArrowColumn* cells = column_at(batch, column)) counts_ = cells->uint32();
  }
  double operator()(std::size_t row) const {
    if (!counts_) return 0;
    return static_cast<double>(counts_->cell(row).value_or(0));
  }

 private:
  std::optional<platform::UInt32Column> counts_;
};

// Reads every batch of `file` with `read_batch`, then writes the input's WARN lines.
template <typename ReadBatch>
Status read_and_report(const ArrowFile& file, std::string_view name, const KeyedRows& keyed,
                       ReadBatch&& read_batch) {
  CORVANE_TRY(file.for_each_batch(read_batch));
  warn_arrow_columns(name, input_file(name), file.schema(), keyed.tally());
  return {};
}

}  // namespace

Status accumulate_lpr_cost_placeholder(const std::filesystem::path& path, ComponentMatrix& matrix) {
  CORVANE_ASSIGN_OR_RETURN(const ArrowFile file, open_arrow_file(path));
  const auto person_id = find_column(file.schema(), "person_id");
  const auto year = find_column(file.schema(), "year");
  if (!person_id || !year) {
    return fail(PipelineError::arrow(
        fmt::format("{} missing person_id/year", input_files::kLprCostPlaceholder)));
  }
  const auto contact_count = find_column(file.schema(), "contact_count");
  const auto cost = find_column(file.schema(), "cost");
  KeyedRows keyed(input_file(input_files::kLprCostPlaceholder));
  return read_and_report(
      file, input_files::kLprCostPlaceholder, keyed, [&](const ArrowBatch& batch) {
        const platform::ArrowColumn* contact_cells = column_at(batch, contact_count);
        const auto contacts = contact_cells ? contact_cells->int64() : std::nullopt;
        const NumericColumn costs(batch, cost);
        keyed.for_each(
            batch, person_id, year, matrix, kEveryRow, [&](PersonYearSums& entry, std::size_t row) {
              entry.lpr_episodes += 1;
              if (contacts) {
                entry.lpr_contacts += static_cast<double>(contacts->cell(row).value_or(0));
              }
              if (const auto row_cost = costs(row)) {
                entry.lpr_observed_cost += *row_cost;
                entry.lpr_cost_observed = true;
              }
            });
      });
}

Status accumulate_lmdb_usage(const std::filesystem::path& path, ComponentMatrix& matrix) {
  CORVANE_ASSIGN_OR_RETURN(const ArrowFile file, open_arrow_file(path));
  const auto person_id = find_column(file.schema(), "person_id");
  const auto year = find_column(file.schema(), "year");
  const auto dispenses = find_column(file.schema(), "dispenses");
  if (!person_id || !year || !dispenses) {
    return fail(PipelineError::arrow(
        fmt::format("{} missing person_id/year/dispenses", input_files::kLmdbUsage)));
  }
  const auto packages = find_column(file.schema(), "packages");
  const auto volume = find_column(file.schema(), "volume");
  KeyedRows keyed(input_file(input_files::kLmdbUsage));
  return read_and_report(file, input_files::kLmdbUsage, keyed, [&](const ArrowBatch& batch) {
    const CountColumn dispense_counts(batch, dispenses);
    const NumericColumn package_cells(batch, packages);
    const NumericColumn volume_cells(batch, volume);
    keyed.for_each(batch, person_id, year, matrix, kEveryRow,
                   [&](PersonYearSums& entry, std::size_t row) {
                     entry.lmdb_dispenses += dispense_counts(row);
                     entry.lmdb_packages += package_cells(row).value_or(0.0);
                     entry.lmdb_volume += volume_cells(row).value_or(0.0);
                   });
  });
}

Status accumulate_lmdb_cost_placeholder(const std::filesystem::path& path,
                                        ComponentMatrix& matrix) {
  CORVANE_ASSIGN_OR_RETURN(const ArrowFile file, open_arrow_file(path));
  const auto person_id = find_column(file.schema(), "person_id");
  const auto year = find_column(file.schema(), "year");
  const auto cost = find_column(file.schema(), "cost");
  if (!person_id || !year || !cost) {
    return fail(PipelineError::arrow(
        fmt::format("{} missing person_id/year/cost", input_files::kLmdbCostPlaceholder)));
  }
  KeyedRows keyed(input_file(input_files::kLmdbCostPlaceholder), "cost");
  return read_and_report(
      file, input_files::kLmdbCostPlaceholder, keyed, [&](const ArrowBatch& batch) {
        const NumericColumn costs(batch, cost);
        // A row without a cost creates no entry.
        keyed.for_each(
            batch, person_id, year, matrix, [&](std::size_t row) { return costs(row).has_value(); },
            [&](PersonYearSums& entry, std::size_t row) {
              entry.lmdb_observed_cost += *costs(row);
              entry.lmdb_cost_observed = true;
            });
      });
}

Status accumulate_hospital_drugs_usage(const std::optional<std::filesystem::path>& path,
                                       ComponentMatrix& matrix) {
  if (!path) return {};
  CORVANE_ASSIGN_OR_RETURN(const ArrowFile file, open_arrow_file(*path));
  const auto person_id = find_column(file.schema(), "person_id");
  const auto year = find_column(file.schema(), "year");
  const auto dispenses = find_column(file.schema(), "dispenses");
  const auto adm_price = find_column(file.schema(), "adm_price");
  if (!person_id || !year || !dispenses || !adm_price) {
    return fail(PipelineError::arrow(
        fmt::format("{} missing required columns", input_files::kHospitalDrugsUsage)));
  }
  KeyedRows keyed(input_file(input_files::kHospitalDrugsUsage));
  return read_and_report(file, input_files::kHospitalDrugsUsage, keyed,
                         [&](const ArrowBatch& batch) {
                           const CountColumn dispense_counts(batch, dispenses);
                           const NumericColumn prices(batch, adm_price);
                           keyed.for_each(batch, person_id, year, matrix, kEveryRow,
                                          [&](PersonYearSums& entry, std::size_t row) {
                                            entry.hospital_drug_dispenses += dispense_counts(row);
                                            entry.hospital_drug_cost += prices(row).value_or(0.0);
                                          });
                         });
}

}  // namespace corvane
