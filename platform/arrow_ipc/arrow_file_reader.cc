/*
 * Reads the Arrow IPC file format either from a path, through PositionedFile, or from bytes the
 * caller supplies. Opening reads and checks the whole frame: the leading and closing magic, the
 * footer length, a verified footer flatbuffer, the decoded schema, and a block table whose entries
 * must lie inside the data and not overlap. Each read_batch then reads one block in a single read,
 * parses its message prefix, verifies the Message flatbuffer and hands the body to
 * decode_record_batch against the stored schema. The returned batch takes over the buffer its
 * views point into.
 */
#include "platform/arrow_ipc/arrow_file_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/arrow_ipc/arrow_format_generated.h"
#include "platform/arrow_ipc/batch_decoder.h"
#include "platform/arrow_ipc/field_layout.h"
#include "platform/arrow_ipc/positioned_file.h"

namespace platform {
namespace {

using arrow_detail::load;

constexpr std::string_view kMagic = "ARROW1";
// The 6-byte magic plus 2 bytes of padding.
constexpr std::size_t kLeadingBytes = 8;                   // the magic and two bytes of padding
// 4 + 6 = 10 bytes, so the smallest file that passes the size check is 18 bytes.
constexpr std::size_t kTrailingBytes = 4 + kMagic.size();  // footer length, magic
// Flatbuffers cannot address more than 2 GiB; larger metadata is corrupt anyway.
constexpr std::size_t kMaxFlatbuffer = 0x7FFFFFFF;

std::unexpected<ArrowError> failure(std::string message) {
  return std::unexpected(ArrowError::format(std::move(message)));
}

// Requires at + 6 <= bytes.size(). Callers pass the 8 leading bytes at 0 and the 10 trailing bytes
// at 4.
bool has_magic(std::span<const std::byte> bytes, std::size_t at) {
  return std::memcmp(bytes.data() + at, kMagic.data(), kMagic.size()) == 0;
}

// A flatbuffer from the file, copied when it does not start on an 8-byte boundary:
// the verifier checks alignment relative to the start, and the accessors load
// scalars in place.
class AlignedFlatbuffer {
 public:
  // An aligned buffer is used in place. Otherwise it is copied into whole 64-bit words, e.g. 13
  // bytes into 2 words, which are 8-aligned.
  explicit AlignedFlatbuffer(std::span<const std::byte> bytes) : size_(bytes.size()) {
    if (reinterpret_cast<std::uintptr_t>(bytes.data()) % 8 == 0) {
      data_ = reinterpret_cast<const std::uint8_t*>(bytes.data());
    } else {
      copy_.resize((bytes.size() + 7) / 8);
      std::memcpy(copy_.data(), bytes.data(), bytes.size());
      data_ = reinterpret_cast<const std::uint8_t*>(copy_.data());
    }
  }
  template <typename Table>
  const Table* verified_root() const {
    // Sizes at or past the limit are refused before the verifier runs.
    if (size_ >= kMaxFlatbuffer) return nullptr;
    flatbuffers::Verifier verifier(data_, size_);
    // A null identifier means no file identifier is checked; only the structure and the bounds are
    // verified.
    if (!verifier.VerifyBuffer<Table>(nullptr)) return nullptr;
    // The root points into data_, which may be copy_, so it is valid only while this object lives.
    return flatbuffers::GetRoot<Table>(data_);
  }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::vector<std::uint64_t> copy_;
};

bool supported(arrow_fb::MetadataVersion version) {
  return version == arrow_fb::MetadataVersion::V4 || version == arrow_fb::MetadataVersion::V5;
}

// Where one record batch lies: its message (length prefix and flatbuffer), then
// its body.
struct Block {
  // Footer offsets are checked in read_blocks, so end() stays within data_end and cannot overflow.
  std::uint64_t offset = 0;
  std::uint64_t metadata_length = 0;
  std::uint64_t body_length = 0;
  std::uint64_t end() const { return offset + metadata_length + body_length; }
};

}  // namespace

// Kept behind a unique_ptr and reached through it by every reader call.
struct ArrowFileReader::State {
  PositionedFile file;               // closed when reading bytes given by the caller
  std::span<const std::byte> bytes;  // the caller's bytes
  std::uint64_t size = 0;
  arrow_detail::DecodedSchema schema;
  std::vector<Block> blocks;

  // The bytes [offset, offset + length), which lie inside `size`: a view of the
  // caller's bytes, or read from the file into `storage` (8-byte aligned).
  [[nodiscard]] ArrowResult<std::span<const std::byte>> bytes_at(
      std::uint64_t offset, std::size_t length, std::unique_ptr<std::uint64_t[]>& storage) const;
  [[nodiscard]] ArrowResult<void> read_footer();
  [[nodiscard]] ArrowResult<void> read_blocks(const arrow_fb::Footer& footer,
                                              std::uint64_t data_end);
  [[nodiscard]] ArrowResult<ArrowRecordBatch> read_batch(const Block& block) const;
};

ArrowResult<std::span<const std::byte>> ArrowFileReader::State::bytes_at(
    std::uint64_t offset, std::size_t length, std::unique_ptr<std::uint64_t[]>& storage) const {
  // A reader over caller bytes has no open file, so it returns a view and leaves storage
  // untouched.
  if (!file.is_open()) return bytes.subspan(offset, length);
  // Each call replaces storage, so a span from an earlier call on the same storage is no longer
  // valid. read_footer finishes with each span before the next call.
  storage = std::make_unique_for_overwrite<std::uint64_t[]>((length + 7) / 8);
  auto* out = reinterpret_cast<std::byte*>(storage.get());
  if (auto read = file.read_at(offset, length, out); !read) return std::unexpected(read.error());
  return std::span<const std::byte>(out, length);
}

ArrowResult<void> ArrowFileReader::State::read_footer() {
  // With fewer bytes, even the magic at both ends cannot fit.
  if (size < kLeadingBytes + kTrailingBytes) {
    return failure(fmt::format("{} bytes are too few for an Arrow IPC file", size));
  }
  std::unique_ptr<std::uint64_t[]> storage;
  auto leading = bytes_at(0, kLeadingBytes, storage);
  if (!leading) return std::unexpected(std::move(leading.error()));
  if (!has_magic(*leading, 0)) return failure("not an Arrow IPC file: no leading ARROW1 magic");
  auto trailing = bytes_at(size - kTrailingBytes, kTrailingBytes, storage);
  if (!trailing) return std::unexpected(std::move(trailing.error()));
  // The closing magic follows the 4-byte footer length.
  if (!has_magic(*trailing, 4)) {
    return failure("no closing ARROW1 magic: the file is truncated or not in the IPC file format");
  }
  // Loaded before the next bytes_at call replaces the storage that trailing points into.
  const auto footer_length = load<std::int32_t>(trailing->data());
  // For example, a 100-byte file leaves room 82. A footer of 82 bytes then starts at 8, right
  // after the leading bytes.
  const std::uint64_t room = size - kLeadingBytes - kTrailingBytes;
  if (footer_length <= 0 || static_cast<std::uint64_t>(footer_length) > room) {
    return failure(
        fmt::format("footer length {} does not fit a file of {} bytes", footer_length, size));
  }
  // Also the end of the data region that all record batches must lie within.
  const std::uint64_t footer_start = size - kTrailingBytes - footer_length;
  auto footer_bytes = bytes_at(footer_start, static_cast<std::size_t>(footer_length), storage);
  if (!footer_bytes) return std::unexpected(std::move(footer_bytes.error()));
  // buffer and storage stay in scope through read_blocks, which reads the footer's block vector in
  // place.
  const AlignedFlatbuffer buffer(*footer_bytes);
  const auto* footer = buffer.verified_root<arrow_fb::Footer>();
  if (footer == nullptr) return failure("the footer is not valid metadata");
  if (!supported(footer->version())) {
    return failure(
        fmt::format("metadata version {} is not supported", static_cast<int>(footer->version())));
  }
  if (footer->schema() == nullptr) return failure("the footer has no schema");
  auto schema_read = arrow_detail::decode_schema(*footer->schema());
  if (!schema_read) return std::unexpected(std::move(schema_read.error()));
  // Stored before the blocks are read, because every read_batch decodes against it.
  schema = std::move(*schema_read);
  return read_blocks(*footer, footer_start);
}

// The record-batch blocks must lie between the leading magic and the footer and
// must not overlap, so that no byte of the file is read as two batches.
ArrowResult<void> ArrowFileReader::State::read_blocks(const arrow_fb::Footer& footer,
                                                      std::uint64_t data_end) {
  // A footer without a record-batch list opens as a file with zero batches.
  const auto* list = footer.record_batches();
  const std::size_t count = list != nullptr ? list->size() : 0;
  blocks.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Block: offset (int64), metadata length (int32, 4 bytes padding), body length.
    const auto* at = reinterpret_cast<const std::byte*>(list->Data()) + i * 24;
    const auto offset = load<std::int64_t>(at);
    const auto metadata_length = load<std::int32_t>(at + 8);
    const auto body_length = load<std::int64_t>(at + 16);
    // The checks are ordered so that no subtraction underflows. offset <= data_end comes first,
    // then metadata within the rest, then body within what remains. With data_end 100, offset 40,
    // metadata 30 and body 31, 31 > 30 fails. An offset below 8 would overlap the leading magic.
    if (offset < static_cast<std::int64_t>(kLeadingBytes) || metadata_length <= 0 ||
        body_length < 0 || static_cast<std::uint64_t>(offset) > data_end ||
        static_cast<std::uint64_t>(metadata_length) > data_end - offset ||
        static_cast<std::uint64_t>(body_length) > data_end - offset - metadata_length) {
      return failure(fmt::format("record batch {} lies outside the file's data", i));
    }
    blocks.push_back(Block{static_cast<std::uint64_t>(offset),
                           static_cast<std::uint64_t>(metadata_length),
                           static_cast<std::uint64_t>(body_length)});
  }
  // A sorted copy is used so that blocks keeps the footer's order for read_batch(index).
  std::vector<Block> sorted = blocks;
  std::sort(sorted.begin(), sorted.end(),
            [](const Block& a, const Block& b) { return a.offset < b.offset; });
  // After sorting, comparing neighbours is enough. A block may begin exactly where the previous
  // one ends, and two blocks at the same offset fail because metadata is never empty.
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    if (sorted[i].offset < sorted[i - 1].end()) return failure("record batches overlap");
  }
  return {};
}

ArrowResult<ArrowRecordBatch> ArrowFileReader::State::read_batch(const Block& block) const {
  // The block in one read: a batch read from the file holds these bytes.
  std::unique_ptr<std::uint64_t[]> storage;
  // Metadata and body are read together, and this storage later goes to the batch.
  auto block_bytes = bytes_at(block.offset, block.end() - block.offset, storage);
  if (!block_bytes) return std::unexpected(std::move(block_bytes.error()));
  // The message: 0xFFFFFFFF, its length and the flatbuffer; files from before
  // Arrow 0.15 leave out the 0xFFFFFFFF.
  const auto message = block_bytes->subspan(0, block.metadata_length);
  // Eight bytes are needed for the marker and the length, even when there is no marker.
  if (message.size() < 8) return failure("message too short");
  std::size_t start = 4;
  auto length = load<std::int32_t>(message.data());
  // -1 as an int32 is 0xFFFFFFFF, so the length follows it and the flatbuffer starts at 8.
  if (length == -1) {
    start = 8;
    length = load<std::int32_t>(message.data() + 4);
  }
  // For example, 64 metadata bytes with the marker allow a length of at most 56. Bytes after the
  // flatbuffer are allowed as padding.
  if (length <= 0 || static_cast<std::uint64_t>(length) > message.size() - start) {
    return failure("message length does not fit its block");
  }
  const AlignedFlatbuffer buffer(message.subspan(start, static_cast<std::size_t>(length)));
  const auto* root = buffer.verified_root<arrow_fb::Message>();
  if (root == nullptr) return failure("the message is not valid metadata");
  if (!supported(root->version())) {
    return failure(
        fmt::format("metadata version {} is not supported", static_cast<int>(root->version())));
  }
  // Any other header, such as a schema or dictionary message, is refused.
  const auto* batch = root->header_as_RecordBatch();
  if (batch == nullptr) return failure("the block does not hold a record batch");
  // The message may claim less body than the block holds, and the extra bytes are ignored. It may
  // not claim more.
  if (root->body_length() < 0 ||
      static_cast<std::uint64_t>(root->body_length()) > block.body_length) {
    return failure("the message body does not fit its block");
  }
  // The body starts after all metadata_length bytes, including any padding after the flatbuffer.
  const auto body =
      block_bytes->subspan(block.metadata_length, static_cast<std::size_t>(root->body_length()));
  auto decoded = arrow_detail::decode_record_batch(*batch, root->version(), body, schema);
  // The batch's column views point into these bytes, so the batch keeps them. With caller bytes,
  // storage is still null and the views point into the caller's bytes.
  if (decoded) decoded->hold(std::move(storage));
  return decoded;
}

// All validation of the frame and the block table happens here, once. Batches are decoded only
// when asked for.
ArrowResult<ArrowFileReader> ArrowFileReader::open(const std::filesystem::path& path) {
  auto file = PositionedFile::open(path);
  if (!file) return std::unexpected(std::move(file.error()));
  auto state = std::make_unique<State>();
  state->file = std::move(*file);
  state->size = state->file.size();
  if (auto read = state->read_footer(); !read) return std::unexpected(std::move(read.error()));
  return ArrowFileReader(std::move(state));
}

// Only the span is stored, not a copy, so the caller's bytes must outlive the reader and every
// batch read from it.
ArrowResult<ArrowFileReader> ArrowFileReader::from_bytes(std::span<const std::byte> bytes) {
  auto state = std::make_unique<State>();
  state->bytes = bytes;
  state->size = bytes.size();
  if (auto read = state->read_footer(); !read) return std::unexpected(std::move(read.error()));
  return ArrowFileReader(std::move(state));
}

// Defined here, where State is complete, as the unique_ptr's destructor requires.
ArrowFileReader::ArrowFileReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
ArrowFileReader::ArrowFileReader(ArrowFileReader&&) noexcept = default;
ArrowFileReader& ArrowFileReader::operator=(ArrowFileReader&&) noexcept = default;
ArrowFileReader::~ArrowFileReader() = default;

const ArrowSchema& ArrowFileReader::schema() const { return state_->schema.schema; }

std::size_t ArrowFileReader::batch_count() const { return state_->blocks.size(); }

// Errors of either kind keep their kind, and their message gains the batch index as a prefix.
ArrowResult<ArrowRecordBatch> ArrowFileReader::read_batch(std::size_t index) const {
  if (index >= state_->blocks.size()) {
    return failure(fmt::format("record batch {} does not exist", index));
  }
  auto batch = state_->read_batch(state_->blocks[index]);
  if (!batch)
    batch.error().message = fmt::format("record batch {}: {}", index, batch.error().message);
  return batch;
}

}  // namespace platform
