#pragma once
// Builds Arrow IPC files byte by byte for tests: every length, offset and flag is
// the test's to set, so damaged and hostile layouts can be written on purpose.
// Real files for the readable cases come from apache-arrow (data/arrow/).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::testing {

using Bytes = std::vector<std::byte>;

struct FieldSpec {
  enum class Type {
    kInt32,
    kInt64,
    kUInt32,
    kFloat64,
    kFloat32,
    kBool,
    kDate32,
    kDate64,
    kTimestamp,
    kUtf8,
    kLargeUtf8,
    kNull,
    kList,
    kStruct,
    kSparseUnion,
    kDenseUnion,
    kUtf8View,
    kRunEndEncoded,
    kNoType,
  };
  std::string name{};
  Type type = Type::kInt32;
  std::vector<FieldSpec> children{};
  bool dictionary = false;
};

struct BatchSpec {
  std::int64_t length = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> nodes{};  // length, null count
  std::vector<Bytes> buffers{};  // laid out in the body one after another, 8-aligned
  // When set, replaces the (offset, length) list that the buffers above would give.
  std::optional<std::vector<std::pair<std::int64_t, std::int64_t>>> buffer_ranges{};
  std::vector<std::int64_t> variadic_counts{};
  bool compressed = false;
  std::int16_t version = 4;  // V5
};

struct FileSpec {
  std::vector<FieldSpec> fields{};
  std::vector<BatchSpec> batches{};
  std::int16_t version = 4;  // footer metadata version, V5
  bool big_endian = false;
  bool leading_schema = true;  // a schema message after the leading magic
  bool legacy_prefix = false;  // messages without the 0xFFFFFFFF marker
};

Bytes build_arrow_file(const FileSpec& layout);

// Buffer contents.
template <typename T>
Bytes values_of(std::initializer_list<T> values) {
  Bytes bytes(values.size() * sizeof(T));
  std::size_t at = 0;
  for (const T& value : values) {
    std::memcpy(bytes.data() + at, &value, sizeof(T));
    at += sizeof(T);
  }
  return bytes;
}
Bytes bitmap_of(std::initializer_list<bool> bits);
Bytes text_of(std::string_view text);

// One Utf8 column "text" holding `values` (no nulls), as a ready batch.
BatchSpec utf8_batch(const std::vector<std::string>& values);
FileSpec int32_file(std::initializer_list<std::int32_t> values);

Bytes read_file_bytes(const std::filesystem::path& path);
std::filesystem::path arrow_fixture(std::string_view name);

// The header type of the first message after the leading magic (see MessageHeader
// in arrow_format.fbs: 1 schema, 2 dictionary batch, 3 record batch), 0 for none.
int first_message_type(const Bytes& file);

}  // namespace platform::testing
