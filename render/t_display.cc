/*
 * Ties the scheduler, band renderer, geometry and scroller together around one surface and clock.
 * Members are built in declaration order, so geometry_ and clock_ exist before the objects that
 * take them. Object changes are drawn at once or, while holds are open, collected as non-nested
 * rectangles, or collapsed into one full redraw when there are too many; they are drawn when the
 * last hold ends. Every draw goes through DrawRegion, which builds a Frame from the scheduler's
 * content and background and the scroller's offset.
 */
#include "render/t_display.h"

#include <algorithm>
#include <chrono>
#include <utility>

TDisplayClock TDisplayClock::Monotonic() {
  auto micros = [] {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  // Both clocks read the steady clock in microseconds: milliseconds are micros / 1000, the stamp
  // is micros / 10, and both are cut to 32 bits so they wrap.
  return TDisplayClock{[micros] { return static_cast<uint32_t>(micros() / 1000); },
                       [micros] { return static_cast<uint32_t>(micros() / 10); }};
}

TDisplay::TDisplay(KRGroup& settings, KDisplaySurface& surface, Clock clock)
    : surface_(surface),
      clock_(std::move(clock)),
      geometry_(settings),
      renderer_(settings, surface, geometry_),
      scheduler_(settings, clock_),
      scroller_(settings, surface, geometry_, clock_) {
  // The geometry needs the client rect before the first draw.
  geometry_.SetClientRect(surface_.ClientRect());
}

TDisplay::~TDisplay() = default;

void TDisplay::ClientResized() {
  geometry_.SetClientRect(surface_.ClientRect());
}

void TDisplay::SetLayout(TDisplayContent* content, int delayMs) {
  const TDisplayScheduler::Change change = scheduler_.Show(content, delayMs);
  if (change == TDisplayScheduler::Change::kNone) return;
  // Any switch, now or delayed, resets the scroll; only an immediate one asks for a repaint.
  scroller_.Reset();
  if (change == TDisplayScheduler::Change::kNow) Refresh();
}

void TDisplay::Refresh() {
  scroller_.Reset();
  scheduler_.TakeBackground();
  surface_.RequestRepaint();
}

void TDisplay::Redraw() {
  scheduler_.Drawn();
  scroller_.BeforeRedraw();
  DrawRegion(geometry_.ScreenRect(), -1);
}

namespace {

// More changes than this in one hold are drawn as one full redraw.
constexpr size_t kMaxHeld = 256;

bool Inside(const KRect& inner, const KRect& outer) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom;
}

}  // namespace

void TDisplay::RedrawObject(const TDisplayContent* owner, const KRect& rect) {
  if (owner == nullptr || owner != scheduler_.Content()) return;
  // A pending layout switch or scroll reset needs the whole screen, not just this rect.
  const bool full = scheduler_.Pending() || scroller_.ResetPending();
  if (holds_ == 0) {
    if (full) {
      Redraw();
    } else {
      DrawRegion(rect, -1);
    }
    return;
  }
  if (heldFull_) return;
  if (full || held_.size() >= kMaxHeld) {
    heldFull_ = true;
    held_.clear();
    return;
  }
  // An empty change draws nothing; it mattered only to a pending switch.
  if (rect.IsEmpty()) return;
  // A rect inside a held one adds nothing; held rects inside the new one are removed, so no held
  // rect ever lies inside another.
  for (const KRect& known : held_) {
    if (Inside(rect, known)) return;
  }
  std::erase_if(held_, [&rect](const KRect& known) { return Inside(known, rect); });
  held_.push_back(rect);
}

void TDisplay::Release() {
  // Only the outermost Release draws; a Release with no hold open does nothing.
  if (holds_ == 0 || --holds_ > 0) return;
  if (std::exchange(heldFull_, false)) {
    held_.clear();
    Redraw();
    return;
  }
  for (const KRect& rect : held_) DrawRegion(rect, -1);
  held_.clear();
}

void TDisplay::Tick() {
  if (scheduler_.Tick()) Redraw();
  scroller_.Tick([this](const KRect& rect, int screen) { DrawRegion(rect, screen); });
}

int TDisplay::MillisecondsToNextWork() const {
  const int deadline = scheduler_.MillisecondsToDeadline();
  const int step = scroller_.MillisecondsToStep();
  // A negative value means nothing is scheduled, so the other value is used as it is.
  if (deadline < 0) return step;
  if (step < 0) return deadline;
  return std::min(deadline, step);
}

void TDisplay::DrawRegion(const KRect& rect, int screen) {
  // Without a cache, nothing is drawn and the scroller's BeginDraw is not called.
  if (!renderer_.HasCache()) return;
  const TBandRenderer::Frame frame{scheduler_.Content(), scheduler_.Background(), screen,
                                   scroller_.BeginDraw()};
  renderer_.Draw(rect, frame);
}
