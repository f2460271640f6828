/*
 * Tracks which content is shown and one pending deadline in the clock's millisecond ticks, where a
 * deadline of 0 means none. Show either asks for an immediate change or sets the deadline. Tick
 * reports when the deadline has passed, Drawn clears it, and MillisecondsToDeadline gives the idle
 * loop its wait.
 */
#include "render/t_display_scheduler.h"

#include <algorithm>

TDisplayScheduler::TDisplayScheduler(KRGroup& settings, const TDisplayClock& clock)
    : clock_(clock), optimize_(settings, u"\\Display\\Optimize", 0) {}

TDisplayScheduler::Change TDisplayScheduler::Show(TDisplayContent* content, int delayMs) {
  if (content == content_) return Change::kNone;
  content_ = content;
  if (delayMs < 0) return Change::kNow;
  TakeBackground();
  deadline_ = clock_.tickMs() + static_cast<uint32_t>(delayMs);
  // A sum that wraps to exactly 0 is moved to 1, so the deadline still counts as pending.
  if (deadline_ == 0) deadline_ = 1;  // 0 means none pending
  return Change::kAtDeadline;
}

void TDisplayScheduler::TakeBackground() {
  if (content_ != nullptr) background_ = content_->DisplayBackground();
}

bool TDisplayScheduler::Tick() {
  // Optimize is read again on every pass, so when bit 0 is set the idle loop skips sleeping from
  // the next pass on.
  sleepAfterPass_ = (optimize_.Value() & 1) == 0;
  return deadline_ != 0 && TDisplayClock::Since(clock_.tickMs(), deadline_) >= 0;
}

int TDisplayScheduler::MillisecondsToDeadline() const {
  if (deadline_ == 0) return -1;
  return std::max(0, static_cast<int>(TDisplayClock::Since(deadline_, clock_.tickMs())));
}
