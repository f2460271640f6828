#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Reads a file held in memory from the front. Every take checks what
// remains first, so a file that ends early is a null result for the caller
// to turn into its own error, never a read past the end.
class KByteReader {
 public:
  explicit KByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t Remaining() const { return bytes_.size() - at_; }
  // The next `count` bytes, or null (taking nothing) when fewer remain.
  const uint8_t* Take(size_t count) {
    if (count > Remaining()) return nullptr;
    const uint8_t* at = bytes_.data() + at_;
    at_ += count;
    return at;
  }
  // The next byte, or -1 at the end.
  int TakeByte() { return at_ < bytes_.size() ? bytes_[at_++] : -1; }

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};
