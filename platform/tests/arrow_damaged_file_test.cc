// The reader on damaged and hostile files: every case gives an error, none crashes
// or reads outside the file (the sanitizer build checks the second part).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "arrow_test_files.h"
#include "platform/arrow_ipc/arrow_file_reader.h"
#include "platform/arrow_ipc/arrow_format_generated.h"
#include "platform/text/utf8.h"

namespace platform {
namespace {

using testing::BatchSpec;
using testing::Bytes;
using testing::FieldSpec;
using testing::FileSpec;
using Type = FieldSpec::Type;

// The largest int64, used where an offset plus a length must overflow.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// The error of opening the file or of reading its first unreadable batch; empty
// when the whole file reads.
std::string first_error(const Bytes& bytes) {
  // Stops at the first failure: an open error hides every batch, and no batch after a failing one
  // is tried.
  const auto reader = ArrowFileReader::from_bytes(bytes);
  if (!reader) return reader.error().message;
  for (std::size_t b = 0; b < reader->batch_count(); ++b) {
    const auto batch = reader->read_batch(b);
    if (!batch) return batch.error().message;
  }
  return {};
}

// Reads every cell of every readable column, checking that texts lie inside the
// file and are valid UTF-8; a damaged file must either fail or give sound cells.
void read_every_cell(const Bytes& bytes) {
  const auto reader = ArrowFileReader::from_bytes(bytes);
  if (!reader) return;
  // begin and end bound the file's bytes, so each text view can be checked to lie within them.
  const auto* begin = reinterpret_cast<const char*>(bytes.data());
  const auto* end = begin + bytes.size();
  double sum = 0;
  for (std::size_t b = 0; b < reader->batch_count(); ++b) {
    const auto batch = reader->read_batch(b);
    if (!batch) continue;
    for (const ArrowColumn& column : batch->columns()) {
      // Each column must hold exactly the batch's rows; otherwise the cell loop below would index
      // past a shorter column.
      ASSERT_EQ(column.length(), batch->row_count());
      for (std::size_t row = 0; row < column.length(); ++row) {
        // Every typed accessor is tried, but only the one matching the column's storage yields a
        // column; a cell without a value adds zero.
        if (auto c = column.int32()) sum += c->cell(row).value_or(0);
        if (auto c = column.int64()) sum += static_cast<double>(c->cell(row).value_or(0));
        if (auto c = column.uint32()) sum += c->cell(row).value_or(0);
        if (auto c = column.float64()) sum += c->cell(row).value_or(0);
        if (auto c = column.boolean()) sum += c->cell(row).value_or(false);
        if (auto c = column.utf8(); c && c->is_valid(row)) {
          const std::string_view text = c->value(row);
          // An empty text may carry any pointer, so only non-empty texts are checked against the
          // file's bounds.
          ASSERT_TRUE(text.empty() || (text.data() >= begin && text.data() + text.size() <= end));
          ASSERT_TRUE(
              is_valid_utf8(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
          sum += static_cast<double>(text.size());
        }
      }
    }
  }
  // A volatile store keeps the sum, and with it every cell read above, from being treated as
  // unused.
  volatile double keep = sum;  // the loads are the point
  (void)keep;
}

FileSpec utf8_file(const std::vector<std::string>& values) {
  // One Utf8 column named text, holding a single batch of the given values.
  return FileSpec{.fields = {{.name = "text", .type = Type::kUtf8}},
                  .batches = {testing::utf8_batch(values)}};
}

// A Utf8 column with explicit offsets and data.
FileSpec utf8_raw(std::initializer_list<std::int32_t> offsets, std::string_view data) {
  // n offsets describe n - 1 rows, so {0, 3, 2} is two rows with no check that the offsets make
  // sense.
  const auto length = static_cast<std::int64_t>(offsets.size()) - 1;
  // The node claims no nulls and the validity buffer is empty, so only the offsets and the data
  // can make the batch fail.
  BatchSpec batch{.length = length,
                  .nodes = {{length, 0}},
                  .buffers = {Bytes(), testing::values_of(offsets), testing::text_of(data)}};
  return FileSpec{.fields = {{.name = "text", .type = Type::kUtf8}}, .batches = {batch}};
}

struct HostileCase {
  std::string name;
  FileSpec layout;
  std::string error;  // a part of the expected message
};

FileSpec with_batch(FileSpec layout, void (*change)(BatchSpec&)) {
  // Only the first batch is changed; the layout arrives by value, so the base file stays sound for
  // the next case.
  change(layout.batches.front());
  return layout;
}

std::vector<HostileCase> hostile_batches() {
  // Most cases start from this sound three-row Int32 file and change one thing, so the named fault
  // is the only one present.
  const FileSpec int32 = testing::int32_file({1, 2, 3});
  return {
      {"more rows than values",
       with_batch(int32,
                  [](BatchSpec& b) {
                    // Four rows over three Int32 values leave the values buffer four bytes short.
                    b.length = 4, b.nodes = {{4, 0}};
                  }),
       "values too short"},
      {"column length differs from the batch",
       with_batch(int32,
                  [](BatchSpec& b) {
                    // The node says 2 rows while the batch says 3.
                    b.nodes = {{2, 0}};
                  }),
       "2 rows in a batch of 3"},
      {"null count above the length",
       with_batch(int32,
                  [](BatchSpec& b) {
                    // A null count must lie between 0 and the length; 4 exceeds the 3 rows.
                    b.nodes = {{3, 4}};
                  }),
       "bad null count"},
      {"negative null count",
       with_batch(int32,
                  [](BatchSpec& b) {
                    // -1 is below zero, so it must be refused in the same way as the count of 4.
                    b.nodes = {{3, -1}};
                  }),
       "bad null count"},
      {"nulls without a bitmap",
       with_batch(int32,
                  [](BatchSpec& b) {
                    // One null is claimed, but the validity buffer is empty, so no bit says which
                    // row is null.
                    b.nodes = {{3, 1}};
                  }),
       "validity bitmap too short"},
      {"negative row count",
       with_batch(int32,
                  [](BatchSpec& b) {
                    // The length must be refused as negative, not reported as some buffer being
                    // too short for it.
                    b.length = -1, b.nodes = {{-1, 0}};
                  }),
       "negative row count"},
      {"buffer past the body",
       with_batch(int32,
                  [](BatchSpec& b) {
                    // Each range is an offset and a length within the batch body; 1000 bytes
                    // reaches past the body.
                    b.buffer_ranges = {{{0, 0}, {0, 1000}}};
                  }),
       "outside the batch body"},
      {"negative buffer offset",
       with_batch(int32,
                  [](BatchSpec& b) {
                    // A negative offset would start before the body.
                    b.buffer_ranges = {{{0, 0}, {-8, 16}}};
                  }),
       "outside the batch body"},
      {"negative buffer length",
       with_batch(int32,
                  [](BatchSpec& b) {
                    // A negative length would end the buffer before it starts.
                    b.buffer_ranges = {{{0, 0}, {0, -1}}};
                  }),
       "outside the batch body"},
      {"buffer end overflows",
       with_batch(int32,
                  [](BatchSpec& b) {
                    // 8 + kMax overflows int64, so the reader must refuse the range rather than
                    // wrap to a small end.
                    b.buffer_ranges = {{{0, 0}, {8, kMax}}};
                  }),
       "outside the batch body"},
      {"overlapping buffers",
       with_batch(utf8_file({"ab", "cd"}),
                  [](BatchSpec& b) {
                    // The data range at offset 8 with length 4 lies inside the offsets range from
                    // 0 to 12.
                    b.buffer_ranges = {{{0, 0}, {0, 12}, {8, 4}}};
                  }),
       "buffers overlap"},
      {"fewer field nodes than fields", with_batch(int32, [](BatchSpec& b) { b.nodes.clear(); }),
       "fewer field nodes"},
      {"fewer buffers than the layout",
       with_batch(int32, [](BatchSpec& b) { b.buffers.resize(1); }), "fewer buffers"},
      {"compressed batch", with_batch(int32, [](BatchSpec& b) { b.compressed = true; }),
       "compressed"},
      {"batch of metadata version V3", with_batch(int32, [](BatchSpec& b) { b.version = 2; }),
       "metadata version 2 is not supported"},
      {"bool values shorter than the rows",
       FileSpec{.fields = {{.name = "flag", .type = Type::kBool}},
                .batches = {{.length = 9, .nodes = {{9, 0}}, .buffers = {Bytes(), Bytes(1)}}}},
       "values too short"},
      {"float64 values shorter than the rows",
       FileSpec{.fields = {{.name = "x", .type = Type::kFloat64}},
                .batches = {{.length = 2, .nodes = {{2, 0}}, .buffers = {Bytes(), Bytes(15)}}}},
       "values too short"},
      {"offsets descend", utf8_raw({0, 3, 2}, "abc"), "offsets not ascending"},
      {"offsets rise past a later one", utf8_raw({0, 4, 2, 4}, "abcd"), "offsets not ascending"},
      {"last offset past the data", utf8_raw({0, 2, 10}, "abcd"), "offsets outside the data"},
      {"negative first offset", utf8_raw({-1, 2, 3}, "abc"), "offsets outside the data"},
      {"offsets shorter than the rows",
       with_batch(utf8_file({"a", "b"}), [](BatchSpec& b) { b.buffers[1].resize(8); }),
       "offsets too short"},
      {"invalid UTF-8 byte", utf8_raw({0, 1, 2}, "a\xFF"), "not valid UTF-8"},
      {"overlong UTF-8 form", utf8_raw({0, 2}, "\xC0\xAF"), "not valid UTF-8"},
      {"UTF-8 surrogate", utf8_raw({0, 3}, "\xED\xA0\x80"), "not valid UTF-8"},
      {"UTF-8 above U+10FFFF", utf8_raw({0, 4}, "\xF4\x90\x80\x80"), "not valid UTF-8"},
      {"truncated UTF-8 character", utf8_raw({0, 2}, "a\xE2"), "not valid UTF-8"},
      {"offset inside a character", utf8_raw({0, 1, 2}, "\xC3\xA9"), "inside a UTF-8 character"},
      {"view type without buffer counts",
       FileSpec{.fields = {{.name = "view", .type = Type::kUtf8View}},
                .batches = {{.length = 0, .nodes = {{0, 0}}, .buffers = {Bytes(), Bytes()}}}},
       "missing variadic buffer count"},
      {"view type with a negative buffer count",
       FileSpec{.fields = {{.name = "view", .type = Type::kUtf8View}},
                .batches = {{.length = 0,
                             .nodes = {{0, 0}},
                             .buffers = {Bytes(), Bytes()},
                             .variadic_counts = {-1}}}},
       "bad variadic buffer count"},
  };
}

TEST(ArrowDamagedFile, HostileBatchesAreBatchErrors) {
  // Each case must open, since the damage lies only in the batch, and then fail at read_batch(0)
  // with a format error that contains the case's text.
  for (const HostileCase& hostile : hostile_batches()) {
    const Bytes bytes = testing::build_arrow_file(hostile.layout);
    const auto reader = ArrowFileReader::from_bytes(bytes);
    ASSERT_TRUE(reader.has_value()) << hostile.name << ": " << reader.error().message;
    const auto batch = reader->read_batch(0);
    ASSERT_FALSE(batch.has_value()) << hostile.name;
    EXPECT_EQ(batch.error().kind, ArrowError::Kind::kFormat);
    EXPECT_NE(batch.error().message.find(hostile.error), std::string::npos)
        << hostile.name << ": " << batch.error().message;
    // rfind from position 0 is a prefix test: the message must begin by naming batch 0.
    EXPECT_EQ(batch.error().message.rfind("record batch 0: ", 0), 0U) << batch.error().message;
  }
}

TEST(ArrowDamagedFile, SoundVariantsOfTheHostileCasesRead) {
  // Guards the cases above against failing for another reason than the one named.
  EXPECT_EQ(first_error(testing::build_arrow_file(testing::int32_file({1, 2, 3}))), "");
  // These are the sound counterparts of the offset-inside-a-character and above-U+10FFFF cases:
  // the same shape, but with valid bytes and offsets.
  EXPECT_EQ(first_error(testing::build_arrow_file(utf8_raw({0, 2, 3}, "\xC3\xA9x"))), "");
  EXPECT_EQ(first_error(testing::build_arrow_file(utf8_raw({0, 4}, "\xF4\x8F\xBF\xBF"))), "");
  const FileSpec no_rows{
      .fields = {{.name = "text", .type = Type::kUtf8}},
      .batches = {{.length = 0, .nodes = {{0, 0}}, .buffers = {Bytes(), Bytes(), Bytes()}}}};
  EXPECT_EQ(first_error(testing::build_arrow_file(no_rows)), "");  // no rows, no offsets
  // A file built with legacy_prefix set must read like any other.
  FileSpec legacy = utf8_file({"old", "prefix"});
  legacy.legacy_prefix = true;
  EXPECT_EQ(first_error(testing::build_arrow_file(legacy)), "");
}

TEST(ArrowDamagedFile, UnionsOfMetadataV4CarryAValidityBuffer) {
  // [sparse union of one Int32 child][Int32]: in V4 the union has a validity
  // bitmap before its type ids, in V5 it has none; the Int32 after it must read.
  for (const std::int16_t version : {3, 4}) {
    // Only version 3 gets the union's validity buffer, so the two layouts differ in that buffer
    // alone; if the reader miscounted the union's buffers for either version, the after column
    // would read from the wrong buffer.
    std::vector<Bytes> buffers;
    if (version == 3) buffers.push_back(Bytes());  // union validity
    // Two bytes of type ids, one per row.
    buffers.push_back(Bytes(2));                   // type ids
    buffers.push_back(Bytes());                    // child validity
    buffers.push_back(testing::values_of<std::int32_t>({7, 8}));
    buffers.push_back(Bytes());
    buffers.push_back(testing::values_of<std::int32_t>({40, 41}));
    FileSpec layout{.fields = {{.name = "union",
                                .type = Type::kSparseUnion,
                                .children = {{.name = "i", .type = Type::kInt32}}},
                               {.name = "after", .type = Type::kInt32}},
                    .batches = {{.length = 2,
                                 .nodes = {{2, 0}, {2, 0}, {2, 0}},
                                 .buffers = buffers,
                                 .version = version}},
                    .version = version};
    const Bytes bytes = testing::build_arrow_file(layout);
    const auto reader = ArrowFileReader::from_bytes(bytes);
    ASSERT_TRUE(reader.has_value()) << reader.error().message;
    const auto batch = reader->read_batch(0);
    ASSERT_TRUE(batch.has_value()) << batch.error().message;
    // Row 1 of the column after the union must be 41, from its own buffer, not 8 from the union's
    // child.
    EXPECT_EQ(batch->column(1).int32()->cell(1), 41) << "version " << version;
  }
}

TEST(ArrowDamagedFile, RunEndEncodedColumnsAreSteppedOverWithTheirChildren) {
  // [run-end encoded: run ends Int32, values Utf8][Int32]: the parent has no
  // buffers, its children have theirs; the Int32 after it must read.
  const std::vector<Bytes> buffers = {Bytes(),
                                      testing::values_of<std::int32_t>({2}),  // run ends
                                      Bytes(),
                                      testing::values_of<std::int32_t>({0, 1}),
                                      testing::text_of("x"),  // values
                                      Bytes(),
                                      testing::values_of<std::int32_t>({5, 6})};
  // Nodes: the parent's 2 rows, one entry in each child, then the after column's 2 rows; the
  // single run end 2 covers both rows with the one value.
  const FileSpec layout{
      .fields = {{.name = "runs",
                  .type = Type::kRunEndEncoded,
                  .children = {{.name = "run_ends", .type = Type::kInt32},
                               {.name = "values", .type = Type::kUtf8}}},
                 {.name = "after", .type = Type::kInt32}},
      .batches = {{.length = 2, .nodes = {{2, 0}, {1, 0}, {1, 0}, {2, 0}}, .buffers = buffers}}};
  const Bytes bytes = testing::build_arrow_file(layout);
  const auto reader = ArrowFileReader::from_bytes(bytes);
  ASSERT_TRUE(reader.has_value()) << reader.error().message;
  EXPECT_EQ(reader->schema().fields[0].type, "RunEndEncoded");
  const auto batch = reader->read_batch(0);
  ASSERT_TRUE(batch.has_value()) << batch.error().message;
  // The run-end column reads as other storage rather than being taken apart.
  EXPECT_EQ(batch->column(0).storage(), ArrowStorage::kOther);
  // 6 is in the last buffer only, so reading it shows that all of the children's buffers were
  // skipped.
  EXPECT_EQ(batch->column(1).int32()->cell(1), 6);
}

TEST(ArrowDamagedFile, BadSchemasAreOpenErrors) {
  // Each damaged file is a copy of a sound one-row Int32 file with one change.
  FileSpec no_type = testing::int32_file({1});
  no_type.fields.front().type = Type::kNoType;
  FileSpec big_endian = testing::int32_file({1});
  big_endian.big_endian = true;
  FileSpec old_footer = testing::int32_file({1});
  old_footer.version = 2;
  // A name is shown as one short line, however long, whatever it holds.
  FileSpec long_name = no_type;
  // A newline followed by 100000 bytes: the expected message shows the newline escaped, 61 more
  // bytes, an ellipsis and the full size, 1 + 1 + 100000 = 100002 bytes.
  long_name.fields.front().name = "a\n" + std::string(100'000, 'n');
  // Each case must fail at open, not at a batch, with a message containing the given text.
  for (const auto& [layout, error] : std::vector<std::pair<FileSpec, std::string>>{
           {no_type, "field \"value\": no type"},
           {long_name, "field \"a\\n" + std::string(61, 'n') + "\u2026(100002 bytes)\": no type"},
           {big_endian, "big-endian"},
           {old_footer, "metadata version 2 is not supported"}}) {
    const auto reader = ArrowFileReader::from_bytes(testing::build_arrow_file(layout));
    ASSERT_FALSE(reader.has_value()) << error;
    EXPECT_NE(reader.error().message.find(error), std::string::npos) << reader.error().message;
  }
}

// Rewrites the footer's record-batch blocks in place.
Bytes with_blocks(Bytes bytes, void (*change)(arrow_fb::Block** blocks, std::size_t count)) {
  // The file ends with the footer length in four bytes and then six more bytes, so the length sits
  // 10 bytes from the end and the footer lies just before it.
  std::int32_t footer_length = 0;
  std::memcpy(&footer_length, bytes.data() + bytes.size() - 10, 4);
  // The copy of the footer is changed and written back over the same bytes; changing scalars in
  // place keeps the footer's size, so the rest of the file stays where it was.
  Bytes footer(bytes.end() - 10 - footer_length, bytes.end() - 10);
  auto* blocks = arrow_fb::GetMutableFooter(footer.data())->mutable_record_batches();
  std::vector<arrow_fb::Block*> pointers;
  // Pointers to every block let one change relate several blocks to each other.
  for (flatbuffers::uoffset_t i = 0; i < blocks->size(); ++i) {
    pointers.push_back(blocks->GetMutableObject(i));
  }
  change(pointers.data(), pointers.size());
  std::memcpy(bytes.data() + bytes.size() - 10 - footer_length, footer.data(), footer.size());
  return bytes;
}

// memcpy stores at any offset without an alignment requirement.
void set_le32(Bytes& bytes, std::size_t at, std::int32_t value) {
  std::memcpy(bytes.data() + at, &value, 4);
}

TEST(ArrowDamagedFile, BadFramesAndFootersAreOpenErrors) {
  // Two batches, so that blocks can be set against each other.
  FileSpec two_batches = testing::int32_file({1, 2, 3});
  two_batches.batches.push_back(two_batches.batches.front());
  const Bytes good = testing::build_arrow_file(two_batches);
  // The undamaged file must read, so each failure below comes from its one change.
  ASSERT_EQ(first_error(good), "");
  const std::size_t footer_at = good.size() - 10;

  std::vector<std::pair<std::string, Bytes>> cases;
  Bytes bytes = good;
  // Changing the first byte spoils the leading magic; changing the last spoils the closing one.
  bytes[0] = std::byte{'B'};
  cases.emplace_back("leading magic", bytes);
  bytes = good;
  bytes[good.size() - 1] = std::byte{'2'};
  cases.emplace_back("closing magic", bytes);
  // Zero, negative lengths, the int32 maximum and the whole file's size each place the footer
  // outside the bytes that can hold it.
  for (const std::int32_t length : {0, -1, -100, std::numeric_limits<std::int32_t>::max(),
                                    static_cast<std::int32_t>(good.size())}) {
    bytes = good;
    set_le32(bytes, footer_at, length);
    cases.emplace_back("footer length " + std::to_string(length), bytes);
  }
  bytes = good;
  std::int32_t footer_length = 0;
  std::memcpy(&footer_length, good.data() + footer_at, 4);
  // The footer's first four bytes are its root offset; this value points far past the footer.
  set_le32(bytes, footer_at - static_cast<std::size_t>(footer_length), 0x7FFFFFF0);
  cases.emplace_back("footer root offset", bytes);
  cases.emplace_back(
      "block inside the leading magic",
      with_blocks(good, [](arrow_fb::Block** b, std::size_t) { b[0]->mutate_offset(4); }));
  cases.emplace_back("block past the data", with_blocks(good, [](arrow_fb::Block** b, std::size_t) {
                       // Eight more body bytes carry the second block past the end of the batch
                       // data.
                       b[1]->mutate_body_length(b[1]->body_length() + 8);
                     }));
  cases.emplace_back("negative metadata length",
                     with_blocks(good, [](arrow_fb::Block** b, std::size_t) {
                       // A negative metadata length would end the block's message before it
                       // starts.
                       b[0]->mutate_meta_data_length(-8);
                     }));
  cases.emplace_back("huge body length", with_blocks(good, [](arrow_fb::Block** b, std::size_t) {
                       // kMax as a body length overflows once it is added to the offset and the
                       // metadata length.
                       b[0]->mutate_body_length(kMax);
                     }));
  cases.emplace_back("overlapping blocks", with_blocks(good, [](arrow_fb::Block** b, std::size_t) {
                       // The second block copies the first one's offset and lengths, so both claim
                       // the same bytes.
                       b[1]->mutate_offset(b[0]->offset());
                       b[1]->mutate_meta_data_length(b[0]->meta_data_length());
                       b[1]->mutate_body_length(b[0]->body_length());
                     }));
  for (const auto& [name, damaged] : cases) {
    const auto reader = ArrowFileReader::from_bytes(damaged);
    // Only open is tried: each of these files must be refused before any batch is read.
    EXPECT_FALSE(reader.has_value()) << name;
  }
}

TEST(ArrowDamagedFile, BlockOverAnotherMessageIsABatchError) {
  FileSpec layout = testing::int32_file({1, 2, 3});
  // With the schema message written after the leading magic, offset 8 points the block at a
  // message that is not a record batch; the footer is otherwise sound, so only read_batch may
  // fail.
  layout.leading_schema = true;
  // Point the batch's block at the schema message right after the leading magic.
  const Bytes bytes = with_blocks(testing::build_arrow_file(layout),
                                  [](arrow_fb::Block** b, std::size_t) { b[0]->mutate_offset(8); });
  const auto reader = ArrowFileReader::from_bytes(bytes);
  ASSERT_TRUE(reader.has_value()) << reader.error().message;
  const auto batch = reader->read_batch(0);
  ASSERT_FALSE(batch.has_value());
  EXPECT_NE(batch.error().message.find("not"), std::string::npos) << batch.error().message;
}

// Sound fixture files; each truncation and byte flip below starts from one of them.
const std::vector<const char*> kFixtures = {"accepted_types.arrow", "stepped_over.arrow",
                                            "cell_readers.arrow", "many_batches.arrow",
                                            "no_batches.arrow"};

TEST(ArrowDamagedFile, EveryTruncationFailsToOpen) {
  for (const char* name : kFixtures) {
    const Bytes whole = testing::read_file_bytes(testing::arrow_fixture(name));
    // Every proper prefix, from empty to one byte short, must fail to open, since at least the
    // last byte of the closing bytes is lost.
    for (std::size_t size = 0; size < whole.size(); ++size) {
      const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
      ASSERT_FALSE(ArrowFileReader::from_bytes(cut).has_value()) << name << " cut to " << size;
    }
  }
}

TEST(ArrowDamagedFile, DataCutShortUnderAnIntactFooterFails) {
  // Keeps the footer and drops the data from byte `cut` on: a file whose batches
  // were cut off by an interrupted copy. The last batch always ends past the data.
  for (const char* name : {"accepted_types.arrow", "many_batches.arrow"}) {
    const Bytes whole = testing::read_file_bytes(testing::arrow_fixture(name));
    std::int32_t footer_length = 0;
    std::memcpy(&footer_length, whole.data() + whole.size() - 10, 4);
    const std::size_t footer_at = whole.size() - 10 - static_cast<std::size_t>(footer_length);
    const std::size_t data_end = footer_at - 8;  // apache-arrow ends the data with 8 bytes of EOS
    // cut starts at 8 to keep the leading magic; each damaged file is the first cut bytes followed
    // by the original footer and closing bytes, so the footer's blocks point past what is left.
    for (std::size_t cut = 8; cut < data_end; ++cut) {
      Bytes damaged(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
      damaged.insert(damaged.end(), whole.begin() + static_cast<std::ptrdiff_t>(footer_at),
                     whole.end());
      ASSERT_FALSE(ArrowFileReader::from_bytes(damaged).has_value()) << name << " cut at " << cut;
    }
  }
}

TEST(ArrowDamagedFile, FlippedBytesNeverBreakTheReader) {
  for (const char* name : {"accepted_types.arrow", "stepped_over.arrow"}) {
    const Bytes whole = testing::read_file_bytes(testing::arrow_fixture(name));
    for (std::size_t at = 0; at < whole.size(); ++at) {
      Bytes damaged = whole;
      // XOR with 0xFF flips all eight bits of one byte, one byte of the file at a time.
      damaged[at] ^= std::byte{0xFF};
      read_every_cell(damaged);
      // A failed assertion in read_every_cell returns only from that function, so the test checks
      // for a fatal failure itself and names the flipped byte.
      if (::testing::Test::HasFatalFailure()) FAIL() << name << " flipped at " << at;
    }
  }
}

TEST(ArrowDamagedFile, FuzzerSeedsAndFindings) {
  // fuzz/arrow-reader/ holds extra seeds (seed-*) and the inputs of earlier fuzzer
  // findings; the sanitizer build checks that they still read soundly.
  const auto folder = std::filesystem::path(CORVANE_SOURCE_DIR) / "fuzz/arrow-reader";
  // Each entry in the folder is read; whether it opens is not checked, only that any cells it
  // yields are sound.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    read_every_cell(testing::read_file_bytes(entry.path()));
    if (::testing::Test::HasFatalFailure()) FAIL() << entry.path();
  }
}

}  // namespace
}  // namespace platform
