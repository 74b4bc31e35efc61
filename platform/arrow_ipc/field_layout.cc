/*
 * Turns the footer's flatbuffer schema into the reader's ArrowSchema and a flat list of
 * FieldLayout entries, one per field node a batch will list. decode_schema walks the top-level
 * fields. For each, add_field asks describe for a type name, storage and buffer count, then
 * recurses into the children depth first, so the layout runs in the same order as a batch's nodes
 * and buffers. The first error from describe ends the walk and becomes the result.
 */
#include "platform/arrow_ipc/field_layout.h"

#include <fmt/format.h>

#include <string>

#include "platform/text/shown_text.h"

namespace platform::arrow_detail {
namespace {

using arrow_fb::Type;

// What describe knows of one field. storage stays kOther unless the reader can read the values.
// The layout's column is filled in later by add_field.
struct TypeInfo {
  std::string name;
  ArrowStorage storage = ArrowStorage::kOther;
  FieldLayout layout;
};

// For example, a signed 32-bit type gives "Int32" and an unsigned 8-bit type gives "UInt8".
std::string int_name(const arrow_fb::Int& type) {
  return fmt::format("{}Int{}", type.is_signed() ? "" : "U", type.bit_width());
}

// Only signed or unsigned 32-bit and signed 64-bit integers get a readable storage; every other
// width, and unsigned 64, is stepped over.
ArrowStorage int_storage(const arrow_fb::Int& type) {
  if (type.bit_width() == 32)
    return type.is_signed() ? ArrowStorage::kInt32 : ArrowStorage::kUInt32;
  if (type.bit_width() == 64 && type.is_signed()) return ArrowStorage::kInt64;
  return ArrowStorage::kOther;
}

// The buffers per type follow the format's buffer listing: validity first where the
// layout has one; unions lost theirs in metadata version V5.
[[nodiscard]] ArrowResult<TypeInfo> describe(const arrow_fb::Field& field) {
  // Names the field through shown_text in every message, with empty quotes when the field has no
  // name.
  const auto fail = [&](std::string what) {
    const auto* name = field.name();
    return std::unexpected(ArrowError::format(fmt::format(
        "field \"{}\": {}", shown_text(name != nullptr ? name->string_view() : ""), what)));
  };
  // The cases below read the type's parameter table through the type_as_ accessors, so every tag
  // except NONE needs it present.
  if (field.type_type() != Type::NONE && field.type() == nullptr) {
    return fail("type without parameters");
  }
  // Validity plus values, two buffers. The default kOther lets types such as Float32 or Decimal
  // keep a name while their cells are stepped over.
  const auto fixed = [](std::string name, ArrowStorage storage = ArrowStorage::kOther) {
    return TypeInfo{std::move(name), storage, FieldLayout{.buffers = 2}};
  };
  // Always stepped over, with the buffer count taken from the caller. For example, Struct has only
  // validity, and Null and RunEndEncoded have none.
  const auto other = [](std::string name, std::uint8_t buffers) {
    return TypeInfo{std::move(name), ArrowStorage::kOther, FieldLayout{.buffers = buffers}};
  };
  switch (field.type_type()) {
    case Type::NONE:
      return fail("no type");
    case Type::Null:
      return other("Null", 0);
    case Type::Int:
      return fixed(int_name(*field.type_as_Int()), int_storage(*field.type_as_Int()));
    case Type::FloatingPoint: {
      const auto precision = field.type_as_FloatingPoint()->precision();
      if (precision == arrow_fb::Precision::DOUBLE) return fixed("Float64", ArrowStorage::kFloat64);
      return fixed(precision == arrow_fb::Precision::SINGLE ? "Float32" : "Float16");
    }
    case Type::Binary:
      return other("Binary", 3);
    case Type::Utf8:
      // Validity, offsets and data, in that order: decode_column reads the offsets at buffer + 1
      // and the text at buffer + 2.
      return TypeInfo{"Utf8", ArrowStorage::kUtf8, FieldLayout{.buffers = 3}};
    case Type::Bool:
      return fixed("Bool", ArrowStorage::kBool);
    case Type::Decimal:
      return fixed("Decimal");
    case Type::Date:
      // Only day-unit dates share Int32 storage; Date64 is named but stepped over.
      if (field.type_as_Date()->unit() == arrow_fb::DateUnit::DAY) {
        return fixed("Date32", ArrowStorage::kInt32);
      }
      return fixed("Date64");
    case Type::Time:
      return fixed("Time");
    case Type::Timestamp:
      return fixed("Timestamp", ArrowStorage::kInt64);
    case Type::Interval:
      return fixed("Interval");
    case Type::List:
      return other("List", 2);
    case Type::Struct_:
      return other("Struct", 1);
    case Type::Union: {
      const bool dense = field.type_as_Union()->mode() == arrow_fb::UnionMode::Dense;
      // For example, a sparse union takes 1 buffer here and 2 in V4 metadata, where decode adds
      // one for union_validity.
      TypeInfo info = other(dense ? "DenseUnion" : "SparseUnion", dense ? 2 : 1);
      info.layout.union_validity = true;
      return info;
    }
    case Type::FixedSizeBinary:
      return fixed("FixedSizeBinary");
    case Type::FixedSizeList:
      return other("FixedSizeList", 1);
    case Type::Map:
      return other("Map", 2);
    case Type::Duration:
      return fixed("Duration");
    case Type::LargeBinary:
      return other("LargeBinary", 3);
    case Type::LargeUtf8:
      return other("LargeUtf8", 3);
    case Type::LargeList:
      return other("LargeList", 2);
    case Type::RunEndEncoded:
      return other("RunEndEncoded", 0);
    case Type::BinaryView:
    case Type::Utf8View: {
      TypeInfo info = other(field.type_type() == Type::Utf8View ? "Utf8View" : "BinaryView", 2);
      // The batch's next variadic buffer count adds that many data buffers beyond these two.
      info.layout.variadic = true;
      return info;
    }
    case Type::ListView:
      return other("ListView", 3);
    case Type::LargeListView:
      return other("LargeListView", 3);
  }
  // Reached for a type id that none of the cases above handles.
  return fail(fmt::format("unknown type id {}", static_cast<int>(field.type_type())));
}

// Appends the layout of `field` and its children, depth first, as a batch lists them.
[[nodiscard]] ArrowResult<TypeInfo> add_field(const arrow_fb::Field& field, std::int32_t column,
                                              std::vector<FieldLayout>& layout) {
  auto info = describe(field);
  if (!info) return info;
  if (field.dictionary() != nullptr) {
    // The batch holds only the indices, an integer column; the values, which the
    // field's type and children describe, come in dictionary batches.
    info->name = fmt::format("Dictionary<{}>", info->name);
    info->storage = ArrowStorage::kOther;
    // Validity and integer indices. No children are appended, since the batch holds no nodes for
    // the values.
    layout.push_back(FieldLayout{.buffers = 2, .column = column});
    return info;
  }
  // Children get -1, so the decoder never builds a column for them but still counts their nodes
  // and buffers.
  info->layout.column = column;
  layout.push_back(info->layout);
  if (const auto* children = field.children()) {
    for (const auto* child : *children) {
      if (auto added = add_field(*child, -1, layout); !added) return added;
    }
  }
  return info;
}

}  // namespace

ArrowResult<DecodedSchema> decode_schema(const arrow_fb::Schema& schema) {
  // The decoder loads values in little-endian order, so any other byte order is refused here.
  if (schema.endianness() != arrow_fb::Endianness::Little) {
    return std::unexpected(ArrowError::format("big-endian data is not supported"));
  }
  DecodedSchema decoded;
  if (const auto* fields = schema.fields()) {
    for (const auto* field : *fields) {
      // This equals the field's index in schema.fields, because the field is appended only after
      // add_field succeeds.
      const auto column = static_cast<std::int32_t>(decoded.schema.fields.size());
      auto info = add_field(*field, column, decoded.layout);
      if (!info) return std::unexpected(std::move(info.error()));
      const auto* name = field->name();
      decoded.schema.fields.push_back(ArrowField{name != nullptr ? name->str() : std::string(),
                                                 std::move(info->name), info->storage});
    }
  }
  return decoded;
}

}  // namespace platform::arrow_detail
