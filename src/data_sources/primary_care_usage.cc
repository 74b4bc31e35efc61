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
  // Records of a block when the file is read whole.
  static constexpr std::size_t kRecords = 16384;

  std::size_t size() const { return years_.size(); }

  void add(std::string_view id, std::int32_t year, double contacts, double services) {
    id_text_.append(id);
    id_ends_.push_back(id_text_.size());
    years_.push_back(year);
    contacts_.push_back(contacts);
    services_.push_back(services);
  }

  // Writes the block's records from `ids`, `years` and `amounts` (contacts and
  // services, in turn); the ids stay views into the block.
  void copy_to(std::string_view* ids, std::int32_t* years, double* amounts) const {
    std::size_t begin = 0;
    for (std::size_t i = 0; i < id_ends_.size(); ++i) {
      ids[i] = std::string_view(id_text_).substr(begin, id_ends_[i] - begin);
      begin = id_ends_[i];
      amounts[2 * i] = contacts_[i];
      amounts[2 * i + 1] = services_[i];
    }
    std::copy(years_.begin(), years_.end(), years);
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

// Runs added into the matrix at once (some 200,000 records): on a busy
// machine waking the threads for every run would cost more than the adding.
constexpr std::size_t kBlocksAddedTogether = 16;

// Adds the records of `blocks` to their entries, each person's in record order.
class BlockAdder {
 public:
  void add(std::span<const RecordBlock* const> blocks, ComponentMatrix& matrix) {
    // The blocks are laid end to end, each copied on a thread of its own.
    starts_.clear();
    std::size_t records = 0;
    for (const RecordBlock* block : blocks) {
      starts_.push_back(records);
      records += block->size();
    }
    ids_.resize(records);
    years_.resize(records);
    amounts_.resize(2 * records);
    const auto count = static_cast<std::ptrdiff_t>(blocks.size());
#pragma omp parallel for schedule(dynamic) default(none) shared(blocks, count) if (count > 1)
    for (std::ptrdiff_t b = 0; b < count; ++b) {
      const auto index = static_cast<std::size_t>(b);
      const std::size_t start = starts_[index];
      blocks[index]->copy_to(ids_.data() + start, years_.data() + start,
                             amounts_.data() + 2 * start);
    }
    matrix.add_rows(ids_, years_, [&](PersonYearSums& entry, std::size_t record) {
      entry.primary_care_contacts += amounts_[2 * record];
      entry.primary_care_services += amounts_[2 * record + 1];
    });
  }

 private:
  std::vector<std::string_view> ids_;
  std::vector<std::int32_t> years_;
  std::vector<double> amounts_;
  std::vector<std::size_t> starts_;  // of each block's records
};

// The header's columns: where the read ones stand, and the names for the
// WARN lines.
struct FileColumns {
  std::size_t person_id = 0;
  std::size_t year = 0;
  std::optional<std::size_t> contacts;
  std::optional<std::size_t> services;
  std::vector<std::string> header;
  // Their places in the input's list of columns, which skip a record when blank.
  std::size_t person_id_listed = 0;
  std::size_t year_listed = 0;
};

// What records gave for the WARN lines. Counts only, so the tallies of runs
// of records add up to those of reading them in one go.
struct RecordTallies {
  InputRowTally records;
  ValueTally years;
  ValueTally contacts;
  ValueTally services;

  RecordTallies& operator+=(const RecordTallies& other) {
    records += other.records;
    add(years, other.years);
    add(contacts, other.contacts);
    add(services, other.services);
    return *this;
  }

  void clear() {
    records.rows = 0;
    records.skipped.clear();
    years = {};
    contacts = {};
    services = {};
  }

  // The file's WARN lines, once it has been read to its end.
  static void add(ValueTally& into, const ValueTally& from) {
    into.values += from.values;
    into.unusable += from.unusable;
  }

  void warn(const FileColumns& columns) const {
    constexpr std::string_view kFile = input_files::kPrimaryCareUsage;
    warn_table_columns(kFile, input_file(kFile), columns.header, records, true);
    warn_unusable_values(kFile, "year", years, "years", "their records are not used");
    warn_unusable_values(kFile, "contacts", contacts, "numbers", "they count as 0");
    warn_unusable_values(kFile, "services", services, "numbers", "they count as 0");
  }
};

// Converts one record, adding it to `block` when it is usable.
void add_record(std::span<const std::string_view> fields, const FileColumns& columns,
                RecordTallies& tallies, RecordBlock& block) {
  ++tallies.records.rows;
  const std::string_view id = trimmed(fields[columns.person_id]);
  if (id.empty()) {
    tallies.records.skip(columns.person_id_listed);
    return;
  }
  ++tallies.years.values;
  const std::string_view year_text = trimmed(fields[columns.year]);
  const auto record_year = parse_year(year_text);
  if (!record_year) {
    if (year_text.empty()) {
      tallies.records.skip(columns.year_listed);
    } else {
      ++tallies.years.unusable;
    }
    return;
  }
  const double contact_count =
      columns.contacts ? amount_cell(fields[*columns.contacts], tallies.contacts) : 0.0;
  const double service_count =
      columns.services ? amount_cell(fields[*columns.services], tallies.services) : 0.0;
  block.add(id, *record_year, contact_count, service_count);
}

PipelineError file_error(PipelineError error, const std::filesystem::path& path) {
  return std::move(error).with_path(path);
}

// Opens the file and finds the columns in its header; the reader stands after it.
std::expected<platform::CsvReader, PipelineError> open_file(const std::filesystem::path& path,
                                                            const PrimaryCareReading& reading,
                                                            FileColumns& columns) {
  auto reader = platform::CsvReader::open(path, reading.file_block, reading.max_record_bytes);
  if (!reader) return std::unexpected(file_error(csv_pipeline_error(reader.error()), path));
  const auto header_read = reader->read_record();
  if (!header_read)
    return std::unexpected(file_error(csv_pipeline_error(header_read.error()), path));
  // An empty file has a header without fields.
  const std::span<const std::string_view> header =
      *header_read ? reader->fields() : std::span<const std::string_view>{};
  const auto person_id = find_header(header, "person_id");
  const auto year = find_header(header, "year");
  if (!person_id || !year) {
    return std::unexpected(
        file_error(PipelineError::missing_input(
                       fmt::format("{} missing person_id/year", input_files::kPrimaryCareUsage)),
                   path));
  }
  columns.person_id = *person_id;
  columns.year = *year;
  columns.header.assign(header.begin(), header.end());
  columns.contacts = find_header(header, "contacts");
  columns.services = find_header(header, "services");
  const InputFile& listed = input_file(input_files::kPrimaryCareUsage);
  columns.person_id_listed = input_column_index(listed, "person_id");
  columns.year_listed = input_column_index(listed, "year");
  return std::move(*reader);
}

// Reading the file whole: one reader, one record after another.
class WholeFileReading {
 public:
  WholeFileReading(std::optional<std::filesystem::path> path, PrimaryCareReading reading)
      : path_(std::move(path)), reading_(reading) {}

  // Reads records into `block` until it holds RecordBlock::kRecords. False once
  // the file has ended (its warnings are written then) or failed (see
  // status()); the block may still hold records either way.
  bool fill(RecordBlock& block) {
    if (!reader_) {
      if (!path_ || !status_) return false;
      auto reader = open_file(*path_, reading_, columns_);
      if (!reader) return stop(std::move(reader.error()));
      reader_.emplace(std::move(*reader));
    }
    while (block.size() < RecordBlock::kRecords) {
      const auto more = reader_->read_record();
      if (!more) return stop(file_error(csv_pipeline_error(more.error()), *path_));
      if (!*more) {
        tallies_.warn(columns_);
        return false;
      }
      add_record(reader_->fields(), columns_, tallies_, block);
    }
    return true;
  }

  const Status& status() const { return status_; }

 private:
  bool stop(PipelineError error) {
    status_ = fail(std::move(error));
    return false;
  }

  std::optional<std::filesystem::path> path_;
  PrimaryCareReading reading_;
  std::optional<platform::CsvReader> reader_;  // set once the file is open
  FileColumns columns_;
  RecordTallies tallies_;
  Status status_;
};

// A run of records: cut from the file, then parsed into a block; or one
// record longer than a block, parsed by the cutting reader itself.
struct Run {
  enum class Stage { kCut, kParsing, kParsed };
  platform::CsvRawRecords raw;
  Status read_error;  // the error that ended the file after the run's records
  Stage stage = Stage::kCut;
  RecordBlock block;
  RecordTallies tallies;
  Status parse_error;  // the first bad record's, which comes before read_error
};

// Parses the records of `run` into its block.
void parse_run(Run& run, const FileColumns& columns, const std::filesystem::path& path,
               std::size_t max_record_bytes) {
  auto reader = platform::CsvReader::resume(run.raw, columns.header.size(), max_record_bytes);
  while (true) {
    const auto more = reader.read_record();
    if (!more) {
      run.parse_error = fail(file_error(csv_pipeline_error(more.error()), path));
      return;
    }
    if (!*more) return;
    add_record(reader.fields(), columns, run.tallies, run.block);
  }
}

}  // namespace

// What the threads share. The mutex guards all but the cutting reader and the
// columns, which belong to the thread that set `cutting` (the columns are
// set before the first run is handed out and only read after), and a run
// being parsed, which belongs to the thread parsing it.
struct PrimaryCareUsageFeed::State {
  State(std::optional<std::filesystem::path> file, PrimaryCareReading how)
      : path(std::move(file)), reading(how) {
    if (reading.run_bytes == 0) whole.emplace(path, reading);
    if (!path) cut_ended = true;
  }

  // Cuts the next run (the caller has found cutting possible), holding the
  // cutting with the lock released meanwhile.
  void cut_run(std::unique_lock<std::mutex>& lock) {
    cutting = true;
    std::unique_ptr<Run> run = take_spare();
    lock.unlock();
    bool more = false;
    std::exception_ptr fault;
    try {
      more = cut(*run);
    } catch (...) {
      fault = std::current_exception();
    }
    lock.lock();
    cutting = false;
    if (fault) keep_fault(fault);
    if (!more || fault) cut_ended = true;
    if (!fault &&
        (!run->raw.bytes.empty() || !run->read_error || run->stage == Run::Stage::kParsed)) {
      runs.push_back(std::move(run));
    } else {
      give_back(std::move(run));
    }
    changed.notify_all();
  }

  // Reads the next run of records into `run`; false when the file has ended
  // or failed (the run then holds the records before the failure).
  bool cut(Run& run) {
    if (!cutter) {
      auto reader = open_file(*path, reading, columns);
      if (!reader) {
        run.read_error = fail(std::move(reader.error()));
        return false;
      }
      cutter.emplace(std::move(*reader));
    }
    const auto more = cutter->read_raw(run.raw, reading.run_bytes);
    if (!more) {
      run.read_error = fail(file_error(csv_pipeline_error(more.error()), *path));
      return false;
    }
    if (!*more) run.raw.bytes.clear();  // at most empty lines
    // A record longer than a block comes in a run of its own, after these.
    if (run.raw.long_record_next && run.raw.bytes.empty()) return read_long_record(run);
    return *more;
  }

  // Reads a record longer than a block into `run`, parsed where the cutting
  // reader holds it, so that it is never copied whole; false when it failed.
  bool read_long_record(Run& run) {
    const auto read = cutter->read_record();
    if (!read) {
      run.read_error = fail(file_error(csv_pipeline_error(read.error()), *path));
      return false;
    }
    if (*read) add_record(cutter->fields(), columns, run.tallies, run.block);
    run.stage = Run::Stage::kParsed;
    return true;
  }

  // Parses `run` (the caller has found it cut and not parsed), with the lock
  // released meanwhile.
  void parse(Run& run, std::unique_lock<std::mutex>& lock) {
    run.stage = Run::Stage::kParsing;
    lock.unlock();
    std::exception_ptr fault;
    try {
      parse_run(run, columns, *path, reading.max_record_bytes);
    } catch (...) {
      fault = std::current_exception();
    }
    lock.lock();
    run.stage = Run::Stage::kParsed;
    if (fault) {
      keep_fault(fault);
      cut_ended = true;
    }
    changed.notify_all();
  }

  // The earliest run cut and not yet taken for parsing.
  Run* next_to_parse() {
    for (const auto& run : runs) {
      if (run->stage == Run::Stage::kCut) return run.get();
    }
    return nullptr;
  }

  // One piece of work other than adding: parsing a run, else cutting one.
  // False when there is none to do now.
  bool work(std::unique_lock<std::mutex>& lock) {
    if (reading_fault) return false;
    if (Run* run = next_to_parse()) {
      parse(*run, lock);
      return true;
    }
    if (!cutting && !cut_ended && runs.size() < kRunsAhead) {
      cut_run(lock);
      return true;
    }
    return false;
  }

  std::unique_ptr<Run> take_spare() {
    if (spare.empty()) return std::make_unique<Run>();
    std::unique_ptr<Run> run = std::move(spare.back());
    spare.pop_back();
    return run;
  }

  void give_back(std::unique_ptr<Run> run) {
    run->raw.bytes.clear();
    run->read_error = {};
    run->stage = Run::Stage::kCut;
    run->block.clear();
    run->tallies.clear();
    run->parse_error = {};
    spare.push_back(std::move(run));
  }

  void keep_fault(std::exception_ptr fault) {
    if (!reading_fault) reading_fault = std::move(fault);
  }

  void finish_adding() {
    const std::lock_guard lock(mutex);
    adding_done = true;
    changed.notify_all();
  }

  Status add_whole(ComponentMatrix* matrix);
  Status add_runs(ComponentMatrix* matrix);

  const std::optional<std::filesystem::path> path;
  const PrimaryCareReading reading;
  std::optional<WholeFileReading> whole;  // set when the file is read whole

  std::mutex mutex;
  std::condition_variable changed;
  std::optional<platform::CsvReader> cutter;  // after the header, once open
  FileColumns columns;
  bool cutting = false;                     // a thread is cutting a run
  bool cut_ended = false;                   // no run will follow those in `runs`
  std::deque<std::unique_ptr<Run>> runs;    // cut, in file order, not yet added
  std::vector<std::unique_ptr<Run>> spare;  // emptied, for reuse
  bool adding_done = false;                 // add_to has returned or will not be called
  std::exception_ptr reading_fault;
};

Status PrimaryCareUsageFeed::State::add_whole(ComponentMatrix* matrix) {
  RecordBlock block;
  BlockAdder adder;
  while (true) {
    const bool more = whole->fill(block);
    if (matrix && block.size() > 0) {
      const RecordBlock* blocks[] = {&block};
      adder.add(blocks, *matrix);
    }
    block.clear();
    if (!more) return whole->status();
  }
}

Status PrimaryCareUsageFeed::State::add_runs(ComponentMatrix* matrix) {
  std::vector<std::unique_ptr<Run>> taken;
  std::vector<const RecordBlock*> blocks;
  BlockAdder adder;
  RecordTallies tallies;
  Status status;
  std::unique_lock lock(mutex);
  while (status) {
    // The parsed runs at the front, in file order, up to the first failed one.
    while (!runs.empty() && runs.front()->stage == Run::Stage::kParsed &&
           taken.size() < kBlocksAddedTogether) {
      taken.push_back(std::move(runs.front()));
      runs.pop_front();
      if (!taken.back()->parse_error || !taken.back()->read_error) break;
    }
    if (!taken.empty()) {
      changed.notify_all();  // room for more runs
      lock.unlock();
      blocks.clear();
      for (const auto& run : taken) {
        blocks.push_back(&run->block);
        tallies += run->tallies;
        if (!run->parse_error) {
          status = run->parse_error;
        } else if (!run->read_error) {
          status = run->read_error;
        }
      }
      if (matrix) adder.add(blocks, *matrix);
      lock.lock();
      for (auto& run : taken) give_back(std::move(run));
      taken.clear();
      continue;
    }
    if (reading_fault) break;
    if (runs.empty() && cut_ended && !cutting) break;
    if (!work(lock)) changed.wait(lock);
  }
  if (reading_fault) std::rethrow_exception(reading_fault);
  if (status && path) tallies.warn(columns);
  return status;
}

PrimaryCareUsageFeed::PrimaryCareUsageFeed(std::optional<std::filesystem::path> path,
                                           PrimaryCareReading reading)
    : state_(std::make_unique<State>(std::move(path), reading)) {}

PrimaryCareUsageFeed::~PrimaryCareUsageFeed() = default;

void PrimaryCareUsageFeed::read_ahead(bool wait_for_room) {
  State& state = *state_;
  if (state.whole) return;
  std::unique_lock lock(state.mutex);
  while (!state.adding_done) {
    if (state.work(lock)) continue;
    const bool nothing_left = state.cut_ended && !state.cutting && !state.next_to_parse();
    if (!wait_for_room || nothing_left || state.reading_fault) return;
    state.changed.wait(lock);
  }
}

Status PrimaryCareUsageFeed::add_to(ComponentMatrix* matrix) {
  State& state = *state_;
  // However this ends, a thread reading ahead must not wait for it any longer.
  struct Finish {
    State& state;
    ~Finish() { state.finish_adding(); }
  } finish{state};
  return state.whole ? state.add_whole(matrix) : state.add_runs(matrix);
}

void PrimaryCareUsageFeed::abandon() { state_->finish_adding(); }

Status accumulate_primary_care_usage(const std::optional<std::filesystem::path>& path,
                                     ComponentMatrix& matrix) {
  if (!path) return {};
  PrimaryCareUsageFeed feed(path, PrimaryCareReading{.run_bytes = 0});
  return feed.add_to(&matrix);
}

}  // namespace corvane
