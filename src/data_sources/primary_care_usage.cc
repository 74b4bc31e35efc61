// "primary_care_usage.csv" of stage 5: unlike the Arrow inputs, its header is
// matched without regard to ASCII case and its ids and years are trimmed text.
#include "data_sources/primary_care_usage.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/csv_pipeline_error.h"
#include "data_sources/input_files.h"
#include "data_sources/input_warnings.h"
#include "data_sources/table_reader.h"
#include "platform/csv/csv_reader.h"
#include "platform/text/ascii_case.h"
#include "platform/text/white_space.h"

namespace corvane {
namespace {

std::optional<std::size_t> find_header(std::span<const std::string_view> header,
                                       std::string_view wanted) {
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (platform::equals_ignoring_ascii_case(header[i], wanted)) return i;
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

// Whole numbers of up to this many digits are exact as doubles.
constexpr std::size_t kExactDigits = 15;

// A decimal number with optional sign, fraction and exponent, or inf,
// infinity and nan in any case; none for anything else (which counts as 0).
std::optional<double> parse_amount(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  // Most amounts are small whole numbers: read at once, exactly as from_chars would.
  if (text.size() <= kExactDigits &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    std::uint64_t whole = 0;
    for (const char c : text) whole = whole * 10 + static_cast<std::uint64_t>(c - '0');
    const auto value = static_cast<double>(whole);
    return negative ? -value : value;
  }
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

// platform::trim_white_space, taking the usual field that starts and ends
// with a visible ASCII character (never white space) as it stands.
std::string_view trimmed(std::string_view field) {
  const auto visible = [](char c) { return c > ' ' && c < 0x7F; };
  if (!field.empty() && visible(field.front()) && visible(field.back())) return field;
  return platform::trim_white_space(field);
}

// An amount cell: 0 when blank or unreadable; an unreadable text is tallied.
double amount_cell(std::string_view field, ValueTally& tally) {
  ++tally.values;
  const std::string_view text = trimmed(field);
  if (text.empty()) return 0;
  const auto value = parse_amount(text);
  if (!value) ++tally.unusable;
  return value.value_or(0.0);
}

// Usable records, gathered in blocks that are added into the matrix together,
// on all threads (see ComponentMatrix::add_rows). The reader's fields last only
// until its next record, so the block copies the ids. A block keeps its
// buffers when emptied, so blocks passed round again allocate nothing.
class RecordBlock {
 public:
  static constexpr std::size_t kRecords = 16384;

  bool full() const { return years_.size() == kRecords; }
  bool empty() const { return years_.empty(); }

  void add(std::string_view id, std::int32_t year, double contacts, double services) {
    id_text_.append(id);
    id_ends_.push_back(id_text_.size());
    years_.push_back(year);
    contacts_.push_back(contacts);
    services_.push_back(services);
  }

  // Appends the block's records to `ids`, `years` and `amounts` (contacts and
  // services, in turn); the ids stay views into the block.
  void append_to(std::vector<std::string_view>& ids, std::vector<std::int32_t>& years,
                 std::vector<double>& amounts) const {
    std::size_t begin = 0;
    for (std::size_t i = 0; i < id_ends_.size(); ++i) {
      ids.push_back(std::string_view(id_text_).substr(begin, id_ends_[i] - begin));
      begin = id_ends_[i];
      amounts.push_back(contacts_[i]);
      amounts.push_back(services_[i]);
    }
    years.insert(years.end(), years_.begin(), years_.end());
  }

  void clear() {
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
};

// Blocks added into the matrix at once, when read ahead: on a busy machine
// waking the threads for every block would cost more than the adding.
constexpr std::size_t kBlocksAddedTogether = 8;

// Adds the records of `blocks` to their entries, each person's in record order.
class BlockAdder {
 public:
  void add(std::span<const RecordBlock> blocks, ComponentMatrix& matrix) {
    ids_.clear();
    years_.clear();
    amounts_.clear();
    for (const RecordBlock& block : blocks) block.append_to(ids_, years_, amounts_);
    matrix.add_rows(ids_, years_, [&](PersonYearSums& entry, std::size_t record) {
      entry.primary_care_contacts += amounts_[2 * record];
      entry.primary_care_services += amounts_[2 * record + 1];
    });
  }

 private:
  std::vector<std::string_view> ids_;
  std::vector<std::int32_t> years_;
  std::vector<double> amounts_;
};

// The reading of the file: its reader and what the records read so far gave.
// One thread at a time uses it.
class RecordParser {
 public:
  explicit RecordParser(std::optional<std::filesystem::path> path) : path_(std::move(path)) {}

  // Reads records into `block` until it is full. False once the file has ended
  // (its warnings are written then) or failed (see status()); the block may
  // still hold records either way.
  bool fill(RecordBlock& block) {
    if (!reader_ && !open()) return false;
    while (!block.full()) {
      const auto more = reader_->read_record();
      if (!more) return stop(csv_pipeline_error(more.error()));
      if (!*more) {
        constexpr std::string_view kFile = input_files::kPrimaryCareUsage;
        warn_table_columns(kFile, input_file(kFile), header_, records_, true);
        warn_unusable_values(kFile, "year", years_, "years", "their records are not used");
        warn_unusable_values(kFile, "contacts", contact_values_, "numbers", "they count as 0");
        warn_unusable_values(kFile, "services", service_values_, "numbers", "they count as 0");
        return false;
      }
      add_record(reader_->fields(), block);
    }
    return true;
  }

  const Status& status() const { return status_; }

 private:
  // Opens the file and finds the columns in its header.
  bool open() {
    if (!path_) return false;
    auto reader = platform::CsvReader::open(*path_);
    if (!reader) return stop(csv_pipeline_error(reader.error()));
    reader_.emplace(std::move(*reader));
    const auto header_read = reader_->read_record();
    if (!header_read) return stop(csv_pipeline_error(header_read.error()));
    // An empty file has a header without fields.
    const std::span<const std::string_view> header =
        *header_read ? reader_->fields() : std::span<const std::string_view>{};
    const auto person_id = find_header(header, "person_id");
    const auto year = find_header(header, "year");
    if (!person_id || !year) {
      return stop(PipelineError::missing_input(
          fmt::format("{} missing person_id/year", input_files::kPrimaryCareUsage)));
    }
    person_id_ = *person_id;
    year_ = *year;
    header_.assign(header.begin(), header.end());
    contacts_ = find_header(header, "contacts");
    services_ = find_header(header, "services");
    return true;
  }

  void add_record(std::span<const std::string_view> fields, RecordBlock& block) {
    ++records_.rows;
    const std::string_view id = trimmed(fields[person_id_]);
    if (id.empty()) {
      records_.skip(person_id_column_);
      return;
    }
    ++years_.values;
    const std::string_view year_text = trimmed(fields[year_]);
    const auto record_year = parse_year(year_text);
    if (!record_year) {
      if (year_text.empty()) {
        records_.skip(year_column_);
      } else {
        ++years_.unusable;
      }
      return;
    }
    const double contact_count = contacts_ ? amount_cell(fields[*contacts_], contact_values_) : 0.0;
    const double service_count = services_ ? amount_cell(fields[*services_], service_values_) : 0.0;
    block.add(id, *record_year, contact_count, service_count);
  }

  bool stop(PipelineError error) {
    status_ = fail(std::move(error).with_path(*path_));
    return false;
  }

  std::optional<std::filesystem::path> path_;
  std::optional<platform::CsvReader> reader_;  // set once the file is open
  std::size_t person_id_ = 0;
  std::size_t year_ = 0;
  std::optional<std::size_t> contacts_;
  std::optional<std::size_t> services_;
  // The listed columns that skip a record when blank.
  const std::size_t person_id_column_ =
      input_column_index(input_file(input_files::kPrimaryCareUsage), "person_id");
  const std::size_t year_column_ =
      input_column_index(input_file(input_files::kPrimaryCareUsage), "year");
  std::vector<std::string> header_;
  InputRowTally records_;
  ValueTally years_;
  ValueTally contact_values_;
  ValueTally service_values_;
  Status status_;
};

constexpr std::size_t kBlocksAhead = PrimaryCareUsageFeed::kMaxRecordsAhead / RecordBlock::kRecords;

}  // namespace

// What the reading and the adding thread share; the mutex guards all but the
// parser, which belongs to the thread that set `reading`.
struct PrimaryCareUsageFeed::State {
  explicit State(std::optional<std::filesystem::path> path) : parser(std::move(path)) {}

  // Reads one block, holding the reading (the caller has found nobody else
  // holding it) with the lock released meanwhile. A failure to read ends the
  // file for both threads and is kept for add_to to raise.
  RecordBlock read_block(std::unique_lock<std::mutex>& lock) {
    reading = true;
    RecordBlock block = take_spare();
    lock.unlock();
    bool more = false;
    std::exception_ptr fault;
    try {
      more = parser.fill(block);
    } catch (...) {
      fault = std::current_exception();
    }
    lock.lock();
    reading = false;
    if (fault && !reading_fault) reading_fault = fault;
    if (!more || fault) ended = true;
    changed.notify_all();
    return block;
  }

  RecordBlock take_spare() {
    if (spare.empty()) return RecordBlock{};
    RecordBlock block = std::move(spare.back());
    spare.pop_back();
    return block;
  }

  void give_back(RecordBlock block) {
    block.clear();
    spare.push_back(std::move(block));
  }

  // The next block of records in file order, or none once the file has ended.
  std::optional<RecordBlock> next_block() {
    std::unique_lock lock(mutex);
    while (true) {
      if (!ready.empty()) {
        RecordBlock block = std::move(ready.front());
        ready.pop_front();
        changed.notify_all();  // room for one more ahead
        return block;
      }
      if (ended) return std::nullopt;
      // Waiting is only for a block that another thread is reading right now.
      if (!reading) {
        RecordBlock block = read_block(lock);
        if (!block.empty()) return block;
        give_back(std::move(block));
        continue;
      }
      changed.wait(lock);
    }
  }

  // The next block read ahead, or none when no block is ready; never reads.
  std::optional<RecordBlock> take_ready() {
    const std::lock_guard lock(mutex);
    if (ready.empty()) return std::nullopt;
    RecordBlock block = std::move(ready.front());
    ready.pop_front();
    changed.notify_all();  // room for one more ahead
    return block;
  }

  void finish_adding() {
    const std::lock_guard lock(mutex);
    adding_done = true;
    changed.notify_all();
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<RecordBlock> ready;   // read ahead, in file order
  std::vector<RecordBlock> spare;  // emptied, for reuse
  bool reading = false;            // a thread is reading a block
  bool ended = false;              // no block will follow those in `ready`
  bool adding_done = false;        // add_to has returned or will not be called
  std::exception_ptr reading_fault;
  RecordParser parser;
};

PrimaryCareUsageFeed::PrimaryCareUsageFeed(std::optional<std::filesystem::path> path)
    : state_(std::make_unique<State>(std::move(path))) {}

PrimaryCareUsageFeed::~PrimaryCareUsageFeed() = default;

void PrimaryCareUsageFeed::read_ahead(bool wait_for_room) {
  State& state = *state_;
  std::unique_lock lock(state.mutex);
  while (!state.ended && !state.adding_done) {
    if (state.reading || state.ready.size() >= kBlocksAhead) {
      if (!wait_for_room) return;
      state.changed.wait(lock);
      continue;
    }
    RecordBlock block = state.read_block(lock);
    if (block.empty()) {
      state.give_back(std::move(block));
    } else {
      state.ready.push_back(std::move(block));
      state.changed.notify_all();
    }
  }
}

Status PrimaryCareUsageFeed::add_to(ComponentMatrix* matrix) {
  State& state = *state_;
  // However this ends, a thread reading ahead must not wait for it any longer.
  struct Finish {
    State& state;
    ~Finish() { state.finish_adding(); }
  } finish{state};
  std::vector<RecordBlock> taken;
  BlockAdder adder;
  while (std::optional<RecordBlock> block = state.next_block()) {
    taken.push_back(std::move(*block));
    while (taken.size() < kBlocksAddedTogether) {
      std::optional<RecordBlock> ready = state.take_ready();
      if (!ready) break;
      taken.push_back(std::move(*ready));
    }
    if (matrix) adder.add(taken, *matrix);
    const std::lock_guard lock(state.mutex);
    for (RecordBlock& added : taken) state.give_back(std::move(added));
    taken.clear();
  }
  const std::lock_guard lock(state.mutex);
  if (state.reading_fault) std::rethrow_exception(state.reading_fault);
  return state.parser.status();
}

void PrimaryCareUsageFeed::abandon() { state_->finish_adding(); }

Status accumulate_primary_care_usage(const std::optional<std::filesystem::path>& path,
                                     ComponentMatrix& matrix) {
  if (!path) return {};
  PrimaryCareUsageFeed feed(path);
  return feed.add_to(&matrix);
}

}  // namespace corvane
