/*
 * Writes Arrow IPC files from FileSpec descriptions for the reader's tests. build_arrow_file lays
 * down the leading magic and an optional schema message, then one record-batch message per batch
 * followed by its body. It ends with a footer that repeats the schema and lists each batch's
 * block, then the footer length and the trailing magic. make_field and make_schema turn the specs
 * into flatbuffer tables, and append_message adds the prefix and padding that every message
 * shares. The remaining helpers build buffer contents and ready-made specs, load fixture files and
 * read the header type of the first message.
 */
#include <flatbuffers/flatbuffers.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "arrow_test_files.h"
#include "platform/arrow_ipc/arrow_format_generated.h"

namespace platform::testing {
namespace fb = arrow_fb;
namespace {

using Builder = flatbuffers::FlatBufferBuilder;

// The children are built first, then the name, the child vector and the type table, and all of
// these come before CreateField. A flatbuffer builder cannot start one table while another is
// still open.
flatbuffers::Offset<fb::Field> make_field(Builder& builder, const FieldSpec& field) {
  std::vector<flatbuffers::Offset<fb::Field>> children;
  for (const FieldSpec& child : field.children) children.push_back(make_field(builder, child));
  const auto name = builder.CreateString(field.name);
  const auto child_vector = builder.CreateVector(children);
  // kNoType leaves the switch with NONE and an empty value, which writes a field that has no type
  // table.
  fb::Type type = fb::Type::NONE;
  flatbuffers::Offset<void> value;
  using T = FieldSpec::Type;
  switch (field.type) {
    case T::kInt32:
      // Bit width and signedness select the integer type: 32-bit signed here, 64-bit signed and
      // 32-bit unsigned below.
      type = fb::Type::Int, value = fb::CreateInt(builder, 32, true).Union();
      break;
    case T::kInt64:
      type = fb::Type::Int, value = fb::CreateInt(builder, 64, true).Union();
      break;
    case T::kUInt32:
      type = fb::Type::Int, value = fb::CreateInt(builder, 32, false).Union();
      break;
    case T::kFloat64:
      type = fb::Type::FloatingPoint;
      value = fb::CreateFloatingPoint(builder, fb::Precision::DOUBLE).Union();
      break;
    case T::kFloat32:
      type = fb::Type::FloatingPoint;
      value = fb::CreateFloatingPoint(builder, fb::Precision::SINGLE).Union();
      break;
    case T::kBool:
      type = fb::Type::Bool, value = fb::CreateBool(builder).Union();
      break;
    case T::kDate32:
      type = fb::Type::Date, value = fb::CreateDate(builder, fb::DateUnit::DAY).Union();
      break;
    case T::kDate64:
      type = fb::Type::Date, value = fb::CreateDate(builder, fb::DateUnit::MILLISECOND).Union();
      break;
    case T::kTimestamp:
      type = fb::Type::Timestamp, value = fb::CreateTimestamp(builder).Union();
      break;
    case T::kUtf8:
      type = fb::Type::Utf8, value = fb::CreateUtf8(builder).Union();
      break;
    case T::kLargeUtf8:
      type = fb::Type::LargeUtf8, value = fb::CreateLargeUtf8(builder).Union();
      break;
    case T::kNull:
      type = fb::Type::Null, value = fb::CreateNull(builder).Union();
      break;
    case T::kList:
      type = fb::Type::List, value = fb::CreateList(builder).Union();
      break;
    case T::kStruct:
      type = fb::Type::Struct_, value = fb::CreateStruct_(builder).Union();
      break;
    case T::kSparseUnion:
      type = fb::Type::Union;
      value = fb::CreateUnion(builder, fb::UnionMode::Sparse).Union();
      break;
    case T::kDenseUnion:
      type = fb::Type::Union;
      value = fb::CreateUnion(builder, fb::UnionMode::Dense).Union();
      break;
    case T::kUtf8View:
      type = fb::Type::Utf8View, value = fb::CreateUtf8View(builder).Union();
      break;
    case T::kRunEndEncoded:
      type = fb::Type::RunEndEncoded, value = fb::CreateRunEndEncoded(builder).Union();
      break;
    case T::kNoType:
      break;
  }
  // A dictionary-encoded field gets a default DictionaryEncoding table, but no dictionary batch is
  // ever written: the footer's dictionary list stays empty.
  const auto dictionary = field.dictionary ? fb::CreateDictionaryEncoding(builder)
                                           : flatbuffers::Offset<fb::DictionaryEncoding>();
  // Every field is written as nullable, whatever the spec says.
  return fb::CreateField(builder, name, true, type, value, dictionary, child_vector);
}

// This is called once per builder. The leading schema message and the footer each need their own
// copy, because an offset is valid only in the builder that made it.
flatbuffers::Offset<fb::Schema> make_schema(Builder& builder, const FileSpec& layout) {
  std::vector<flatbuffers::Offset<fb::Field>> fields;
  for (const FieldSpec& field : layout.fields) fields.push_back(make_field(builder, field));
  const auto field_vector = builder.CreateVector(fields);
  // big_endian only sets the flag in the schema. Every integer this file writes uses the host's
  // byte order.
  return fb::CreateSchema(builder, layout.big_endian ? fb::Endianness::Big : fb::Endianness::Little,
                          field_vector);
}

// Rounds the size up to a multiple of 8 with zero bytes: 13 becomes 16, and 16 stays 16.
void pad_to_8(Bytes& bytes) { bytes.resize((bytes.size() + 7) / 8 * 8); }

void append(Bytes& out, const void* data, std::size_t size) {
  const auto* from = static_cast<const std::byte*>(data);
  out.insert(out.end(), from, from + size);
}

// Appends a message (prefix, flatbuffer padded to 8) and returns its metadata length.
std::int32_t append_message(Bytes& out, const Builder& builder, bool legacy_prefix) {
  Bytes metadata;
  append(metadata, builder.GetBufferPointer(), builder.GetSize());
  const std::size_t prefix = legacy_prefix ? 4 : 8;
  // Pads so that prefix plus metadata is a multiple of 8. A 100-byte flatbuffer with the 8-byte
  // prefix grows to 104 bytes, 112 in all. With the 4-byte legacy prefix it stays at 100 bytes,
  // 104 in all.
  metadata.resize((metadata.size() + prefix + 7) / 8 * 8 - prefix);
  const auto length = static_cast<std::int32_t>(metadata.size());
  // The legacy layout writes only the length.
  if (!legacy_prefix) {
    const std::uint32_t marker = 0xFFFFFFFF;
    append(out, &marker, 4);
  }
  append(out, &length, 4);
  out.insert(out.end(), metadata.begin(), metadata.end());
  // The returned size counts prefix and padding, which is what a footer block records as the
  // metadata length.
  return static_cast<std::int32_t>(prefix) + length;
}

}  // namespace

Bytes build_arrow_file(const FileSpec& layout) {
  Bytes out;
  // The eight-byte leading magic: six letters followed by two zero bytes of padding.
  append(out, "ARROW1\0\0", 8);
  if (layout.leading_schema) {
    Builder builder;
    const auto schema = make_schema(builder, layout);
    builder.Finish(fb::CreateMessage(builder, static_cast<fb::MetadataVersion>(layout.version),
                                     fb::MessageHeader::Schema, schema.Union(), 0));
    append_message(out, builder, layout.legacy_prefix);
  }
  // For the footer, each block records where a batch's message starts, its metadata length and its
  // body length.
  std::vector<fb::Block> blocks;
  for (const BatchSpec& batch : layout.batches) {
    Bytes body;
    std::vector<fb::Buffer> ranges;
    for (const Bytes& buffer : batch.buffers) {
      // Each buffer's range is its offset in the body before padding plus its unpadded length. The
      // next buffer starts at the next multiple of 8.
      ranges.emplace_back(static_cast<std::int64_t>(body.size()),
                          static_cast<std::int64_t>(buffer.size()));
      body.insert(body.end(), buffer.begin(), buffer.end());
      pad_to_8(body);
    }
    // Given ranges replace the computed ones, while the body keeps the real buffer bytes. A range
    // can therefore point past the body or overlap another.
    if (batch.buffer_ranges) {
      ranges.clear();
      for (const auto& [offset, length] : *batch.buffer_ranges) ranges.emplace_back(offset, length);
    }
    std::vector<fb::FieldNode> nodes;
    for (const auto& [length, nulls] : batch.nodes) nodes.emplace_back(length, nulls);

    Builder builder;
    const auto node_vector = builder.CreateVectorOfStructs(nodes);
    const auto buffer_vector = builder.CreateVectorOfStructs(ranges);
    // Marks the batch as compressed with a default compression table. The body bytes themselves
    // stay uncompressed.
    const auto compression = batch.compressed ? fb::CreateBodyCompression(builder)
                                              : flatbuffers::Offset<fb::BodyCompression>();
    // An empty count list writes no vector at all rather than an empty vector.
    const auto counts = batch.variadic_counts.empty()
                            ? flatbuffers::Offset<flatbuffers::Vector<std::int64_t>>()
                            : builder.CreateVector(batch.variadic_counts);
    const auto record_batch = fb::CreateRecordBatch(builder, batch.length, node_vector,
                                                    buffer_vector, compression, counts);
    builder.Finish(fb::CreateMessage(builder, static_cast<fb::MetadataVersion>(batch.version),
                                     fb::MessageHeader::RecordBatch, record_batch.Union(),
                                     static_cast<std::int64_t>(body.size())));
    const auto offset = static_cast<std::int64_t>(out.size());
    const std::int32_t metadata_length = append_message(out, builder, layout.legacy_prefix);
    out.insert(out.end(), body.begin(), body.end());
    blocks.emplace_back(offset, metadata_length, static_cast<std::int64_t>(body.size()));
  }
  // The footer gets a fresh builder and repeats the schema even when a leading schema message was
  // already written.
  Builder builder;
  const auto schema = make_schema(builder, layout);
  const auto no_dictionaries = builder.CreateVectorOfStructs(std::vector<fb::Block>());
  const auto block_vector = builder.CreateVectorOfStructs(blocks);
  builder.Finish(fb::CreateFooter(builder, static_cast<fb::MetadataVersion>(layout.version), schema,
                                  no_dictionaries, block_vector));
  // The footer flatbuffer is appended unpadded, followed by its length as a 4-byte integer and the
  // six-byte trailing magic, so a reader can find the footer by stepping back from the end of the
  // file.
  append(out, builder.GetBufferPointer(), builder.GetSize());
  const auto footer_length = static_cast<std::int32_t>(builder.GetSize());
  append(out, &footer_length, 4);
  append(out, "ARROW1", 6);
  return out;
}

Bytes bitmap_of(std::initializer_list<bool> bits) {
  // Bits go least significant first: {true, false, true} gives one byte of value 5. A bit count
  // that is not a multiple of 8 leaves the high bits zero.
  Bytes bytes((bits.size() + 7) / 8);
  std::size_t i = 0;
  for (const bool bit : bits) {
    if (bit) bytes[i / 8] |= std::byte{static_cast<unsigned char>(1U << (i % 8))};
    ++i;
  }
  return bytes;
}

Bytes text_of(std::string_view text) {
  Bytes bytes(text.size());
  std::memcpy(bytes.data(), text.data(), text.size());
  return bytes;
}

BatchSpec utf8_batch(const std::vector<std::string>& values) {
  // Offsets start at 0 and add each value's end: {"ab", "", "c"} gives 0, 2, 2, 3 over the data
  // "abc".
  std::vector<std::int32_t> offsets{0};
  std::string data;
  for (const std::string& value : values) {
    data += value;
    offsets.push_back(static_cast<std::int32_t>(data.size()));
  }
  Bytes offset_bytes(offsets.size() * 4);
  std::memcpy(offset_bytes.data(), offsets.data(), offset_bytes.size());
  const auto length = static_cast<std::int64_t>(values.size());
  return BatchSpec{
      .length = length, .nodes = {{length, 0}}, .buffers = {Bytes(), offset_bytes, text_of(data)}};
}

FileSpec int32_file(std::initializer_list<std::int32_t> values) {
  const auto length = static_cast<std::int64_t>(values.size());
  BatchSpec batch{
      .length = length, .nodes = {{length, 0}}, .buffers = {Bytes(), values_of(values)}};
  return FileSpec{.fields = {{.name = "value", .type = FieldSpec::Type::kInt32}},
                  .batches = {batch}};
}

Bytes read_file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  // Reads the whole stream as characters, then copies them into bytes. An empty file gives empty
  // bytes.
  const std::vector<char> chars((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  Bytes bytes(chars.size());
  std::memcpy(bytes.data(), chars.data(), chars.size());
  return bytes;
}

std::filesystem::path arrow_fixture(std::string_view name) {
  // An absolute name replaces the fixture folder in the join, and an empty name yields the folder
  // itself.
  return std::filesystem::path(CORVANE_SOURCE_DIR) / "platform/tests/data/arrow" / name;
}

int first_message_type(const Bytes& file) {
  std::int32_t length = 0;
  // Assumes the marker prefix: 8 bytes of magic and 4 bytes of marker put the metadata length at
  // offset 12 and the flatbuffer at offset 16.
  std::memcpy(&length, file.data() + 12, 4);
  // A length of 0 or less means no message is there, which is reported as header type 0.
  if (length <= 0) return 0;
  Bytes metadata(file.begin() + 16, file.begin() + 16 + length);
  return static_cast<int>(flatbuffers::GetRoot<fb::Message>(metadata.data())->header_type());
}

}  // namespace platform::testing
