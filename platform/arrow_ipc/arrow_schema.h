#pragma once
// The schema of an Arrow IPC file as the reader sees it: field names, a type name
// for people, and how the values are stored when the reader can read them.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// How a column's values are stored. Several Arrow types share one storage: Int32
// and Date32 (days) are both 32-bit signed integers, Int64 and Timestamp (any unit)
// both 64-bit signed integers. Every other type is kOther: the reader steps over
// it and its cells give no value.
enum class ArrowStorage : std::uint8_t {
  kOther,
  kBool,
  kInt32,
  kInt64,
  kUInt32,
  kFloat64,
  kUtf8,  // UTF-8 text with 32-bit offsets
};

struct ArrowField {
  std::string name;
  std::string type;  // e.g. "Int32", "Date32", "Timestamp", "LargeUtf8", "Dictionary<Utf8>"
  ArrowStorage storage = ArrowStorage::kOther;
};

struct ArrowSchema {
  std::vector<ArrowField> fields;  // top-level fields in file order
};

}  // namespace platform
