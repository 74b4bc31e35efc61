#pragma once
// Internal to the reader: turns a verified RecordBatch message and its body into
// columns, checking every buffer the columns will index before handing them out.

#include <cstddef>
#include <span>

#include "platform/arrow_ipc/arrow_error.h"
#include "platform/arrow_ipc/arrow_format_generated.h"
#include "platform/arrow_ipc/arrow_record_batch.h"
#include "platform/arrow_ipc/field_layout.h"

namespace platform::arrow_detail {

[[nodiscard]] ArrowResult<ArrowRecordBatch> decode_record_batch(const arrow_fb::RecordBatch& batch,
                                                                arrow_fb::MetadataVersion version,
                                                                std::span<const std::byte> body,
                                                                const DecodedSchema& schema);

}  // namespace platform::arrow_detail
