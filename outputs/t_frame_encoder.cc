/*
 * Turns the display surface into shared JPEG frames and a cached PNG, and uses the surface's
 * change counter to skip pictures that did not change. Poll encodes only when DueAtMs says a
 * change is waiting and 1000/maxFps ms have passed since the last encode. Each result is a new
 * TFrame that replaces latest_, so streams still holding the previous frame keep it. Png has its
 * own change counter and cache.
 */
#include "outputs/t_frame_encoder.h"

#include <algorithm>

#include "outputs/t_image_encoder.h"
#include "render/k_memory_surface.h"

namespace {

TPixelView ViewOf(const KMemorySurface& surface) {
  // The stride equals the width: rows are packed with no padding.
  return TPixelView{surface.Pixels(), surface.Width(), surface.Height(), surface.Width()};
}

}  // namespace

TFrameEncoder::TFrameEncoder(const KMemorySurface& surface) : surface_(surface) {}

void TFrameEncoder::SetCap(int maxFps, int quality) {
  maxFps_ = std::clamp(maxFps, 1, 100);
  quality_ = std::clamp(quality, 1, 100);
}

int64_t TFrameEncoder::DueAtMs() const {
  if (surface_.Changes() == frameChanges_) return -1;
  // Example: maxFps 25 → 40 ms between frames. The starting lastEncodeMs_ of INT64_MIN/2 makes the
  // first change due at 0, which is at once.
  return std::max<int64_t>(0, lastEncodeMs_ + 1000 / maxFps_);
}

bool TFrameEncoder::Poll(int64_t nowMs) {
  const int64_t due = DueAtMs();
  if (due < 0 || nowMs < due) return false;
  auto frame = std::make_shared<TFrame>();
  // A failed encoding keeps the last good frame; the next change tries again.
  frameChanges_ = surface_.Changes();
  lastEncodeMs_ = nowMs;
  if (!TImageEncoder::Jpeg(ViewOf(surface_), quality_, frame->jpeg)) return false;
  frame->number = ++encoded_;
  latest_ = std::move(frame);
  return true;
}

std::shared_ptr<const std::string> TFrameEncoder::Png() {
  // The cached PNG is reused while the surface's change count matches the one it was made at.
  if (png_ && pngChanges_ == surface_.Changes()) return png_;
  auto png = std::make_shared<std::string>();
  if (!TImageEncoder::Png(ViewOf(surface_), *png)) return nullptr;
  pngChanges_ = surface_.Changes();
  png_ = std::move(png);
  return png_;
}
