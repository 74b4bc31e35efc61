#pragma once
// Columns of one record batch, pointing into the file's bytes. The reader checks
// every length, bitmap and offset when it reads the batch, so the accessors below
// only index. Typed views are resolved once per batch and are cheap to copy; a hot
// loop over rows costs a load or two per cell.
//
// Values are loaded with memcpy: Arrow asks writers for aligned buffers, but a file
// from outside may not honour that, and memcpy makes alignment irrelevant.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/arrow_ipc/arrow_schema.h"

namespace platform {

namespace arrow_detail {
template <typename T>
T load(const std::byte* at) {
  T value;
  std::memcpy(&value, at, sizeof(T));
  return value;
}
inline bool bit_set(const std::uint8_t* bits, std::size_t index) {
  return ((bits[index >> 3] >> (index & 7)) & 1) != 0;
}
}  // namespace arrow_detail

// Which rows hold a value: bit i of the bitmap, or every row when there is none.
class ValidityBitmap {
 public:
  ValidityBitmap() = default;
  explicit ValidityBitmap(const std::uint8_t* bits) : bits_(bits) {}
  bool is_valid(std::size_t row) const {
    return bits_ == nullptr || arrow_detail::bit_set(bits_, row);
  }
  bool has_nulls() const { return bits_ != nullptr; }

 private:
  const std::uint8_t* bits_ = nullptr;
};

// Int32, Int64, UInt32 and Float64 columns.
template <typename T, ArrowStorage kStorage>
class FixedWidthColumn {
 public:
  FixedWidthColumn(std::size_t length, ValidityBitmap validity, const std::byte* values)
      : length_(length), validity_(validity), values_(values) {}

  std::size_t length() const { return length_; }
  bool is_valid(std::size_t row) const { return validity_.is_valid(row); }
  // The stored value of `row` (< length); unspecified for a null row.
  T value(std::size_t row) const { return arrow_detail::load<T>(values_ + row * sizeof(T)); }
  // The value of `row`, or none for a null row or a row past the end.
  std::optional<T> cell(std::size_t row) const {
    if (row >= length_ || !is_valid(row)) return std::nullopt;
    return value(row);
  }

 private:
  std::size_t length_;
  ValidityBitmap validity_;
  const std::byte* values_;
};

using Int32Column = FixedWidthColumn<std::int32_t, ArrowStorage::kInt32>;
using Int64Column = FixedWidthColumn<std::int64_t, ArrowStorage::kInt64>;
using UInt32Column = FixedWidthColumn<std::uint32_t, ArrowStorage::kUInt32>;
using Float64Column = FixedWidthColumn<double, ArrowStorage::kFloat64>;

class BoolColumn {
 public:
  BoolColumn(std::size_t length, ValidityBitmap validity, const std::uint8_t* bits)
      : length_(length), validity_(validity), bits_(bits) {}

  std::size_t length() const { return length_; }
  bool is_valid(std::size_t row) const { return validity_.is_valid(row); }
  bool value(std::size_t row) const { return arrow_detail::bit_set(bits_, row); }
  std::optional<bool> cell(std::size_t row) const {
    if (row >= length_ || !is_valid(row)) return std::nullopt;
    return value(row);
  }

 private:
  std::size_t length_;
  ValidityBitmap validity_;
  const std::uint8_t* bits_;
};

// UTF-8 text with 32-bit offsets. The reader has checked that the offsets ascend,
// stay inside the data and fall on character boundaries, and that the text is valid
// UTF-8. The views point into the file and stay valid while its reader lives.
class Utf8Column {
 public:
  Utf8Column(std::size_t length, ValidityBitmap validity, const std::byte* offsets,
             const char* data)
      : length_(length), validity_(validity), offsets_(offsets), data_(data) {}

  std::size_t length() const { return length_; }
  bool is_valid(std::size_t row) const { return validity_.is_valid(row); }
  std::string_view value(std::size_t row) const {
    const auto begin = arrow_detail::load<std::int32_t>(offsets_ + row * 4);
    const auto end = arrow_detail::load<std::int32_t>(offsets_ + row * 4 + 4);
    return {data_ + begin, static_cast<std::size_t>(end - begin)};
  }
  std::optional<std::string_view> cell(std::size_t row) const {
    if (row >= length_ || !is_valid(row)) return std::nullopt;
    return value(row);
  }

 private:
  std::size_t length_;
  ValidityBitmap validity_;
  const std::byte* offsets_;
  const char* data_;
};

// One column of a record batch, of any type. Columns of a type the reader steps
// over have storage kOther and give no typed view.
class ArrowColumn {
 public:
  ArrowColumn() = default;
  // Built by the reader once the buffers have been checked against `length`.
  ArrowColumn(ArrowStorage storage, std::size_t length, const std::uint8_t* validity = nullptr,
              const std::byte* values = nullptr, const std::byte* offsets = nullptr)
      : storage_(storage),
        length_(length),
        validity_(validity),
        values_(values),
        offsets_(offsets) {}

  ArrowStorage storage() const { return storage_; }
  std::size_t length() const { return length_; }

  std::optional<Int32Column> int32() const { return fixed<Int32Column>(ArrowStorage::kInt32); }
  std::optional<Int64Column> int64() const { return fixed<Int64Column>(ArrowStorage::kInt64); }
  std::optional<UInt32Column> uint32() const { return fixed<UInt32Column>(ArrowStorage::kUInt32); }
  std::optional<Float64Column> float64() const {
    return fixed<Float64Column>(ArrowStorage::kFloat64);
  }
  std::optional<BoolColumn> boolean() const {
    if (storage_ != ArrowStorage::kBool) return std::nullopt;
    return BoolColumn(length_, ValidityBitmap(validity_),
                      reinterpret_cast<const std::uint8_t*>(values_));
  }
  std::optional<Utf8Column> utf8() const {
    if (storage_ != ArrowStorage::kUtf8) return std::nullopt;
    return Utf8Column(length_, ValidityBitmap(validity_), offsets_,
                      reinterpret_cast<const char*>(values_));
  }

 private:
  template <typename View>
  std::optional<View> fixed(ArrowStorage wanted) const {
    if (storage_ != wanted) return std::nullopt;
    return View(length_, ValidityBitmap(validity_), values_);
  }

  ArrowStorage storage_ = ArrowStorage::kOther;
  std::size_t length_ = 0;
  const std::uint8_t* validity_ = nullptr;  // null when the column has no nulls
  const std::byte* values_ = nullptr;       // values, bits, or the text bytes
  const std::byte* offsets_ = nullptr;      // Utf8 only
};

}  // namespace platform
