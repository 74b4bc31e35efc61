#pragma once
// The bytes of a JSON file as the parser reads them: in blocks, up to the end of
// the file or the first NUL byte, whichever comes first. The parser takes a NUL
// for the end of its input, so a document followed by a NUL and anything at all
// would pass, and a NUL inside one would read as its end. JSON text never holds
// a NUL; the bytes end there and say where it stood, found in the same pass
// that reads the file.

#include <cstddef>
#include <cstdio>
#include <iterator>
#include <optional>
#include <vector>

namespace corvane {

class JsonInputBytes {
 public:
  // Reads `file` from where it stands; the file stays the caller's.
  explicit JsonInputBytes(std::FILE* file);
  JsonInputBytes(const JsonInputBytes&) = delete;
  JsonInputBytes& operator=(const JsonInputBytes&) = delete;

  // A single-pass iterator over the bytes; every iterator of one JsonInputBytes
  // reads the same bytes, and equals end() once they have run out.
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    Iterator() = default;
    explicit Iterator(JsonInputBytes* bytes) : bytes_(bytes) {}

    reference operator*() const { return bytes_->block_[bytes_->next_]; }
    Iterator& operator++() {
      ++bytes_->next_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.done() == b.done(); }

   private:
    bool done() const { return bytes_ == nullptr || bytes_->at_end(); }

    JsonInputBytes* bytes_ = nullptr;
  };

  Iterator begin() { return Iterator(this); }
  Iterator end() { return Iterator(); }

  // The 0-based offset of the NUL byte the bytes ended at, from where the file
  // stood; none while none has been met. A read error ends the bytes too: the
  // caller sees it in the file's error indicator.
  std::optional<std::size_t> nul_offset() const { return nul_offset_; }

  // The offset of the first NUL byte of the file from where it stood, reading on
  // past what the parser took when it stopped early at an error: a NUL anywhere
  // refuses the file, whatever else is wrong with it.
  std::optional<std::size_t> find_nul();

 private:
  bool at_end() {
    if (next_ < end_) return false;
    if (!stopped_) read_block();
    return next_ == end_;
  }
  void read_block();

  std::FILE* file_;
  std::vector<char> block_;
  std::size_t block_offset_ = 0;  // of block_[0] in the file
  std::size_t next_ = 0;
  std::size_t end_ = 0;  // of the bytes of block_ handed out: before a NUL
  bool stopped_ = false;
  std::optional<std::size_t> nul_offset_;
};

}  // namespace corvane
