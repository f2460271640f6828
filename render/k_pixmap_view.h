#pragma once

#include <cstddef>
#include <cstdint>

#include "base/k_rect.h"

// How the pixels of a block are laid out. Rows always run top to bottom.
enum class KPixelFormat : uint8_t {
  // Words 0x00RRGGBB (blue, green, red, unused in memory).
  kXrgb32,
  // Blue, green, red bytes; each row padded to a multiple of 4 bytes.
  kBgr24Padded,
  // Blue, green, red bytes; rows follow each other without padding.
  kBgr24,
};

// Pixels owned by someone else, described for one use: where they start,
// their size, the bytes from one row to the next and their format.
struct KPixmapView {
  const uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  size_t stride = 0;
  KPixelFormat format = KPixelFormat::kXrgb32;

  static size_t Stride(KPixelFormat format, int width) {
    const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
    switch (format) {
      case KPixelFormat::kXrgb32:
        return w * 4;
      case KPixelFormat::kBgr24Padded:
        return (w * 3 + 3) & ~size_t{3};
      case KPixelFormat::kBgr24:
        return w * 3;
    }
    return 0;
  }
  static KPixmapView Of(const void* pixels, int width, int height, KPixelFormat format) {
    return KPixmapView{static_cast<const uint8_t*>(pixels), width, height, Stride(format, width),
                       format};
  }
  static KPixmapView Words(const uint32_t* pixels, int width, int height) {
    return Of(pixels, width, height, KPixelFormat::kXrgb32);
  }

  // Rows that hold their pixels without overlapping, words on word bounds;
  // a view that is not valid is never read.
  bool IsValid() const {
    if (data == nullptr || width < 0 || height < 0) return false;
    switch (format) {
      case KPixelFormat::kXrgb32:
        return stride >= Stride(format, width) && stride % 4 == 0 &&
               reinterpret_cast<uintptr_t>(data) % alignof(uint32_t) == 0;
      case KPixelFormat::kBgr24Padded:
      case KPixelFormat::kBgr24:
        return stride >= Stride(KPixelFormat::kBgr24, width);
    }
    return false;
  }
  const uint8_t* Row(int y) const { return data + stride * static_cast<size_t>(y); }
  // Where the block lands with its top-left at `at`.
  KRect At(KPoint at) const { return KRect::FromSize(at.x, at.y, width, height); }
};
