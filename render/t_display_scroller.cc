/*
 * Runs the display's scroll on a timer kept in the clock's 10 µs stamps. Tick is the periodic
 * entry point. Once the Start period (before the first step) or the Delay period (after it) has
 * passed, it takes one of two paths. With Reset, Mode 2–5 and Step 1, it rotates the window's
 * pixels by one line. Otherwise it shifts the pixels by the step, and TickerStep moves offset_
 * around the logical width and has the caller draw the columns that were exposed. BeforeRedraw and
 * BeginDraw tie redraws to this state: a reset that is waiting brings the offset back to zero at
 * the next full redraw.
 */
#include "render/t_display_scroller.h"

#include <algorithm>
#include <cstdint>

#include "base/k_log.h"
#include "config/k_r_group.h"

TDisplayScroller::TDisplayScroller(KRGroup& settings, KDisplaySurface& surface,
                                   TDisplayGeometry& geometry, const TDisplayClock& clock)
    : surface_(surface),
      geometry_(geometry),
      clock_(clock),
      mode_(settings, u"\\Display\\Scroll\\Mode", 0),
      start_(settings, u"\\Display\\Scroll\\Start", 500),
      delay_(settings, u"\\Display\\Scroll\\Delay", 34),
      reset_(settings, u"\\Display\\Scroll\\Reset", 0),
      step_(settings, u"\\Display\\Scroll\\Step", 1),
      optimize_(settings, u"\\Display\\Optimize", 0),
      stamp_(clock.stamp10us()) {}

void TDisplayScroller::Reset() {
  const int mode = mode_.Value();
  if (mode == 0) {
    started_ = false;
    resetPending_ = false;
    offset_ = 0;
    return;
  }
  // When the pixels themselves rotate, the offset has no meaning, so it is zeroed rather than
  // wrapped.
  const bool pixelRotation = reset_.Value() == 1 && mode >= 2 && mode <= 5 && step_.Value() == 1;
  const int full = geometry_.LogicalRect().Width();
  if (pixelRotation || full < 1) {
    offset_ = 0;
  } else {
    // C++ % keeps the sign of the dividend. For example, -5 % 800 is -5, and adding 800 gives 795.
    offset_ %= full;
    if (offset_ < 0) offset_ += full;
  }
}

void TDisplayScroller::BeforeRedraw() {
  if (!resetPending_) return;
  resetPending_ = false;
  started_ = false;
  offset_ = 0;
}

std::optional<int> TDisplayScroller::BeginDraw() {
  if (mode_.Value() == 0) return std::nullopt;
  // With Reset on and no reset waiting, every redraw restarts the period, so the next step comes a
  // full period after the draw.
  if (reset_.Value() == 1 && !resetPending_) stamp_ = clock_.stamp10us();
  return offset_;
}

int TDisplayScroller::MillisecondsToStep() const {
  if (mode_.Value() == 0) return -1;
  const int periodMs = started_ ? delay_.Value() : start_.Value();
  const int64_t elapsed = TDisplayClock::Since(clock_.stamp10us(), stamp_);
  // The remaining 10 µs units are rounded up to milliseconds. For example, a 34 ms period (3400
  // units) with 3350 elapsed gives (50 + 99) / 100 = 1. An overdue step gives a negative value,
  // which clamps to 0.
  return static_cast<int>(
      std::clamp<int64_t>((int64_t{periodMs} * 100 - elapsed + 99) / 100, 0, INT32_MAX));
}

void TDisplayScroller::Tick(DrawColumns draw) {
  const int mode = mode_.Value();
  if (mode == 0) return;
  // In 10 µs units, held where the tick difference it is compared with can reach.
  const auto period = static_cast<int32_t>(
      std::clamp<int64_t>(int64_t{started_ ? delay_.Value() : start_.Value()} * 100, 0, INT32_MAX));
  const uint32_t now = clock_.stamp10us();
  const int32_t elapsed = TDisplayClock::Since(now, stamp_);
  // A negative difference, meaning the stamp is ahead of the clock, is not waited out: the step
  // runs and the stamp is set again below.
  if (elapsed >= 0 && elapsed < period) return;
  const bool exact = (optimize_.Value() & 2) != 0;
  // Exact timing keeps the cadence while the step is less than two periods late. For example, with
  // period 3400 and 3500 elapsed, the stamp moves on by 3400 and the next step is due 3300 units
  // later. A later step starts afresh from now.
  if (exact && started_ && elapsed >= period && elapsed < 2 * static_cast<int64_t>(period)) {
    stamp_ += static_cast<uint32_t>(period);
  } else {
    stamp_ = now;
  }
  const bool reset = reset_.Value() == 1;
  if (reset) resetPending_ = true;
  started_ = true;

  // The client rectangle is refreshed first, then the geometry is frozen, so the many geometry
  // questions in this step read the settings only once.
  geometry_.SetClientRect(surface_.ClientRect());
  const TDisplayGeometry::Frozen frozen(geometry_);
  const int screenWidth = geometry_.ScreenRect().Width();
  const int stepSetting = step_.Value();
  if (reset && mode >= 2 && mode <= 5 && stepSetting == 1) {
    offset_ = 0;
    // The leading line is kept before the move, so the content circulates
    // instead of losing one line per step.
    CirculateEdge(static_cast<Direction>(mode));
    return;
  }
  // Rotation is 0–2, so this picks left, down or up. kReverse is indexed by the Direction values
  // 2–5 and swaps left with right and up with down; its first two entries are never used.
  static constexpr Direction kByRotation[] = {kLeft, kDown, kUp};
  Direction direction = kByRotation[geometry_.Rotation()];
  const bool forward = stepSetting >= 0;
  int64_t step = stepSetting;
  if (!forward) {
    static constexpr Direction kReverse[] = {kLeft, kLeft, kRight, kLeft, kDown, kUp};
    direction = kReverse[direction];
    step = -step;
  }
  // The step is held between 1 and half the screen width. For example, Step -3 becomes a reverse
  // step of 3, and a step of 80 on a 100-pixel screen becomes 50.
  step = std::max<int64_t>(std::min<int64_t>(step, screenWidth / 2), 1);
  MovePixels(direction, static_cast<int>(step));
  TickerStep(forward, static_cast<int>(step), draw);
}

// Copies the client rectangle without a strip `step` pixels wide at one edge, so the content moves
// by `step`. The strip left uncovered is for the caller to draw.
void TDisplayScroller::MovePixels(Direction direction, int step) {
  const KRect c = surface_.ClientRect();
  KRect from = c;
  KPoint to{c.left, c.top};
  switch (direction) {
    case kLeft:
      from.left += step;
      break;
    case kRight:
      from.right -= step;
      to.x += step;
      break;
    case kUp:
      from.top += step;
      break;
    case kDown:
      from.bottom -= step;
      to.y += step;
      break;
  }
  // A failed copy is only logged, and the step goes on.
  if (!surface_.CopyRegion(from, to)) {
    KLog::Log(KString(u"KZWindowObjectLeech::DrawRegionCopy: RegionCopy failed"), KLog::kError);
  }
}

// With the inclusive edges used here, `leading` is the one-pixel line the content moves off and
// `trailing` is the line on the opposite side. The line that was read is written back after the
// move; if the read fails, the trailing line is left as it is.
void TDisplayScroller::CirculateEdge(Direction direction) {
  const KRect c = surface_.ClientRect();
  if (c.IsEmpty()) return;
  KRect leading = c;
  KRect trailing = c;
  switch (direction) {
    case kLeft:
      leading.right = c.left;
      trailing.left = c.right;
      break;
    case kRight:
      leading.left = c.right;
      trailing.right = c.left;
      break;
    case kUp:
      leading.bottom = c.top;
      trailing.top = c.bottom;
      break;
    case kDown:
      leading.top = c.bottom;
      trailing.bottom = c.top;
      break;
  }
  // One 32-bit element per pixel of the edge line.
  edge_.resize(static_cast<size_t>(leading.Width()) * static_cast<size_t>(leading.Height()));
  const bool kept = surface_.ReadBlock(leading, edge_.data());
  MovePixels(direction, 1);
  if (kept) surface_.CopyBlock(trailing, edge_.data());
}

void TDisplayScroller::TickerStep(bool forward, int step, DrawColumns draw) {
  const int full = geometry_.LogicalRect().Width();
  const int count = geometry_.ScreenCount();
  const KRect screenRect = geometry_.ScreenRect();
  const int screenWidth = screenRect.Width();
  if (full < 1) return;
  // A forward step lowers the offset; the wrap then keeps it inside 0..full-1.
  offset_ += forward ? -step : step;
  if (offset_ < 0) {
    offset_ += full;
  } else if (offset_ >= full) {
    offset_ -= full;
  }
  // A step larger than the whole width can still leave the offset out of range after one wrap; it
  // then falls back to 0.
  if (offset_ < 0 || offset_ >= full) offset_ = 0;

  auto columns = [&](int first, int last, int screen) {
    draw(KRect{first, screenRect.top, last, screenRect.bottom}, screen);
  };
  int k = 0;
  int c = 0;
  int a = offset_;
  // Walks the screens from offset_ until one holds the point where the layout's end meets its
  // start. k is that screen and c the column there. For example, with full 300, three 100-wide
  // screens and offset 250, a forward step gives k = 0 and c = 49.
  for (int i = 0; i < count; ++i) {
    const int width = geometry_.ScreenWidth(i);
    if (forward ? a + width >= full : a + width > full) {
      k = i;
      c = forward ? full - a - 1 : full - a;
      break;
    }
    a += width;
  }
  if (forward) {
    // The exposed strip is the window's last `step` columns.
    if (step <= c + 1) {
      columns(c - step + 1, c, k);
      return;
    }
    // The strip crosses the screen's left edge. The part that does not fit goes at the right end
    // of the previous screen, one column wider when that screen is narrower than the screen area.
    columns(screenRect.left, c, k);
    if (count > 1) {
      k = (k + count - 1) % count;
      if (geometry_.ScreenWidth(k) < screenWidth) ++step;
    }
    columns(screenRect.right - (step - c - 1) + 1, screenRect.right, k);
    return;
  }
  // Reverse: the exposed strip is the window's first `step` columns.
  if (step <= screenWidth - c) {
    columns(c, c + step - 1, k);
    return;
  }
  // The strip crosses the right edge, so its remainder goes at the left end of the next screen.
  columns(c, screenRect.right, k);
  if (count > 1) {
    if (geometry_.ScreenWidth(k) < screenWidth) ++step;
    k = (k + 1) % count;
  }
  columns(screenRect.left, screenRect.left + step - (screenWidth - c) - 1, k);
}
