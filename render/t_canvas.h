#pragma once

#include <cstdint>

#include "base/k_rect.h"
#include "base/k_string.h"
#include "render/k_pixmap_view.h"

class K3DFontInfo;
class KBitmap;

// What an object may do while the display draws one band: put pixels into
// the band, nothing else. Rectangles are in layout coordinates; everything
// drawn is cut to the band.
class TCanvas {
 public:
  // Pixel value that a key never matches: every pixel is copied.
  static constexpr uint32_t kNoKey = 0xFFFFFFFFu;
  static constexpr uint32_t kTransparent = 0xFF000000u;

  virtual ~TCanvas() = default;

  // `pixmap` with its top-left at `at`, cut to `clip`; pixels equal to `key`
  // are left out.
  virtual void DrawPixels(KPoint at, const KPixmapView& pixmap, const KRect& clip,
                          uint32_t key) = 0;
  // A picture centred in `rect` and cut to it; key -1 draws it opaque, key 0
  // leaves its pure black pixels out.
  virtual void DrawBitmap(const KRect& rect, const KPixmapView& pixmap, int key) = 0;
  // The same for a bitmap; nothing for null or a format the display cannot draw.
  void DrawBitmap(const KRect& rect, const KBitmap* bitmap, int key);
  // `text` with `info` on at most `lines` lines of `rect`, broken at spaces;
  // justification 0 left, 1 centre, 2 right.
  virtual void DrawTextBlock(const K3DFontInfo& info, const KRect& rect, const KString& text,
                             int justification, int lines) = 0;
  // The band being drawn.
  virtual const KRect& Band() const = 0;
};
