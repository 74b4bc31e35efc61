#pragma once
// Internal to the reader: the schema decoded from the footer's flatbuffer, and how
// each field lies in a record batch. A batch lists the field nodes and buffers of
// every field, nested children included, depth first; the layout says how many of
// each a field takes so that the columns the reader steps over can be skipped.

#include <cstdint>
#include <vector>

#include "platform/arrow_ipc/arrow_error.h"
#include "platform/arrow_ipc/arrow_format_generated.h"
#include "platform/arrow_ipc/arrow_schema.h"

namespace platform::arrow_detail {

struct FieldLayout {
  std::uint8_t buffers = 0;     // buffers the field always has
  bool union_validity = false;  // a union: one more, a validity bitmap, in V4 metadata
  bool variadic = false;        // a view type: plus as many as the batch's count says
  std::int32_t column = -1;     // the top-level column; -1 for a nested child
};

struct DecodedSchema {
  ArrowSchema schema;
  std::vector<FieldLayout> layout;  // one entry per field node, depth first
};

// Fails on a field without a type, a type this format version does not define,
// and big-endian data.
[[nodiscard]] ArrowResult<DecodedSchema> decode_schema(const arrow_fb::Schema& schema);

}  // namespace platform::arrow_detail
