#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/k_color.h"
#include "base/k_rect.h"
#include "render/k_display_surface.h"
#include "render/t_canvas.h"
#include "render/t_display_content.h"
#include "render/t_display_geometry.h"

class K3DFonts;
class KRGroup;

// Draws the content band by band into a fixed-size cache and copies each
// band to every screen of the surface. While a band is drawn it is the
// canvas the content's objects draw on.
class TBandRenderer final : public TCanvas {
 public:
  static constexpr int kMinCacheBytes = 262144;
  static constexpr int kMaxCacheBytes = 268435456;

  // One redraw: what is drawn, on which screen (-1 all), and, while the
  // display scrolls, how far the picture is shifted (bands wrap around the
  // window then).
  struct Frame {
    TDisplayContent* content = nullptr;
    KColor background;
    int screen = -1;
    std::optional<int> scrollOffset;
  };

  // The cache size is read from `settings` now; `surface` and `geometry`
  // must outlive the renderer.
  TBandRenderer(KRGroup& settings, KDisplaySurface& surface, TDisplayGeometry& geometry);

  // The fonts texts are drawn with; null draws no text.
  void SetFonts(K3DFonts* fonts) { fonts_ = fonts; }
  // The corner logo: 176 × 52 pixels of blue-first bytes, rows padded to 4,
  // or empty for none.
  void SetLogo(std::vector<uint8_t> pixels24);

  // False once no cache could be had: nothing is drawn then and the window
  // keeps what it shows. The cache is made when first needed; a window of
  // one upright screen is drawn in place and never needs it.
  bool HasCache() const { return !cacheFailed_; }
  int CacheBytes() const { return static_cast<int>(cacheWords_ * sizeof(uint32_t)); }
  // Draws `rect` (layout coordinates) of the screen area.
  void Draw(const KRect& rect, const Frame& frame);
  bool IsDrawing() const { return drawing_; }

  // TCanvas: active only while a band is drawn.
  void DrawPixels(KPoint at, const KPixmapView& pixmap, const KRect& clip, uint32_t key) override;
  using TCanvas::DrawBitmap;
  void DrawBitmap(const KRect& rect, const KPixmapView& pixmap, int key) override;
  void DrawTextBlock(const K3DFontInfo& info, const KRect& rect, const KString& text,
                     int justification, int lines) override;
  const KRect& Band() const override { return band_; }

 private:
  void DrawBands(KRect rect, const Frame& frame);
  // Draws `rect` straight into the surface, without the cache and the copy;
  // false where the surface cannot be drawn on in place.
  bool DrawInPlace(const KRect& rect, const Frame& frame);
  void DrawBand(const Frame& frame);
  void CopyBandToScreens(const KRect& band, const Frame& frame);
  void CopyBand(const KRect& band);

  KDisplaySurface& surface_;
  TDisplayGeometry& geometry_;
  K3DFonts* fonts_ = nullptr;
  size_t cacheWords_ = 0;
  std::vector<uint32_t> cache_;
  bool cacheFailed_ = false;
  std::vector<uint8_t> logo_;
  KRect band_;
  // Where the band's pixels are: the cache, rows band_.Width() apart, or
  // the surface itself.
  uint32_t* bandPixels_ = nullptr;
  size_t bandStride_ = 0;
  int bandRotation_ = 0;
  bool drawing_ = false;
};
