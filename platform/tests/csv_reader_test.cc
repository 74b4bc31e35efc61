#include "platform/csv/csv_reader.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/tests/csv_read_log.h"

namespace platform {
namespace {

using testing::read_all;
using testing::read_in_runs;
using testing::read_text;
using testing::ReadLog;
using testing::Records;
using testing::RunCounts;
using testing::TempFile;

TEST(CsvReader, SplitsFieldsAndRecords) {
  struct Case {
    std::string name;
    std::string text;
    Records expected;
  };
  const std::vector<Case> cases = {
      {"lf", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}},
      {"crlf", "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
      {"cr", "a,b\r1,2\r", {{"a", "b"}, {"1", "2"}}},
      {"no final break", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}},
      {"empty fields", "a,b,c\n,,\nx,,\n", {{"a", "b", "c"}, {"", "", ""}, {"x", "", ""}}},
      {"quoted comma and break", "a,b\n\"1,5\",\"x\r\ny\"\n", {{"a", "b"}, {"1,5", "x\r\ny"}}},
      {"doubled quotes", "a\n\"say \"\"hi\"\"\"\n\"\"\"\"\n", {{"a"}, {"say \"hi\""}, {"\""}}},
      {"empty quoted field", "a,b\n\"\",\"\"\n", {{"a", "b"}, {"", ""}}},
      {"quote inside unquoted field", "a\nx\"y\"\n", {{"a"}, {"x\"y\""}}},
      {"text after closing quote", "a\n\"ab\"cd\n\"x\"\"y\"z\n", {{"a"}, {"abcd"}, {"x\"yz"}}},
      {"quote closed at the very end", "a\n\"x,\ny\"", {{"a"}, {"x,\ny"}}},
      {"doubled quote before the closing one", "a\n\"x\"\"\"", {{"a"}, {"x\""}}},
      {"blanks kept", " a , b \n 1 , 2 \n", {{" a ", " b "}, {" 1 ", " 2 "}}},
      {"empty lines skipped", "\n\r\na,b\n\n\r\n\r1,2\n\n", {{"a", "b"}, {"1", "2"}}},
      {"byte order mark skipped", "\xEF\xBB\xBFid\n7\n", {{"id"}, {"7"}}},
      {"empty input", "", {}},
      {"only line breaks", "\n\r\n\r", {}},
      {"header only", "person_id,year\n", {{"person_id", "year"}}},
      {"utf-8 text", "navn\nÆrø\n", {{"navn"}, {"Ærø"}}},
  };
  for (const Case& c : cases) {
    const ReadLog log = read_text(c.text);
    EXPECT_FALSE(log.error) << c.name;
    EXPECT_EQ(log.records, c.expected) << c.name;
  }
}

TEST(CsvReader, ReportsWhereEachRecordStarts) {
  // Line breaks inside quotes and skipped empty lines still count as lines.
  const std::string text = "h1,h2\n\"a\nb\",c\r\n\r\nd,\"e\r\nf\"\rg,h";
  const ReadLog log = read_text(text);
  ASSERT_FALSE(log.error);
  ASSERT_EQ(log.positions.size(), 4u);
  EXPECT_EQ(log.positions[0], (CsvPosition{0, 1, 0}));
  EXPECT_EQ(log.positions[1], (CsvPosition{1, 2, 6}));
  EXPECT_EQ(log.positions[2], (CsvPosition{2, 5, 17}));
  EXPECT_EQ(log.positions[3], (CsvPosition{3, 7, 26}));
  EXPECT_EQ(text.substr(26), "g,h");
}

TEST(CsvReader, RejectsRecordsWithAnotherFieldCount) {
  for (const std::string& bad : {std::string("1\n"), std::string("1,2,3\n"), std::string(" \n")}) {
    const ReadLog log = read_text("a,b\n1,2\n" + bad + "3,4\n");
    ASSERT_TRUE(log.error) << bad;
    EXPECT_EQ(log.error->kind, CsvReadErrorKind::UnequalLengths);
    EXPECT_EQ(log.error->position, (CsvPosition{2, 3, 8}));
    EXPECT_EQ(log.error->expected_fields, 2u);
    EXPECT_EQ(log.error->found_fields, bad == "1,2,3\n" ? 3u : 1u);
    EXPECT_EQ(log.records.size(), 2u);
  }
}

// A FIFO that a thread keeps writing `start` and then `filler` into, again and
// again, until `offered` bytes are written or the reading end is closed.
class EndlessPipe {
 public:
  EndlessPipe(std::string start, std::string filler, std::size_t offered)
      : path_(std::filesystem::temp_directory_path() /
              ("csv_reader_fifo_" + std::to_string(::getpid()))),
        offered_(offered) {
    if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    writer_ = std::thread([this, start = std::move(start), filler = std::move(filler)] {
      // A closed reader then shows as EPIPE instead of ending the process.
      sigset_t pipe_signal;
      sigemptyset(&pipe_signal);
      sigaddset(&pipe_signal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
      const int fd = ::open(path_.c_str(), O_WRONLY);
      if (fd < 0) return;
      std::string_view pending = start;
      while (written_ < offered_) {
        const ssize_t got = ::write(fd, pending.data(), pending.size());
        if (got <= 0) break;
        written_ += static_cast<std::size_t>(got);
        pending.remove_prefix(static_cast<std::size_t>(got));
        if (pending.empty()) pending = filler;
      }
      ::close(fd);
    });
  }
  ~EndlessPipe() {
    if (writer_.joinable()) writer_.join();
    std::filesystem::remove(path_);
  }

  // The reading end, for CsvReader::from_fd (open() refuses a FIFO).
  int open_for_reading() const { return ::open(path_.c_str(), O_RDONLY | O_CLOEXEC); }
  // Waits for the writer, which stops once the reader has closed its end.
  std::size_t written() {
    writer_.join();
    return written_;
  }

 private:
  std::filesystem::path path_;
  std::size_t offered_;
  std::size_t written_ = 0;
  std::thread writer_;
};

// A record of endless empty fields, fed through a pipe: the reader must fail at
// the first field beyond the header's count, having taken only a bounded part of
// the input, instead of reading (and holding) the whole record first.
TEST(CsvReader, RecordWithTooManyFieldsFailsBeforeItsEnd) {
  constexpr std::size_t kOffered = std::size_t{8} << 20;
  EndlessPipe pipe("a,b,c\n1,2,3\n", std::string(std::size_t{1} << 16, ','), kOffered);
  {
    const ReadLog log = read_all(CsvReader::from_fd(pipe.open_for_reading()));
    ASSERT_TRUE(log.error);
    EXPECT_EQ(log.error->kind, CsvReadErrorKind::UnequalLengths);
    EXPECT_EQ(log.error->position, (CsvPosition{2, 3, 12}));
    EXPECT_EQ(log.error->expected_fields, 3u);
    EXPECT_EQ(log.error->found_fields, 4u);
    EXPECT_EQ(log.records.size(), 2u);
  }  // the reader closes the pipe, so the writer stops
  EXPECT_LT(pipe.written(), kOffered / 4);
}

// The same for one endless field: the reader stops once the record is longer
// than the limit, having buffered no more than the limit and a block.
TEST(CsvReader, EndlessRecordFailsAtTheLimit) {
  constexpr std::size_t kLimit = std::size_t{1} << 20;
  constexpr std::size_t kOffered = std::size_t{64} << 20;
  for (const std::string start : {"a\n1\n", "a\n1\n\""}) {  // a plain field, a quoted one
    SCOPED_TRACE(start);
    EndlessPipe pipe(start, std::string(std::size_t{1} << 16, 'x'), kOffered);
    {
      const ReadLog log = read_all(
          CsvReader::from_fd(pipe.open_for_reading(), CsvReader::kDefaultBlockSize, kLimit));
      ASSERT_TRUE(log.error);
      EXPECT_EQ(log.error->kind, CsvReadErrorKind::Io);
      EXPECT_EQ(log.error->position, (CsvPosition{2, 3, 4}));
      EXPECT_EQ(log.error->detail, "record at line 3 is longer than 1048576 bytes");
      EXPECT_EQ(log.records.size(), 2u);
    }
    // Beyond the record's limit, only what the pipe and the writer's last
    // write hold (64 KiB each here) was written.
    EXPECT_LT(pipe.written(), kLimit + (std::size_t{1} << 18));
  }
}

TEST(CsvReader, TooManyFieldsAfterABadFieldReportTheBadField) {
  const ReadLog log = read_text("a,b\nx\xC3(,2,3\n");
  ASSERT_TRUE(log.error);
  EXPECT_EQ(log.error->kind, CsvReadErrorKind::Utf8);
  EXPECT_EQ(log.error->field, 0u);
}

TEST(CsvReader, RejectsInvalidUtf8WithTheField) {
  const ReadLog log = read_text("a,b\n1,2\nok,x\xC3(y\n");
  ASSERT_TRUE(log.error);
  EXPECT_EQ(log.error->kind, CsvReadErrorKind::Utf8);
  EXPECT_EQ(log.error->position, (CsvPosition{2, 3, 8}));
  EXPECT_EQ(log.error->field, 1u);
  EXPECT_EQ(log.error->detail, "invalid utf-8 sequence of 1 bytes from index 1");

  const ReadLog header = read_text("id,\"n\xE6vn\"\n");
  ASSERT_TRUE(header.error);
  EXPECT_EQ(header.error->kind, CsvReadErrorKind::Utf8);
  EXPECT_EQ(header.error->position, (CsvPosition{0, 1, 0}));
  EXPECT_EQ(header.error->field, 1u);
}

TEST(CsvReader, ReportsFileErrors) {
  auto missing = CsvReader::open("/nonexistent/dir/file.csv");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, CsvReadErrorKind::Io);
  EXPECT_EQ(missing.error().os_error, ENOENT);

  auto folder = CsvReader::open(std::filesystem::temp_directory_path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().kind, CsvReadErrorKind::Io);
  EXPECT_EQ(folder.error().os_error, EISDIR);
}

// Anything but a regular file is refused when it is opened, without waiting
// for a writer or reading a device that never ends; a link to a file is fine.
TEST(CsvReader, OpensOnlyRegularFiles) {
  const std::filesystem::path fifo =
      std::filesystem::temp_directory_path() / ("csv_reader_fifo_" + std::to_string(::getpid()));
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::filesystem::path& path : {fifo, std::filesystem::path("/dev/zero")}) {
    SCOPED_TRACE(path);
    auto refused = CsvReader::open(path);  // a FIFO would block here without a writer
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, CsvReadErrorKind::Io);
    EXPECT_EQ(refused.error().os_error, 0);
    EXPECT_EQ(refused.error().detail, "not a regular file");
  }
  std::filesystem::remove(fifo);

  TempFile file("a\n1\n");
  const std::filesystem::path link = file.path().string() + "_link";
  std::filesystem::create_symlink(file.path(), link);
  auto linked = CsvReader::open(link);
  ASSERT_TRUE(linked);
  const ReadLog log = read_all(std::move(*linked));
  std::filesystem::remove(link);
  EXPECT_FALSE(log.error);
  EXPECT_EQ(log.records, (Records{{"a"}, {"1"}}));
}

// A quote left open would otherwise swallow every record after it. The error
// names the record it opens in and the field, and checks the fields before it
// as any record's are checked.
TEST(CsvReader, AQuoteLeftOpenIsAnError) {
  struct Case {
    std::string name;
    std::string text;
    CsvReadErrorKind kind;
    CsvPosition position;
    std::uint64_t field;
    std::size_t records_before;
  };
  const std::vector<Case> cases = {
      {"in the header", "\"a,b\n1,2\n", CsvReadErrorKind::UnclosedQuote, {0, 1, 0}, 0, 0},
      {"first field", "a,b\n1,2\n\"3,4\n5,6\n", CsvReadErrorKind::UnclosedQuote, {2, 3, 8}, 0, 2},
      {"last field of the last record",
       "a,b\n1,2\n3,\"4\n",
       CsvReadErrorKind::UnclosedQuote,
       {2, 3, 8},
       1,
       2},
      {"after line breaks inside closed quotes",
       "a,b\n\"1\r\n\",2\r\n3,\"4",
       CsvReadErrorKind::UnclosedQuote,
       {2, 4, 13},
       1,
       2},
      {"a doubled quote is no closing one",
       "a\n\"x\"\"\n",
       CsvReadErrorKind::UnclosedQuote,
       {1, 2, 2},
       0,
       1},
      {"a lone quote", "a\n\"", CsvReadErrorKind::UnclosedQuote, {1, 2, 2}, 0, 1},
      {"reopened after text",
       "a,b\n\"x\"y,\"z\n",
       CsvReadErrorKind::UnclosedQuote,
       {1, 2, 4},
       1,
       1},
      {"a bad field before it", "a,b\nx\xC3(,\"z\n", CsvReadErrorKind::Utf8, {1, 2, 4}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile file(c.text);
    for (std::size_t block : {std::size_t{1}, std::size_t{4}, CsvReader::kDefaultBlockSize}) {
      auto reader = CsvReader::open(file.path(), block);
      ASSERT_TRUE(reader);
      const ReadLog log = read_all(std::move(*reader));
      ASSERT_TRUE(log.error);
      EXPECT_EQ(log.error->kind, c.kind);
      EXPECT_EQ(log.error->position, c.position);
      EXPECT_EQ(log.error->field, c.field);
      EXPECT_EQ(log.records.size(), c.records_before);
    }
  }
}

TEST(CsvReader, ReadsLongRecordsAcrossBlocks) {
  const std::string long_field(700'000, 'x');
  const std::string text = "a,b\n\"" + long_field + "\"\"\",2\n3,4\n";
  TempFile file(text);
  auto reader = CsvReader::open(file.path());
  ASSERT_TRUE(reader);
  const ReadLog log = read_all(std::move(*reader));
  ASSERT_FALSE(log.error);
  ASSERT_EQ(log.records.size(), 3u);
  EXPECT_EQ(log.records[1][0], long_field + "\"");
  EXPECT_EQ(log.positions[2].byte, text.size() - 4);
}

// Random texts made of the characters that matter: reading them from a file in
// tiny blocks must give exactly what reading them whole gives, so no record,
// position or error depends on where a block ends.
TEST(CsvReader, BlockBoundariesChangeNothing) {
  const std::vector<std::string> alphabet = {"a",  "b",  ",",    ",", "\"",
                                             "\r", "\n", "\r\n", "é", "\xC3"};
  std::mt19937 random(7);
  for (int round = 0; round < 1000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    const ReadLog whole = read_text(text);
    TempFile file(text);
    for (std::size_t block : {1u, 2u, 3u, 5u}) {
      auto reader = CsvReader::open(file.path(), block);
      ASSERT_TRUE(reader);
      const ReadLog chunked = read_all(std::move(*reader));
      ASSERT_EQ(chunked.records, whole.records) << "block " << block << " text " << text;
      ASSERT_EQ(chunked.positions, whole.positions) << "block " << block;
      ASSERT_EQ(chunked.error.has_value(), whole.error.has_value()) << "block " << block;
      if (whole.error) {
        EXPECT_EQ(chunked.error->kind, whole.error->kind);
        EXPECT_EQ(chunked.error->position, whole.error->position);
        EXPECT_EQ(chunked.error->field, whole.error->field);
      }
    }
  }
}

// ---- runs of raw records, split by resumed readers ------------------------

using testing::expect_same_read;

TEST(CsvReaderRuns, ResumedRunsReadWhatOneReaderReads) {
  struct Case {
    std::string name;
    std::string text;
  };
  const std::string long_quoted =
      "\"" + std::string(3000, 'q') + "\r\n\"\"" + std::string(900, 'r') + "\"";
  const std::vector<Case> cases = {
      {"plain", "a,b\n1,2\n3,4\n5,6\n"},
      {"crlf", "a,b\r\n1,2\r\n3,4\r\n"},
      {"cr only", "a,b\r1,2\r3,4\r"},
      {"line breaks and quotes inside quotes",
       "a,b\n\"x\ny\",\"p\r\nq\rr\"\n\"\"\"\n\",\"\"\"\"\n1,\"2\n\"\n"},
      {"quotes that open no field", "a,b\nx\"y,z\"\n\"p\"q\"r,\"s\"\"\n,\"\n\"\n"},
      {"empty lines everywhere", "\n\r\n\ra,b\n\n\r\n\r1,2\r\r\n\n3,4\n\n\r"},
      {"no final line break", "a,b\n1,2\n3,4"},
      {"ends with a cr", "a,b\n1,2\r"},
      {"ends inside quotes", "a,b\n1,\"2\n3,4\n"},
      {"a quote left open early", "a,b\n\"1,2\n3,4\n5,6\n7,8\n"},
      {"a quote left open after a long record",
       std::string("a,b\n1,2\n") + long_quoted + ",x\n3,\"4\n5,6\n"},
      {"byte order mark",
       "\xEF\xBB\xBF"
       "a,b\n\"1\",2\n"},
      {"long quoted field", "a,b\n1,2\n" + long_quoted + ",x\n3,4\n" + long_quoted + ",y"},
      {"too many fields early", "a,b\n1,2,3\n4,5\n"},
      {"too many fields late", "a,b\n1,2\n3,4\n5,6\n7,8\n9,10\n11,12,\n13,14\n"},
      {"too many fields in a long record", "a,b\n1,2\n" + long_quoted + ",x,\"y\n\"\n3,4\n"},
      {"too many fields after a bad field", "a,b\n1,2\nx\xC3(,2,3\n"},
      {"too few fields late", "a,b\n1,2\n3,4\n5,6\n7\n8,9\n"},
      {"bad utf-8 late", "a,b\n1,2\n3,4\n5,\"6\n\xFF\"\n7,8\n"},
      {"a bad record after a long one", "a,b\n" + long_quoted + ",1\n2\n"},
      {"header only", "a,b\n"},
      {"header and empty lines", "a,b\n\n\n\r\n"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    TempFile file(c.text);
    auto reader = CsvReader::open(file.path());
    ASSERT_TRUE(reader);
    const ReadLog whole = read_all(std::move(*reader));
    for (std::size_t block :
         {std::size_t{1}, std::size_t{3}, std::size_t{64}, CsvReader::kDefaultBlockSize}) {
      for (std::size_t min_bytes : {0u, 1u, 5u, 16u, 1000u}) {
        const ReadLog runs = read_in_runs(file.path(), block, min_bytes);
        expect_same_read(runs, whole,
                         fmt::format("{}: block {}, runs of {} bytes", c.name, block, min_bytes));
      }
    }
  }
}

// Random texts of the characters that matter, some after a well-formed header
// so that more records follow it: cutting them into runs anywhere must give
// exactly what one reader gives, records, positions and the first error alike.
TEST(CsvReaderRuns, RandomTextsCutAnywhereReadAlike) {
  const std::vector<std::string> alphabet = {"a",  "b",  ",",    ",", "\"",  "\"",
                                             "\r", "\n", "\r\n", "é", "\xC3"};
  std::mt19937 random(11);
  RunCounts counts;
  for (int round = 0; round < 600; ++round) {
    std::string text = round % 2 == 0 ? "h,i\n" : "";
    const int length = static_cast<int>(random() % 60);
    for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    TempFile file(text);
    auto reader = CsvReader::open(file.path(), 4);
    ASSERT_TRUE(reader);
    const ReadLog whole = read_all(std::move(*reader));
    for (std::size_t block : {1u, 2u, 7u}) {
      for (std::size_t min_bytes : {1u, 3u, 8u}) {
        const ReadLog runs = read_in_runs(file.path(), block, min_bytes, &counts);
        expect_same_read(runs, whole,
                         fmt::format("block {}, runs of {}: {:?}", block, min_bytes, text));
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
  // The texts did reach the runs, and records longer than the tiny blocks.
  EXPECT_GT(counts.runs, 300u);
  EXPECT_GT(counts.long_records, 300u);
}

// A record exactly at the limit is read and one a byte longer is refused, with
// the same error wherever it starts against the blocks the file is read in, read
// whole or in runs; the line break after it does not count.
TEST(CsvReaderRuns, TheRecordLimitHoldsWhereverTheRecordStarts) {
  constexpr std::size_t kLimit = 40;
  struct Shape {
    const char* name;
    std::string (*record)(std::size_t bytes);
    std::string (*field)(std::size_t bytes);  // what the record reads as
  };
  const Shape shapes[] = {
      {"plain", [](std::size_t bytes) { return std::string(bytes, 'x'); },
       [](std::size_t bytes) { return std::string(bytes, 'x'); }},
      {"quoted with breaks and quotes inside",
       [](std::size_t bytes) { return "\"\"\"\r\n" + std::string(bytes - 6, 'y') + "\""; },
       [](std::size_t bytes) { return "\"\r\n" + std::string(bytes - 6, 'y'); }},
  };
  std::size_t checked = 0;
  for (const Shape& shape : shapes) {
    for (const std::string line_break : {"\n", "\r\n", "\r", ""}) {
      for (std::size_t lead = 1; lead <= 33; ++lead) {
        for (const std::size_t bytes : {kLimit, kLimit + 1}) {
          std::string text = "a\n" + std::string(lead, 'z') + "\n" + shape.record(bytes);
          if (!line_break.empty()) text += line_break + "1" + line_break;
          const std::string context = fmt::format("{}, break {:?}, after {} bytes, {} bytes",
                                                  shape.name, line_break, lead, bytes);
          SCOPED_TRACE(context);
          TempFile file(text);
          auto reader = CsvReader::open(file.path(), CsvReader::kDefaultBlockSize, kLimit);
          ASSERT_TRUE(reader);
          const ReadLog whole = read_all(std::move(*reader));
          if (bytes == kLimit) {
            ASSERT_FALSE(whole.error);
            EXPECT_EQ(whole.records.size(), line_break.empty() ? 3u : 4u);
            EXPECT_EQ(whole.records[2], std::vector<std::string>{shape.field(bytes)});
          } else {
            ASSERT_TRUE(whole.error);
            EXPECT_EQ(whole.error->kind, CsvReadErrorKind::Io);
            EXPECT_EQ(whole.error->position, (CsvPosition{2, 3, 2 + lead + 1}));
            EXPECT_EQ(whole.error->detail, "record at line 3 is longer than 40 bytes");
            EXPECT_EQ(whole.records.size(), 2u);
          }
          for (std::size_t block : {1u, 7u, 16u, 64u}) {
            auto blocks = CsvReader::open(file.path(), block, kLimit);
            ASSERT_TRUE(blocks);
            expect_same_read(read_all(std::move(*blocks)), whole, fmt::format("block {}", block));
            for (std::size_t min_bytes : {1u, 9u, 50u}) {
              expect_same_read(read_in_runs(file.path(), block, min_bytes, nullptr, kLimit), whole,
                               fmt::format("block {}, runs of {}", block, min_bytes));
            }
          }
          ++checked;
          if (::testing::Test::HasFailure()) return;
        }
      }
    }
  }
  EXPECT_EQ(checked, 2u * 4 * 33 * 2);
}

// Reading runs holds a run and the reader's buffer, never the input, and
// never copies a record longer than a block: such a record ends the run before
// it, to be read where it stands. An endless one then fails at its first field
// too many, having taken only a bounded part of the input.
TEST(CsvReaderRuns, ARecordLongerThanABlockIsLeftOutOfTheRuns) {
  constexpr std::size_t kOffered = std::size_t{8} << 20;
  EndlessPipe pipe("a,b\n1,2\n\n3,4\nx,y,,", std::string(std::size_t{1} << 16, 'z'), kOffered);
  {
    CsvReader reader = CsvReader::from_fd(pipe.open_for_reading(), 16);
    ASSERT_TRUE(reader.read_record());
    CsvRawRecords raw;
    const auto first = reader.read_raw(raw, 1 << 22);
    ASSERT_TRUE(first);
    EXPECT_TRUE(*first);
    EXPECT_EQ(raw.bytes, "1,2\n\n3,4\n");
    EXPECT_TRUE(raw.long_record_next);
    const auto again = reader.read_raw(raw, 1 << 22);  // not read yet: stops at once
    ASSERT_TRUE(again);
    EXPECT_TRUE(*again);
    EXPECT_EQ(raw.bytes, "");
    EXPECT_EQ(raw.start, (CsvPosition{3, 5, 13}));
    EXPECT_TRUE(raw.long_record_next);
    const auto record = reader.read_record();
    ASSERT_FALSE(record);
    EXPECT_EQ(record.error().kind, CsvReadErrorKind::UnequalLengths);
    EXPECT_EQ(record.error().position, (CsvPosition{3, 5, 13}));
  }  // the reader closes the pipe, so the writer stops
  EXPECT_LT(pipe.written(), std::size_t{1} << 18);

  // A long record that is whole is read, and the runs go on after it.
  const std::string text = "a,b\n1,2\n\"" + std::string(100, 'q') + "\",x\n3,4\n";
  TempFile file(text);
  auto reader = CsvReader::open(file.path(), 16);
  ASSERT_TRUE(reader);
  ASSERT_TRUE(reader->read_record());
  CsvRawRecords raw;
  ASSERT_TRUE(reader->read_raw(raw, 1000));
  EXPECT_EQ(raw.bytes, "1,2\n");
  ASSERT_TRUE(raw.long_record_next);
  ASSERT_TRUE(reader->read_record());
  EXPECT_EQ(std::vector<std::string>(reader->fields().begin(), reader->fields().end()),
            (std::vector<std::string>{std::string(100, 'q'), "x"}));
  const auto rest = reader->read_raw(raw, 1000);
  ASSERT_TRUE(rest);
  EXPECT_TRUE(*rest);
  EXPECT_EQ(raw.bytes, "3,4\n");
  EXPECT_FALSE(raw.long_record_next);
  EXPECT_EQ(raw.start, (CsvPosition{3, 4, text.size() - 4}));
}

}  // namespace
}  // namespace platform
