#include "platform/arrow_ipc/batch_decoder.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/text/shown_text.h"
#include "platform/text/utf8.h"

namespace platform::arrow_detail {
namespace {

// A buffer of the body, checked to lie inside it.
struct Region {
  const std::byte* data = nullptr;
  std::uint64_t size = 0;
};

// FieldNode and Buffer are pairs of 64-bit integers. The verifier checks a vector's
// elements for 4-byte alignment only, so 64-bit elements are read bytewise.
struct Pair {
  std::int64_t first;
  std::int64_t second;
};
Pair pair_at(const std::uint8_t* vector_data, std::size_t index) {
  const auto* at = reinterpret_cast<const std::byte*>(vector_data) + index * 16;
  return {load<std::int64_t>(at), load<std::int64_t>(at + 8)};
}

std::unexpected<ArrowError> failure(std::string message) {
  return std::unexpected(ArrowError::format(std::move(message)));
}

std::uint64_t bitmap_bytes(std::uint64_t length) { return length / 8 + (length % 8 != 0); }

// Checks a Utf8 column's offsets (ascending, inside the data, on character
// boundaries) and its text (valid UTF-8), so that every cell is a valid text.
std::optional<std::string> check_text_cells(Region offsets, Region data, std::uint64_t length) {
  const auto offset_at = [&](std::uint64_t i) { return load<std::int32_t>(offsets.data + i * 4); };
  const std::int32_t first = offset_at(0);
  const std::int32_t last = offset_at(length);
  if (first < 0 || last < first || static_cast<std::uint64_t>(last) > data.size) {
    return "offsets outside the data";
  }
  // No early exit: the loop stays a tight scan, and a bad file is rare.
  bool ascending = true;
  std::int32_t previous = first;
  for (std::uint64_t i = 1; i <= length; ++i) {
    const std::int32_t offset = offset_at(i);
    ascending &= offset >= previous;
    previous = offset;
  }
  if (!ascending) return "offsets not ascending";

  const auto* text = reinterpret_cast<const unsigned char*>(data.data);
  const auto size = static_cast<std::size_t>(last - first);
  if (is_ascii(text + first, size)) return std::nullopt;  // every offset is a boundary
  if (!is_valid_utf8(text + first, size)) return "text is not valid UTF-8";
  for (std::uint64_t i = 0; i < length; ++i) {
    const std::int32_t offset = offset_at(i);
    if (offset < last && is_utf8_continuation(text[offset])) {
      return fmt::format("value {} starts inside a UTF-8 character", i);
    }
  }
  return std::nullopt;
}

class Decoder {
 public:
  Decoder(const arrow_fb::RecordBatch& batch, arrow_fb::MetadataVersion version,
          std::span<const std::byte> body, const DecodedSchema& schema)
      : batch_(batch), version_(version), body_(body), schema_(schema) {}

  [[nodiscard]] ArrowResult<ArrowRecordBatch> decode() {
    if (batch_.compression() != nullptr) {
      return failure("compressed batches are not supported: write the file uncompressed");
    }
    if (batch_.length() < 0) return failure("negative row count");
    if (auto checked = check_buffers(); !checked) return std::unexpected(checked.error());

    // Checked before anything is sized by the schema: a batch costs work in
    // proportion to its own metadata, however many fields the schema declares.
    const std::size_t node_count = batch_.nodes() != nullptr ? batch_.nodes()->size() : 0;
    if (node_count < schema_.layout.size()) {
      return failure("fewer field nodes than the schema has fields");
    }
    std::vector<ArrowColumn> columns(schema_.schema.fields.size());
    std::size_t node = 0;
    std::size_t buffer = 0;
    std::size_t view = 0;
    const auto* counts = batch_.variadic_buffer_counts();
    for (const FieldLayout& field : schema_.layout) {
      const Pair field_node = pair_at(batch_.nodes()->Data(), node++);
      std::uint64_t buffers = field.buffers;
      if (field.union_validity && version_ < arrow_fb::MetadataVersion::V5) ++buffers;
      if (field.variadic) {
        if (counts == nullptr || view == counts->size())
          return failure("missing variadic buffer count");
        // Bytewise for the same reason as pair_at.
        const auto extra =
            load<std::int64_t>(reinterpret_cast<const std::byte*>(counts->Data()) + 8 * view++);
        if (extra < 0 || static_cast<std::uint64_t>(extra) > buffers_.size()) {
          return failure("bad variadic buffer count");
        }
        buffers += static_cast<std::uint64_t>(extra);
      }
      if (buffers > buffers_.size() - buffer) return failure("fewer buffers than the schema needs");
      if (field.column >= 0) {
        auto column = decode_column(static_cast<std::size_t>(field.column), field_node, buffer);
        if (!column) return std::unexpected(column.error());
        columns[static_cast<std::size_t>(field.column)] = *column;
      }
      buffer += static_cast<std::size_t>(buffers);
    }
    return ArrowRecordBatch(std::move(columns));
  }

 private:
  // Every buffer must lie inside the body, and no two may share bytes: writers lay
  // them end to end, and overlapping buffers would let a small file make the reader
  // check the same bytes over and over.
  [[nodiscard]] ArrowResult<void> check_buffers() {
    const auto* list = batch_.buffers();
    const std::size_t count = list != nullptr ? list->size() : 0;
    buffers_.reserve(count);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> used;
    for (std::size_t i = 0; i < count; ++i) {
      const Pair buffer = pair_at(list->Data(), i);
      if (buffer.first < 0 || buffer.second < 0 ||
          static_cast<std::uint64_t>(buffer.first) > body_.size() ||
          static_cast<std::uint64_t>(buffer.second) > body_.size() - buffer.first) {
        return failure(fmt::format("buffer {} lies outside the batch body", i));
      }
      const auto offset = static_cast<std::uint64_t>(buffer.first);
      const auto size = static_cast<std::uint64_t>(buffer.second);
      buffers_.push_back(Region{body_.data() + offset, size});
      if (size > 0) used.emplace_back(offset, offset + size);
    }
    std::sort(used.begin(), used.end());
    for (std::size_t i = 1; i < used.size(); ++i) {
      if (used[i].first < used[i - 1].second) return failure("buffers overlap");
    }
    return {};
  }

  [[nodiscard]] ArrowResult<ArrowColumn> decode_column(std::size_t index, Pair node,
                                                       std::size_t buffer) {
    const ArrowField& field = schema_.schema.fields[index];
    const auto fail = [&](std::string what) {
      return failure(fmt::format("column \"{}\": {}", shown_text(field.name), what));
    };
    const auto length = static_cast<std::uint64_t>(batch_.length());
    if (node.first != batch_.length()) {
      return fail(fmt::format("{} rows in a batch of {}", node.first, batch_.length()));
    }
    // A stepped-over column is never indexed, so nothing else of it needs to hold.
    if (field.storage == ArrowStorage::kOther) return ArrowColumn(ArrowStorage::kOther, length);
    if (node.second < 0 || node.second > node.first) return fail("bad null count");

    // A column without nulls may leave its validity bitmap empty.
    const std::uint8_t* validity = nullptr;
    if (node.second > 0) {
      const Region bitmap = buffers_[buffer];
      if (bitmap.size < bitmap_bytes(length)) return fail("validity bitmap too short");
      validity = reinterpret_cast<const std::uint8_t*>(bitmap.data);
    }
    const Region values = buffers_[buffer + 1];
    const auto need = [&](std::uint64_t width) { return length <= values.size / width; };
    switch (field.storage) {
      case ArrowStorage::kBool:
        if (values.size < bitmap_bytes(length)) return fail("values too short");
        break;
      case ArrowStorage::kInt32:
      case ArrowStorage::kUInt32:
        if (!need(4)) return fail("values too short");
        break;
      case ArrowStorage::kInt64:
      case ArrowStorage::kFloat64:
        if (!need(8)) return fail("values too short");
        break;
      case ArrowStorage::kUtf8: {
        const Region data = buffers_[buffer + 2];
        if (length == 0) return ArrowColumn(ArrowStorage::kUtf8, 0);  // offsets may be empty
        if (length >= values.size / 4) return fail("offsets too short");
        if (auto problem = check_text_cells(values, data, length)) return fail(*problem);
        return ArrowColumn(ArrowStorage::kUtf8, length, validity, data.data, values.data);
      }
      case ArrowStorage::kOther:
        break;
    }
    return ArrowColumn(field.storage, length, validity, values.data);
  }

  const arrow_fb::RecordBatch& batch_;
  arrow_fb::MetadataVersion version_;
  std::span<const std::byte> body_;
  const DecodedSchema& schema_;
  std::vector<Region> buffers_;
};

}  // namespace

ArrowResult<ArrowRecordBatch> decode_record_batch(const arrow_fb::RecordBatch& batch,
                                                  arrow_fb::MetadataVersion version,
                                                  std::span<const std::byte> body,
                                                  const DecodedSchema& schema) {
  return Decoder(batch, version, body, schema).decode();
}

}  // namespace platform::arrow_detail
