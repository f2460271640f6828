#pragma once

#include <cstdint>
#include <string>

// A read-only view of a top-down picture of 32-bit words 0x00RRGGBB (the
// display surfaces' pixels), `strideWords` words from one row to the next.
struct TPixelView {
  const uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int strideWords = 0;
  bool IsEmpty() const { return pixels == nullptr || width <= 0 || height <= 0; }
};

// The picture encodings the outputs serve. Both work straight on the
// surface's words, so a frame costs one pass of the encoder and no copy.
class TImageEncoder {
 public:
  // Baseline JPEG at `quality` (1 to 100, clamped); false on an empty view or
  // a failure of the library.
  static bool Jpeg(const TPixelView& view, int quality, std::string& out);
  // 8-bit RGB PNG, fastest compression: a board is mostly flat colour.
  static bool Png(const TPixelView& view, std::string& out);
};
