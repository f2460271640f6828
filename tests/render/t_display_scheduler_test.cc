/*
 * Tests TDisplayScheduler, which decides when a content handed to Show becomes the shown one. The
 * fixture's clock returns the millisecond counter `ms`, which tests move by hand. Show reports
 * whether the change takes effect now, at a deadline or not at all. Tick reports whether a
 * deadline has come, and Drawn clears the pending state. Background changes wait for
 * TakeBackground after an immediate change.
 */
#include "render/t_display_scheduler.h"

#include <gtest/gtest.h>

#include "config/k_default_settings.h"
#include "config/k_r_int.h"
#include "config/k_registry.h"
#include "tests/render/display_fixture.h"

namespace {

struct Schedule {
  KRegistry settings{KDefaultSettings::Table()};
  uint32_t ms = 1000;
  // The first function is the millisecond source read for deadlines; the second always returns 0
  // here.
  TDisplayClock clock{[this] { return ms; }, [] { return 0u; }};
  TDisplayScheduler scheduler{settings, clock};
};

TEST(TDisplayScheduler, ADelayedChangeFallsDueAtItsDeadlineOnly) {
  Schedule s;
  FakeContent a;
  a.background = KColor::Rgb(0, 0, 0x80);
  FakeContent b;
  b.background = KColor::Rgb(0xFF, 0, 0);
  // A delay of -1 shows at once. Showing the same content again changes nothing, even with a
  // delay.
  EXPECT_EQ(s.scheduler.Show(&a, -1), TDisplayScheduler::Change::kNow);
  EXPECT_EQ(s.scheduler.Show(&a, 500), TDisplayScheduler::Change::kNone);
  EXPECT_FALSE(s.scheduler.Pending());
  EXPECT_EQ(s.scheduler.MillisecondsToDeadline(), -1);
  // Shown at once: the background waits for the refresh that follows.
  EXPECT_EQ(s.scheduler.Background(), KColor::Palette(7));
  s.scheduler.TakeBackground();
  EXPECT_EQ(s.scheduler.Background(), a.background);

  // A delayed Show swaps Content and Background immediately and sets the deadline at 1000 + 2000 =
  // 3000.
  EXPECT_EQ(s.scheduler.Show(&b, 2000), TDisplayScheduler::Change::kAtDeadline);
  EXPECT_EQ(s.scheduler.Content(), &b);
  EXPECT_EQ(s.scheduler.Background(), b.background);
  EXPECT_EQ(s.scheduler.MillisecondsToDeadline(), 2000);
  s.ms += 1999;
  EXPECT_FALSE(s.scheduler.Tick());
  EXPECT_EQ(s.scheduler.MillisecondsToDeadline(), 1);
  s.ms += 1;
  EXPECT_TRUE(s.scheduler.Tick());
  EXPECT_EQ(s.scheduler.MillisecondsToDeadline(), 0);
  s.ms += 5000;  // overdue stays due, never negative
  EXPECT_TRUE(s.scheduler.Tick());
  EXPECT_EQ(s.scheduler.MillisecondsToDeadline(), 0);
  // Drawn clears the due state, so later Ticks report nothing.
  s.scheduler.Drawn();
  EXPECT_FALSE(s.scheduler.Tick());
  EXPECT_FALSE(s.scheduler.Pending());
}

TEST(TDisplayScheduler, DeadlinesAcrossTheClocksWrapStillWait) {
  Schedule s;
  FakeContent a;
  FakeContent b;
  s.ms = 0xFFFFFFFFu - 9;
  s.scheduler.Show(&a, 10);  // lands on 0, which means none: kept pending as 1
  EXPECT_TRUE(s.scheduler.Pending());
  EXPECT_FALSE(s.scheduler.Tick());
  // ms is now 0 after the wrap, one short of the stored deadline of 1.
  s.ms += 10;
  EXPECT_FALSE(s.scheduler.Tick());
  s.ms += 1;
  EXPECT_TRUE(s.scheduler.Tick());
  s.scheduler.Drawn();
  // 0xFFFFFFF0 + 100 wraps to 84, yet the deadline still counts as 100 ms away.
  s.ms = 0xFFFFFFF0u;
  s.scheduler.Show(&b, 100);
  s.ms += 99;
  EXPECT_FALSE(s.scheduler.Tick());
  EXPECT_EQ(s.scheduler.MillisecondsToDeadline(), 1);
  s.ms += 1;
  EXPECT_TRUE(s.scheduler.Tick());
}

// Optimize 3 has bit 1 set, so the loop stays awake; 2 clears it. The value is read on Tick.
TEST(TDisplayScheduler, OptimizeBitOneKeepsTheLoopAwake) {
  Schedule s;
  s.scheduler.Tick();
  EXPECT_TRUE(s.scheduler.SleepAfterPass());
  s.settings.LookupInt(u"\\Display\\Optimize")->Assign(3);
  s.scheduler.Tick();
  EXPECT_FALSE(s.scheduler.SleepAfterPass());
  s.settings.LookupInt(u"\\Display\\Optimize")->Assign(2);
  s.scheduler.Tick();
  EXPECT_TRUE(s.scheduler.SleepAfterPass());
}

}  // namespace
