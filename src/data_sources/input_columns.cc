/*
 * Holds the single list of inputs: for each file, whether it is a text table, whether it is
 * required, a note, and its columns with the storage they need, what a file without the column
 * does and what a bad cell gives. Lookups by name go through input_file and input_column_index,
 * and both call internal_fault when the name is not listed. column_accepts decides whether an
 * Arrow storage can feed a reader type. type_to_write and types_accepted give the words of WARN
 * lines about a column stored in the wrong type.
 */
#include "data_sources/input_columns.h"

#include <algorithm>

#include "common/internal_fault.h"
#include "data_sources/input_files.h"

namespace corvane {
namespace {

using enum ColumnType;
using enum CellFallback;
using enum AbsentColumn;
namespace files = input_files;

// The keys of the component inputs: a row needs both.
constexpr InputColumn kPersonIdKey{"person_id", kUtf8, kRunEnds, kRowSkipped};
// Shared by every Arrow input keyed by person and year; as with the person key, a file without the
// column ends the run and a null or unreadable cell skips the row.
constexpr InputColumn kYearKey{"year", kInt32, kRunEnds, kRowSkipped};

// A missing reference date ends the run; each demographic column may be absent, and then every
// row's value is missing.
constexpr InputColumn kCohortBase[] = {
    kPersonIdKey,
    {"reference_date", kDate, kRunEnds, kRowSkipped},
    {"sex", kInt32, kCellsFall, kMissing},
    {"birth_date", kDate, kCellsFall, kMissing},
    {"municipality", kUtf8, kCellsFall, kMissing},
    {"region", kUtf8, kCellsFall, kMissing},
    {"family_id", kUtf8, kCellsFall, kMissing},
};

// is_scd must be present, but a null or unreadable flag counts as false instead of skipping the
// row.
constexpr InputColumn kScdResults[] = {
    kPersonIdKey,
    {"is_scd", kFlag, kRunEnds, kFalse},
    {"first_scd_date", kDate, kCellsFall, kMissing},
    {"first_scd_chapter", kUtf8, kCellsFall, kMissing},
};

// contact_count is read only from Int64 storage and gives 0 when absent or bad, while a bad cost
// is missing rather than 0.
constexpr InputColumn kLprCostPlaceholder[] = {
    kPersonIdKey,
    kYearKey,
    {"contact_count", kInt64, kCellsFall, kZero},
    {"cost", kNumeric, kCellsFall, kMissing},
};

// dispenses must be present and stored as UInt32; packages and volume may be absent and then read
// as 0.
constexpr InputColumn kLmdbUsage[] = {
    kPersonIdKey,
    kYearKey,
    {"dispenses", kUInt32, kRunEnds, kZero},
    {"packages", kNumeric, kCellsFall, kZero},
    {"volume", kNumeric, kCellsFall, kZero},
};

// Cost is this file's only value, so a row whose cost is null or unreadable is skipped rather than
// counted as 0.
constexpr InputColumn kLmdbCostPlaceholder[] = {
    kPersonIdKey,
    kYearKey,
    {"cost", kNumeric, kRunEnds, kRowSkipped},
};

// Read from a CSV file, so every column uses a text type and the shared Arrow keys cannot be
// reused.
constexpr InputColumn kPrimaryCareUsage[] = {
    {"person_id", kText, kRunEnds, kRowSkipped},
    {"year", kYearText, kRunEnds, kRowSkipped},
    {"contacts", kNumberText, kCellsFall, kZero},
    {"services", kNumberText, kCellsFall, kZero},
};

// Both dispenses and adm_price must be present; their null or unreadable cells give 0.
constexpr InputColumn kHospitalDrugsUsage[] = {
    kPersonIdKey,
    kYearKey,
    {"dispenses", kUInt32, kRunEnds, kZero},
    {"adm_price", kNumeric, kRunEnds, kZero},
};

// Without a person_id column the file is left unused instead of ending the run, and each date
// column may be absent.
constexpr InputColumn kCohortAnalysis[] = {
    {"person_id", kUtf8, kFileUnused, kRowSkipped},
    {"censor_date", kDate, kCellsFall, kMissing},
    {"death_date", kDate, kCellsFall, kMissing},
    {"emigration_date", kDate, kCellsFall, kMissing},
};

// Dates arrive as YYYY-MM-DD text; a missing person_id leaves the file unused, and each other
// column may be absent.
constexpr InputColumn kVndsPersonSummary[] = {
    {"person_id", kText, kFileUnused, kRowSkipped},
    {"last_emigration", kDateText, kCellsFall, kMissing},
    {"last_event_date", kDateText, kCellsFall, kMissing},
    {"last_event_type", kText, kCellsFall, kMissing},
};

// Both columns must be present for the file to be used; a row whose id or date cannot be read is
// skipped.
constexpr InputColumn kDodDeaths[] = {
    {"person_id", kText, kFileUnused, kRowSkipped},
    {"death_date", kDateText, kFileUnused, kRowSkipped},
};

// Like kLmdbUsage with an ATC code between the keys and the counts; a row without a code is
// skipped.
constexpr InputColumn kLmdbAtcLevel1[] = {
    kPersonIdKey,
    kYearKey,
    {"atc_code", kUtf8, kRunEnds, kRowSkipped},
    {"dispenses", kUInt32, kRunEnds, kZero},
    {"packages", kNumeric, kCellsFall, kZero},
    {"volume", kNumeric, kCellsFall, kZero},
};

// Not keyed by person: the product code is the only needed value, and it matches
// hospital_drug_product_row, which drops rows without a code and turns absent numbers into 0.
constexpr InputColumn kHospitalDrugProducts[] = {
    {"product_code", kUtf8, kFileUnused, kRowSkipped},
    {"atc", kUtf8, kCellsFall, kMissing},
    {"name", kUtf8, kCellsFall, kMissing},
    {"dispenses", kUInt32, kCellsFall, kZero},
    {"total_cost", kNumeric, kCellsFall, kZero},
    {"share_of_total", kNumeric, kCellsFall, kZero},
};

// Matches hospital_drug_atc_row: a row without an ATC code is dropped, and an absent number
// becomes 0.
constexpr InputColumn kHospitalDrugAtc[] = {
    {"atc_code", kUtf8, kFileUnused, kRowSkipped},
    {"dispenses", kUInt32, kCellsFall, kZero},
    {"total_cost", kNumeric, kCellsFall, kZero},
    {"share_of_total", kNumeric, kCellsFall, kZero},
};

// The order here is the read order; the second field marks a text table (a stem read as .csv or
// .json) and the third a required input, which here holds only for the cohort base and the SCD
// results.
const InputFile kInputs[] = {
    {files::kCohortBase, false, true, "One row per person; the first row of a `person_id` counts.",
     kCohortBase},
    {files::kScdResults, false, true,
     "Exposure records; a person's earliest `first_scd_date` counts, `is_scd` is true when any "
     "row's is.",
     kScdResults},
    {files::kLprCostPlaceholder, false, false,
     "Hospital episodes: every usable row is one episode; a row with a `cost` makes the "
     "person-year's hospital cost observed rather than priced.",
     kLprCostPlaceholder},
    {files::kLmdbUsage, false, false, "Dispensed prescriptions per person-year.", kLmdbUsage},
    {files::kLmdbCostPlaceholder, false, false, "Observed prescription costs per person-year.",
     kLmdbCostPlaceholder},
    {files::kPrimaryCareUsage, false, false,
     "Header names match in any letter case; ids and numbers are trimmed. A record with more "
     "or fewer fields than the header ends the run.",
     kPrimaryCareUsage},
    {files::kHospitalDrugsUsage, false, false, "Hospital drug administrations per person-year.",
     kHospitalDrugsUsage},
    {files::kCohortAnalysis, false, false,
     "Censoring dates; a later row of a `person_id` replaces an earlier one.", kCohortAnalysis},
    {files::kVndsPersonSummaryStem, true, false,
     "Emigrations: `last_emigration`, else `last_event_date` when `last_event_type` is "
     "\"emigration\"; the file is not used without both date columns. A malformed file ends "
     "the run.",
     kVndsPersonSummary},
    {files::kDodDeathsStem, true, false,
     "Deaths; a person's earliest date counts. A malformed file ends the run.", kDodDeaths},
    {files::kLmdbAtcLevel1, false, false, "Dispensings per person-year by ATC level-1 code.",
     kLmdbAtcLevel1},
    {files::kHospitalDrugProducts, false, false,
     "Copied to `descriptive_hospital_drug_products`; without a usable row no table is "
     "written.",
     kHospitalDrugProducts},
    {files::kHospitalDrugAtc, false, false,
     "Copied to `descriptive_hospital_drug_atc`; without a usable row no table is written.",
     kHospitalDrugAtc},
};

}  // namespace

// The array converts to a span over all thirteen entries, in declaration order.
std::span<const InputFile> input_files_read() { return kInputs; }

// Searches the entries in turn, comparing each name exactly; a text table must be asked for by its
// stem, such as dod_deaths without .csv or .json, and an unlisted name is an internal fault, not a
// user error.
const InputFile& input_file(std::string_view name) {
  const auto found = std::ranges::find(kInputs, name, &InputFile::name);
  if (found == std::end(kInputs)) internal_fault("no input named " + std::string(name));
  return *found;
}

// The index counts from the entry's first column, the same numbering warn_columns uses for
// per-column skip counts; for example, dispenses in lmdb_usage.arrow gives 2.
std::size_t input_column_index(const InputFile& input, std::string_view column) {
  const auto found = std::ranges::find(input.columns, column, &InputColumn::name);
  if (found == input.columns.end()) {
    internal_fault(std::string(input.name) + " has no listed column " + std::string(column));
  }
  return static_cast<std::size_t>(found - input.columns.begin());
}

// Maps each reader type to the Arrow storages it reads; kDate shares Int32 storage because a
// Date32 column is stored as Int32.
bool column_accepts(ColumnType type, platform::ArrowStorage storage) {
  using platform::ArrowStorage;
  switch (type) {
    case kUtf8:
      return storage == ArrowStorage::kUtf8;
    case kInt32:
    case kDate:
      return storage == ArrowStorage::kInt32;
    case kUInt32:
      return storage == ArrowStorage::kUInt32;
    case kInt64:
      return storage == ArrowStorage::kInt64;
    // A numeric reader takes Float64 and the three integer storages, but not Bool.
    case kNumeric:
      return storage == ArrowStorage::kFloat64 || storage == ArrowStorage::kInt32 ||
             storage == ArrowStorage::kInt64 || storage == ArrowStorage::kUInt32;
    // A flag takes Bool or a signed integer, but not UInt32.
    case kFlag:
      return storage == ArrowStorage::kBool || storage == ArrowStorage::kInt32 ||
             storage == ArrowStorage::kInt64;
    // The four text types land here, so no Arrow storage ever satisfies them.
    default:
      return false;  // text tables hold no Arrow columns
  }
}

// Names the storage that a WARN line tells the user to write; for a text type it describes the
// expected cell content instead.
std::string_view type_to_write(ColumnType type) {
  switch (type) {
    case kUtf8:
      return "Utf8";
    case kInt32:
      return "Int32";
    case kDate:
      return "Date32";
    case kUInt32:
      return "UInt32";
    case kInt64:
      return "Int64";
    case kNumeric:
      return "Float64";
    case kFlag:
      return "Bool";
    case kText:
      return "text";
    case kYearText:
      return "a whole number";
    case kNumberText:
      return "a number";
    case kDateText:
      return "a date YYYY-MM-DD";
  }
  // Reached only for a value outside the enumerators, since every case above returns.
  return "";
}

// Lists every storage that column_accepts takes for the type, so the two must change together; a
// type that takes one storage reuses type_to_write.
std::string_view types_accepted(ColumnType type) {
  switch (type) {
    case kDate:
      return "Date32 or Int32";
    case kNumeric:
      return "Float64, Int32, Int64 or UInt32";
    case kFlag:
      return "Bool, Int32 or Int64";
    default:
      return type_to_write(type);
  }
}

}  // namespace corvane
