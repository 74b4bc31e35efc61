// "primary_care_usage.csv" of stage 5: unlike the Arrow inputs, its header is
// matched without regard to ASCII case and its ids and years are trimmed text.
#include "data_sources/primary_care_usage.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data_sources/input_warnings.h"
#include "data_sources/table_reader.h"
#include "platform/csv/csv_reader.h"
#include "platform/text/white_space.h"

namespace corvane {
namespace {

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::optional<std::size_t> find_header(std::span<const std::string_view> header,
                                       std::string_view wanted) {
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (equals_ignoring_ascii_case(header[i], wanted)) return i;
  }
  return std::nullopt;
}

// An optional sign and one or more ASCII digits, within 32 bits.
std::optional<std::int32_t> parse_year(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

// A decimal number with optional sign, fraction and exponent, or inf,
// infinity and nan in any case; none for anything else (which counts as 0).
std::optional<double> parse_amount(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  for (const char c : text) {
    // from_chars would also take "nan(...)" and hexadecimal forms.
    if (c == '(' || c == 'x' || c == 'X') return std::nullopt;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end != text.data() + text.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    // A well-formed number beyond the range of a double still rounds: to
    // infinity or to zero. from_chars leaves the value unset, strtod rounds it
    // (the program never sets a locale, so the decimal point is ".").
    value = std::strtod(std::string(text).c_str(), nullptr);
  } else if (error != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

// An amount cell: 0 when blank or unreadable; an unreadable text is tallied.
double amount_cell(std::string_view field, ValueTally& tally) {
  ++tally.values;
  const std::string_view text = platform::trim_white_space(field);
  if (text.empty()) return 0;
  const auto value = parse_amount(text);
  if (!value) ++tally.unusable;
  return value.value_or(0.0);
}

// Usable records, gathered in blocks whose entries are found together: the
// memory of a block's persons is fetched at once rather than record by record.
// The reader's fields last only until its next record, so the block copies the ids.
class RecordBlock {
 public:
  static constexpr std::size_t kRecords = 512;

  bool full() const { return years_.size() == kRecords; }

  void add(std::string_view id, std::int32_t year, double contacts, double services) {
    id_text_.append(id);
    id_ends_.push_back(id_text_.size());
    years_.push_back(year);
    contacts_.push_back(contacts);
    services_.push_back(services);
  }

  // Adds the block's records to their entries, in record order, and empties it.
  void add_to(ComponentMatrix& matrix) {
    ids_.clear();
    std::size_t begin = 0;
    for (const std::size_t end : id_ends_) {
      ids_.push_back(std::string_view(id_text_).substr(begin, end - begin));
      begin = end;
    }
    entries_.resize(ids_.size());
    matrix.find_or_create_batch(ids_, years_, entries_);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      entries_[i]->primary_care_contacts += contacts_[i];
      entries_[i]->primary_care_services += services_[i];
    }
    id_text_.clear();
    id_ends_.clear();
    years_.clear();
    contacts_.clear();
    services_.clear();
  }

 private:
  std::string id_text_;  // the ids back to back
  std::vector<std::size_t> id_ends_;
  std::vector<std::int32_t> years_;
  std::vector<double> contacts_;
  std::vector<double> services_;
  std::vector<std::string_view> ids_;
  std::vector<PersonYearSums*> entries_;
};

}  // namespace

// The blocks of records in file order; all but the last are full.
struct PrimaryCareRecords::Blocks {
  std::vector<RecordBlock> blocks;
};

PrimaryCareRecords::PrimaryCareRecords() : blocks_(std::make_unique<Blocks>()) {}
PrimaryCareRecords::~PrimaryCareRecords() = default;
PrimaryCareRecords::PrimaryCareRecords(PrimaryCareRecords&&) noexcept = default;
PrimaryCareRecords& PrimaryCareRecords::operator=(PrimaryCareRecords&&) noexcept = default;

void PrimaryCareRecords::add_to(ComponentMatrix& matrix) {
  for (RecordBlock& block : blocks_->blocks) {
    block.add_to(matrix);
    block = RecordBlock{};  // its memory goes back at once
  }
  blocks_->blocks.clear();
}

Result<PrimaryCareRecords> read_primary_care_usage(
    const std::optional<std::filesystem::path>& path) {
  PrimaryCareRecords records;
  if (!path) return records;
  auto reader = platform::CsvReader::open(*path);
  if (!reader) return fail(csv_pipeline_error(reader.error()));
  const auto header_read = reader->read_record();
  if (!header_read) return fail(csv_pipeline_error(header_read.error()));
  // An empty file has a header without fields.
  const std::span<const std::string_view> header =
      *header_read ? reader->fields() : std::span<const std::string_view>{};
  const auto person_id = find_header(header, "person_id");
  const auto year = find_header(header, "year");
  if (!person_id || !year) {
    return fail(PipelineError::missing_input("primary_care_usage.csv missing person_id/year"));
  }
  const auto contacts = find_header(header, "contacts");
  const auto services = find_header(header, "services");

  std::vector<RecordBlock>& blocks = records.blocks_->blocks;
  blocks.emplace_back();
  ValueTally years;
  ValueTally contact_values;
  ValueTally service_values;
  while (true) {
    const auto more = reader->read_record();
    if (!more) return fail(csv_pipeline_error(more.error()));
    if (!*more) break;
    const auto fields = reader->fields();
    const std::string_view id = platform::trim_white_space(fields[*person_id]);
    if (id.empty()) continue;
    ++years.values;
    const std::string_view year_text = platform::trim_white_space(fields[*year]);
    const auto record_year = parse_year(year_text);
    if (!record_year) {
      if (!year_text.empty()) ++years.unusable;
      continue;
    }
    const double contact_count = contacts ? amount_cell(fields[*contacts], contact_values) : 0.0;
    const double service_count = services ? amount_cell(fields[*services], service_values) : 0.0;
    if (blocks.back().full()) blocks.emplace_back();
    blocks.back().add(id, *record_year, contact_count, service_count);
  }
  constexpr std::string_view kFile = "primary_care_usage.csv";
  warn_unusable_values(kFile, "year", years, "years", "their records are not used");
  warn_unusable_values(kFile, "contacts", contact_values, "numbers", "they count as 0");
  warn_unusable_values(kFile, "services", service_values, "numbers", "they count as 0");
  return records;
}

Status accumulate_primary_care_usage(const std::optional<std::filesystem::path>& path,
                                     ComponentMatrix& matrix) {
  CORVANE_ASSIGN_OR_RETURN(PrimaryCareRecords records, read_primary_care_usage(path));
  records.add_to(matrix);
  return {};
}

}  // namespace corvane
