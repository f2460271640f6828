/*
 * Draws a display content in horizontal bands and puts them on the surface. Draw first brings the
 * geometry up to date and clips the request to the screen area. For one upright, unscrolled screen
 * the band is the surface's own memory; otherwise a cache sized from the settings holds as many
 * whole rows as fit, and each band is drawn there and then copied to every selected screen. While
 * a band is drawn, band_, bandPixels_, bandStride_ and bandRotation_ say where its pixels go, and
 * the canvas calls write only inside them; drawing_ keeps those calls inert outside Draw. Once the
 * cache cannot be allocated, nothing more is drawn.
 */
#include "render/t_band_renderer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "base/k_log.h"
#include "config/k_r_group.h"
#include "render/k_3d_font_info.h"
#include "render/k_3d_fonts.h"
#include "render/k_color_table.h"
#include "render/k_text_copy.h"

namespace {

// Moves a band sideways: one screen's width to reach the next screen's copy, or the full width to
// wrap around the window.
KRect Shifted(const KRect& rect, int dx) {
  return KRect{rect.left + dx, rect.top, rect.right + dx, rect.bottom};
}

}  // namespace

TBandRenderer::TBandRenderer(KRGroup& settings, KDisplaySurface& surface,
                             TDisplayGeometry& geometry)
    : surface_(surface), geometry_(geometry) {
  // Clamped to the byte limits: e.g. 100000 becomes 262144 bytes, which is 65536 words of cache.
  int64_t bytes = settings.LookupInt(u"\\Display\\CacheSize", 1048576);
  if (bytes <= kMinCacheBytes) bytes = kMinCacheBytes;
  if (bytes > kMaxCacheBytes - 1) bytes = kMaxCacheBytes;
  cacheWords_ = static_cast<size_t>(bytes) / sizeof(uint32_t);
}

void TBandRenderer::SetLogo(std::vector<uint8_t> pixels24) {
  const size_t expected =
      KPixmapView::Stride(KPixelFormat::kBgr24Padded, TDisplayGeometry::kLogoWidth) *
      static_cast<size_t>(TDisplayGeometry::kLogoHeight);
  // Any other size is dropped, so the logo is never read past its end: rows of width × 3 bytes
  // rounded up to 4, times the logo height.
  logo_ = pixels24.size() == expected ? std::move(pixels24) : std::vector<uint8_t>{};
}

void TBandRenderer::Draw(const KRect& rect, const Frame& frame) {
  // After a failed allocation even in-place drawing is skipped.
  if (cacheFailed_) return;
  geometry_.SetClientRect(surface_.ClientRect());
  const TDisplayGeometry::Frozen frozen(geometry_);
  drawing_ = true;
  // Read once, so every fill and index during this draw uses the same rotation.
  bandRotation_ = geometry_.Rotation();
  DrawBands(rect.Intersect(geometry_.ScreenRect()), frame);
  drawing_ = false;
}

void TBandRenderer::DrawBands(KRect rect, const Frame& frame) {
  // The cache is allocated only when a band actually has to go through it.
  if (rect.IsEmpty() || DrawInPlace(rect, frame)) return;
  if (cache_.empty()) {
    try {
      cache_.resize(cacheWords_);
    } catch (const std::bad_alloc&) {
      cacheFailed_ = true;
      return;
    }
  }
  // Bands are drawn in layout coordinates; the scroll offset is applied only when they are copied.
  const KPoint offset{frame.scrollOffset.value_or(0), 0};
  while (!rect.IsEmpty()) {
    const int64_t rowBytes = int64_t{4} * rect.Width();
    // Whole rows that fit in the cache, capped at what is left: a 262144-word cache over a width
    // of 1920 gives 262144 × 4 / 7680 = 136 rows.
    const int rows = static_cast<int>(
        std::min<int64_t>(static_cast<int64_t>(cache_.size()) * 4 / rowBytes, rect.Height()));
    // A rect wider than the cache cannot take even one row; the rest of the request is left
    // undrawn.
    if (rows < 1) {
      KLog::Log(KString(u"TZDisplayWindow::DrawLayout: rows <= 0"), KLog::kError);
      return;
    }
    band_ = KRect{rect.left, rect.top, rect.right, rect.top + rows - 1};
    bandPixels_ = cache_.data();
    // Rows in the cache lie one band width apart; rotated bands ignore this and use index()'s
    // column layout.
    bandStride_ = static_cast<size_t>(band_.Width());
    DrawBand(frame);
    CopyBandToScreens(KRect{band_.left + offset.x, band_.top + offset.y, band_.right + offset.x,
                            band_.bottom + offset.y},
                      frame);
    // The next band starts just below the rows drawn.
    rect.top += rows;
  }
}

bool TBandRenderer::DrawInPlace(const KRect& rect, const Frame& frame) {
  // One screen, upright and still: a layout pixel is the surface pixel at
  // the same place, so the band can be the surface's own memory. An update
  // then writes each changed pixel of the large, rarely cached picture once
  // instead of drawing it in the cache and copying it over.
  if (bandRotation_ != 0 || frame.scrollOffset.has_value() || geometry_.ScreenCount() != 1 ||
      (frame.screen != -1 && frame.screen != 0)) {
    return false;
  }
  size_t stride = 0;
  // The stride comes back in 32-bit words, since bandPixels_ + bandStride_ * y steps over
  // uint32_t.
  uint32_t* pixels = surface_.PixelsAt(rect, stride);
  if (pixels == nullptr) return false;
  band_ = rect;
  bandPixels_ = pixels;
  bandStride_ = stride;
  DrawBand(frame);
  surface_.BlockDrawn(rect);
  return true;
}

void TBandRenderer::DrawBand(const Frame& frame) {
  // The background colour comes from the fonts' colour table when fonts are set, otherwise from
  // the built-in table.
  const uint32_t background =
      (fonts_ != nullptr ? fonts_->Colors() : KColorTable::BuiltIn()).Pixel(frame.background);
  const auto width = static_cast<size_t>(band_.Width());
  // An upright band is filled row by row through the stride, which in place skips the surface
  // pixels beside the band; a rotated band is always the dense cache, so one fill of width ×
  // height covers it.
  if (bandRotation_ == 0) {
    for (int y = 0; y < band_.Height(); ++y) {
      std::fill_n(bandPixels_ + bandStride_ * static_cast<size_t>(y), width, background);
    }
  } else {
    std::fill_n(cache_.begin(), width * static_cast<size_t>(band_.Height()), background);
  }
  // The logo is drawn after the content, so it lies on top of every object.
  if (frame.content != nullptr) frame.content->DrawBand(*this, band_);
  if (!logo_.empty() && geometry_.ShowsLogo()) {
    const KRect logo = geometry_.LogoRect();
    DrawPixels(
        KPoint{logo.left, logo.top},
        KPixmapView::Of(logo_.data(), logo.Width(), logo.Height(), KPixelFormat::kBgr24Padded),
        logo, kNoKey);
  }
}

void TBandRenderer::CopyBandToScreens(const KRect& band, const Frame& frame) {
  // Screens sit side by side across this rectangle; fullWidth is the amount a copy is moved to
  // wrap around it.
  const KRect full = geometry_.LogicalRect();
  const int fullWidth = full.Width();
  const int count = geometry_.ScreenCount();
  const bool scrolling = frame.scrollOffset.has_value();
  KRect at = band;
  // For screen i, `at` is the band moved right by the widths of the screens before it, and moved
  // back by fullWidth once it passes the right edge.
  for (int i = 0; i < count; ++i) {
    if (frame.screen == -1 || frame.screen == i) {
      if (scrolling) {
        // While scrolling, a band that crosses the right edge is copied twice: once where it is,
        // if any of it lies inside, and once a full width to the left, so the overhang reappears
        // at the left edge.
        if (full.right >= at.left) CopyBand(at);
        if (full.right < at.right) CopyBand(Shifted(at, -fullWidth));
      } else {
        CopyBand(at);
      }
    }
    if (i < count - 1) {
      at = Shifted(at, geometry_.ScreenWidth(i));
      if (at.left > full.right) at = Shifted(at, -fullWidth);
    }
  }
}

void TBandRenderer::CopyBand(const KRect& band) {
  // Every screen's copy reads the same cache; only the destination changes, converted to surface
  // coordinates for the rotation.
  surface_.CopyBlock(geometry_.ToPhysical(band), cache_.data());
}

void TBandRenderer::DrawPixels(KPoint at, const KPixmapView& pixmap, const KRect& clip,
                               uint32_t key) {
  // Calls outside a band, or with a view that IsValid rejects, draw nothing.
  if (!drawing_ || !pixmap.IsValid()) return;
  const bool words = pixmap.format == KPixelFormat::kXrgb32;
  const KRect dest = pixmap.At(at);
  // Only the part inside clip, picture and band is visited, so every pixmap read stays within its
  // rows.
  const KRect target = clip.Intersect(dest).Intersect(band_);
  if (target.IsEmpty()) return;
  const int height = band_.Height();
  // Where (x, y) of the band lies, for the rotation it is filled in.
  auto index = [&](int x, int y) -> size_t {
    // Rotated bands are stored column by column, each column `height` long. With rotation 1
    // columns run from the right edge down: left 0, right 99, height 10 puts (99, top) at 0 and
    // (98, top + 2) at 12. With rotation 2 columns run from the left, counted from the bottom row.
    switch (bandRotation_) {
      case 1:
        return static_cast<size_t>(height) * (band_.right - x) + (y - band_.top);
      case 2:
        return static_cast<size_t>(height) * (x - band_.left) + (band_.bottom - y);
      default:
        return bandStride_ * static_cast<size_t>(y - band_.top) +
               static_cast<size_t>(x - band_.left);
    }
  };
  if (words) {
    const size_t count = static_cast<size_t>(target.Width());
    for (int y = target.top; y <= target.bottom; ++y) {
      const uint32_t* row = reinterpret_cast<const uint32_t*>(pixmap.Row(y - dest.top)) +
                            static_cast<size_t>(target.left - dest.left);
      if (bandRotation_ == 0) {
        uint32_t* out = bandPixels_ + index(target.left, y);
        // A mask instead of a choice: the compiler vectorises masks with the
        // plainest instruction set, and a choice not at all.
        for (size_t i = 0; i < count; ++i) {
          // A matching pixel gives keep = 0 - 1 = 0xFFFFFFFF, so the band pixel stays; any other
          // pixel gives keep = 0, so the source pixel is copied.
          const uint32_t keep = 0u - static_cast<uint32_t>(row[i] == key);
          out[i] = (out[i] & keep) | (row[i] & ~keep);
        }
      } else {
        for (size_t i = 0; i < count; ++i) {
          if (row[i] != key) bandPixels_[index(target.left + static_cast<int>(i), y)] = row[i];
        }
      }
    }
    return;
  }
  for (int y = target.top; y <= target.bottom; ++y) {
    const uint8_t* row = pixmap.Row(y - dest.top);
    for (int x = target.left; x <= target.right; ++x) {
      const uint8_t* p = row + size_t{3} * (x - dest.left);
      // Three bytes are read per pixel whatever the padding, because Row applies the stride to
      // reach each row.
      const uint32_t value = p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
      if (value == key) continue;
      // Blue-first bytes: the pixel is 0x00RRGGBB, the same number.
      bandPixels_[index(x, y)] = value;
    }
  }
}

void TBandRenderer::DrawBitmap(const KRect& rect, const KPixmapView& pixmap, int key) {
  // Truncating toward zero centres a larger picture and crops it evenly.
  const KPoint at{rect.left + (rect.Width() - pixmap.width) / 2,
                  rect.top + (rect.Height() - pixmap.height) / 2};
  // -1 becomes kNoKey; any other value is used as a pixel value, so 0 leaves black pixels out.
  DrawPixels(at, pixmap, rect, key == -1 ? kNoKey : static_cast<uint32_t>(key));
}

void TBandRenderer::DrawTextBlock(const K3DFontInfo& info, const KRect& rect, const KString& text,
                                  int justification, int lines) {
  K3DFonts* fonts = fonts_;
  // With no lines, no fonts or no band being drawn, nothing is drawn.
  if (lines <= 0 || fonts == nullptr || !drawing_) return;
  const int size = info.Size();
  // In 64 bits: the rectangle comes from a layout file and may reach as far
  // as the coordinates do.
  const auto available =
      static_cast<int>(std::clamp<int64_t>(int64_t{rect.right} - rect.left + 1, 0, INT32_MAX));
  // Height left after the lines is shared between the gaps: 100 rows for 3 lines of 20 gives (100
  // - 60) / 2 = 20, putting tops at 0, 40 and 80. With two lines the whole remainder is the single
  // gap.
  int64_t spacing = int64_t{rect.bottom} - rect.top + 1 - int64_t{lines} * size;
  if (lines > 2) spacing /= lines - 1;
  int64_t top = rect.top;
  int consumed = 0;
  for (int i = 0; i < lines && consumed < text.Length(); ++i) {
    // A copy of the unconsumed rest, so Fit can cut it without touching `text`.
    KTextCopy rest(text.View().substr(static_cast<size_t>(consumed)));
    KString& line = *rest;
    K3DFontInfo fitted = info;
    int width = available;
    // `width` is read after Fit, for the justification below; if nothing fits or Fit fails,
    // drawing stops.
    if (!fonts->Fit(line, fitted, width, nullptr) || line.IsEmpty()) return;
    int consume = line.Length();
    const bool cut = consumed + line.Length() < text.Length();
    // On every line but the last, a cut inside a word moves back to its last space, and that space
    // is consumed. A line with no space keeps the split that fitted, and a cut that falls on a
    // space just consumes that space.
    if (i < lines - 1 && cut) {
      if (text.At(consumed + line.Length()) == u' ') {
        ++consume;
      } else if (const int space = line.FindLast(u' '); space >= 0) {
        line.Truncate(space);
        fitted = info;
        width = available;
        // The shortened line is fitted again; if it does not fit whole, drawing stops.
        if (!fonts->Fit(line, fitted, width, nullptr) || line.Length() != space) return;
        consume = space + 1;
      }
    }
    int offset = 0;
    if (justification == 1) offset = (available - width) / 2;
    if (justification == 2) offset = available - width;
    // No surface reaches this far; a glyph block placed there could overflow.
    constexpr int64_t kFarOff = int64_t{1} << 30;
    if (std::abs(top) > kFarOff || std::abs(int64_t{rect.left} + offset) > kFarOff) return;
    // A negative offset, from text wider than the rect, is raised to 0, so that text starts at the
    // left edge.
    const KPoint origin{rect.left + std::max(offset, 0), static_cast<int>(top)};
    auto place = [this, origin](const uint32_t* pixels, const KRect& block) {
      // Blocks are clipped to the band only, never to the object's rectangle.
      const KPoint at{origin.x + block.left, origin.y + block.top};
      const KPixmapView pixmap = KPixmapView::Words(pixels, block.Width(), block.Height());
      // The clip is the block itself, so only the band cuts glyphs; kTransparent pixels are left
      // out.
      DrawPixels(at, pixmap, pixmap.At(at), kTransparent);
      return true;
    };
    if (!fonts->Draw(line, fitted, place, nullptr)) return;
    consumed += consume;
    // Each line moves down by the font size plus the gap.
    top += size + spacing;
  }
}
