#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/k_function_ref.h"
#include "base/k_rect.h"
#include "render/k_display_surface.h"
#include "render/t_display_clock.h"
#include "render/t_display_geometry.h"
#include "render/t_display_setting.h"

class KRGroup;

// The scrolling of the display (\Display\Scroll\...): a ticker that moves
// the window's pixels and has the exposed columns drawn, or, with Reset and
// steps of one pixel, a rotation of the pixels themselves.
class TDisplayScroller {
 public:
  // Draws columns `rect` of the screen area on screen `screen`.
  using DrawColumns = KFunctionRef<void(const KRect& rect, int screen)>;

  // Everything handed in must outlive the scroller.
  TDisplayScroller(KRGroup& settings, KDisplaySurface& surface, TDisplayGeometry& geometry,
                   const TDisplayClock& clock);

  bool Scrolling() const { return mode_.Value() != 0; }
  int Offset() const { return offset_; }
  // A reset is waiting for the next full redraw.
  bool ResetPending() const { return resetPending_; }

  // The content changed: the offset is kept within the window, or back at
  // zero when nothing scrolls or the pixels rotate.
  void Reset();
  // A full redraw starts over from offset zero when a reset is waiting.
  void BeforeRedraw();
  // A redraw starts: the offset its bands are shifted by, or nothing when
  // the display does not scroll. With Reset, an update postpones the next
  // step.
  std::optional<int> BeginDraw();
  // The periodic pass: one step when it is due.
  void Tick(DrawColumns draw);
  // Milliseconds until the next step (0 = due), or -1 when nothing scrolls.
  int MillisecondsToStep() const;

 private:
  enum Direction { kLeft = 2, kRight = 3, kUp = 4, kDown = 5 };

  void MovePixels(Direction direction, int step);
  void CirculateEdge(Direction direction);
  void TickerStep(bool forward, int step, DrawColumns draw);

  KDisplaySurface& surface_;
  TDisplayGeometry& geometry_;
  const TDisplayClock& clock_;
  TDisplaySetting mode_;
  TDisplaySetting start_;
  TDisplaySetting delay_;
  TDisplaySetting reset_;
  TDisplaySetting step_;
  TDisplaySetting optimize_;
  bool started_ = false;
  bool resetPending_ = false;
  int offset_ = 0;
  uint32_t stamp_ = 0;
  std::vector<uint32_t> edge_;
};
