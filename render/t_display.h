#pragma once

#include <cstdint>
#include <vector>

#include "base/k_color.h"
#include "base/k_rect.h"
#include "render/k_display_surface.h"
#include "render/t_band_renderer.h"
#include "render/t_display_clock.h"
#include "render/t_display_content.h"
#include "render/t_display_geometry.h"
#include "render/t_display_scheduler.h"
#include "render/t_display_scroller.h"

class K3DFonts;
class KRGroup;

// The display pipeline as the program uses it: the scheduler decides what
// is shown and when, the band renderer draws it, the scroller moves it.
// Drawing happens only in Redraw, RedrawObject, DrawRegion and the scroll
// step of Tick, all on the main thread.
class TDisplay {
 public:
  using Clock = TDisplayClock;
  static constexpr int kMinCacheBytes = TBandRenderer::kMinCacheBytes;
  static constexpr int kMaxCacheBytes = TBandRenderer::kMaxCacheBytes;

  // The cache size is read from the settings now; `settings` and `surface`
  // must outlive the display.
  TDisplay(KRGroup& settings, KDisplaySurface& surface, Clock clock = Clock::Monotonic());
  TDisplay(const TDisplay&) = delete;
  TDisplay& operator=(const TDisplay&) = delete;
  ~TDisplay();

  // The fonts texts are drawn with; null (the start) draws no text. They
  // must outlive the display or be taken back with null.
  void SetFonts(K3DFonts* fonts) { renderer_.SetFonts(fonts); }

  const TDisplayGeometry& Geometry() const { return geometry_; }
  // After the surface changed size.
  void ClientResized();

  // Shows `content` (or nothing) now (delay < 0) or after `delayMs`.
  void SetLayout(TDisplayContent* content, int delayMs);
  TDisplayContent* Layout() const { return scheduler_.Content(); }
  void Refresh();
  void Redraw();
  // A change of an object of `owner` in `rect`; ignored for other layouts.
  void RedrawObject(const TDisplayContent* owner, const KRect& rect);
  // Between Hold and Release object changes are collected and drawn when
  // the last hold ends: a pass that read several updates of one object
  // draws it once, with its last value. Holds nest.
  void Hold() { ++holds_; }
  void Release();
  void Tick();
  void DrawRegion(const KRect& rect, int screen);

  // What objects draw on; it draws only while a band is drawn.
  TCanvas& Canvas() { return renderer_; }
  bool IsDrawing() const { return renderer_.IsDrawing(); }

  // The corner logo: 176 × 52 pixels of blue-first bytes, or empty for none.
  void SetLogo(std::vector<uint8_t> pixels24) { renderer_.SetLogo(std::move(pixels24)); }

  KColor Background() const { return scheduler_.Background(); }
  int CacheBytes() const { return renderer_.CacheBytes(); }
  int ScrollOffset() const { return scroller_.Offset(); }
  bool RedrawPending() const { return scheduler_.Pending(); }
  // False when the idle loop should not sleep after this pass.
  bool SleepAfterPass() const { return scheduler_.SleepAfterPass(); }
  // Milliseconds until a deadline or scroll step is due (0 = now), or -1
  // when nothing is scheduled, so the event loop can sleep until then.
  int MillisecondsToNextWork() const;

 private:
  KDisplaySurface& surface_;
  Clock clock_;
  TDisplayGeometry geometry_;
  TBandRenderer renderer_;
  TDisplayScheduler scheduler_;
  TDisplayScroller scroller_;
  int holds_ = 0;
  // What the holds collected: a full redraw, or these rectangles, none
  // inside another.
  bool heldFull_ = false;
  std::vector<KRect> held_;
};
