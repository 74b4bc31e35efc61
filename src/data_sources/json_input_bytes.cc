/*
 * Hands the parser a file's bytes in 64 KiB blocks through the iterator, stopping at end of file
 * or the first NUL byte and recording its offset; find_nul keeps reading for one after the parser
 * stopped early.
 */
#include "data_sources/json_input_bytes.h"

#include <cstring>

namespace corvane {

namespace {
constexpr std::size_t kBlockBytes = std::size_t{1} << 16;
}  // namespace

JsonInputBytes::JsonInputBytes(std::FILE* file) : file_(file), block_(kBlockBytes) {}

void JsonInputBytes::read_block() {
  // The new block starts where the last one's bytes ended; end_ only falls short of a full read
  // when a NUL stops reading.
  block_offset_ += end_;
  next_ = 0;
  end_ = std::fread(block_.data(), 1, block_.size(), file_);
  if (end_ == 0) {
    stopped_ = true;
    return;
  }
  if (const void* nul = std::memchr(block_.data(), '\0', end_)) {
    end_ = static_cast<std::size_t>(static_cast<const char*>(nul) - block_.data());
    nul_offset_ = block_offset_ + end_;
    stopped_ = true;
  }
}

std::optional<std::size_t> JsonInputBytes::find_nul() {
  while (!stopped_) {
    // Marks the current block as used up.
    next_ = end_;
    read_block();
  }
  return nul_offset_;
}

}  // namespace corvane
