#pragma once

#include <cstdint>

#include "base/k_color.h"
#include "render/t_display_clock.h"
#include "render/t_display_content.h"
#include "render/t_display_setting.h"

class KRGroup;

// Which content the display shows and when a change of it appears: at once,
// or at a deadline unless something is drawn before.
class TDisplayScheduler {
 public:
  enum class Change { kNone, kNow, kAtDeadline };

  // `settings` and `clock` must outlive the scheduler.
  TDisplayScheduler(KRGroup& settings, const TDisplayClock& clock);

  // Shows `content` (or nothing) now (delay < 0) or after `delayMs`.
  Change Show(TDisplayContent* content, int delayMs);
  TDisplayContent* Content() const { return content_; }
  // The background of the content last taken; kept while there is none.
  KColor Background() const { return background_; }
  // Takes the content's background anew.
  void TakeBackground();

  bool Pending() const { return deadline_ != 0; }
  // A full redraw shows what is scheduled: the deadline is met.
  void Drawn() { deadline_ = 0; }
  // The periodic pass; true when the deadline has come.
  bool Tick();
  // False when the idle loop should not sleep after this pass.
  bool SleepAfterPass() const { return sleepAfterPass_; }
  // Milliseconds until the deadline (0 = due), or -1 without one.
  int MillisecondsToDeadline() const;

 private:
  const TDisplayClock& clock_;
  TDisplaySetting optimize_;
  TDisplayContent* content_ = nullptr;
  KColor background_ = KColor::Palette(7);
  uint32_t deadline_ = 0;
  bool sleepAfterPass_ = true;
};
