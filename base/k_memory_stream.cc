/*
 * Reads copy from the vector at a moving position and writes append to its end, so written bytes
 * become readable after whatever is still unread.
 */
#include "base/k_memory_stream.h"

#include <algorithm>
#include <cstring>

KMemoryStream::KMemoryStream(const void* bytes, size_t count)
    : bytes_(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + count) {}

int KMemoryStream::Fetch(std::span<uint8_t> into) {
  SetDirection(kDirectionRead);
  // Once the data runs out this returns 0 at once; nothing blocks.
  const size_t take = std::min(Remaining(), into.size());
  if (take > 0) std::memcpy(into.data(), bytes_.data() + position_, take);
  position_ += take;
  return static_cast<int>(take);
}

void KMemoryStream::Write(const void* bytes, int count) {
  SetDirection(kDirectionWrite);
  if (count <= 0) return;
  const auto* in = static_cast<const uint8_t*>(bytes);
  bytes_.insert(bytes_.end(), in, in + count);
  NotifyWrite(bytes, count);
}
