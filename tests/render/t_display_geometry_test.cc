/*
 * Tests TDisplayGeometry and TDisplayPlacement, each built over a KRegistry filled from the
 * default settings table. Each fixture writes integer settings by path and reads back the
 * rectangles and counts derived from them. TDisplayGeometry turns one client rectangle into a
 * rotated layout, screens and a logo box. TDisplayPlacement::Compute picks a window target from
 * the monitor list and the current window rectangle. Settings changes show up in the next query
 * with no extra call in between.
 */
#include "render/t_display_geometry.h"

#include <gtest/gtest.h>

#include "config/k_default_settings.h"
#include "config/k_r_int.h"
#include "config/k_registry.h"
#include "render/t_display_placement.h"

namespace {

// settings is declared before geometry because members are built in declaration order, and
// geometry is handed the registry at construction.
struct Geometry {
  KRegistry settings{KDefaultSettings::Table()};
  TDisplayGeometry geometry{settings};
  Geometry(int width, int height) { geometry.SetClientRect(KRect::FromSize(0, 0, width, height)); }
  // The tests read results straight after Set, so geometry picks up a changed value on its next
  // query.
  void Set(const char16_t* path, int value) { settings.LookupInt(path)->Assign(value); }
};

TEST(TDisplayGeometry, RotationExchangesTheSidesAndMapsCorners) {
  Geometry g(1920, 1080);
  g.Set(u"\\Display\\Rotate", 1);
  // Rotation 1 swaps the sides, so a 1920 × 1080 window gives a 1080 × 1920 layout.
  EXPECT_EQ(g.geometry.LogicalRect(), KRect::FromSize(0, 0, 1080, 1920));
  // The layout's top-left corner lands at the window's bottom-left.
  EXPECT_EQ(g.geometry.ToPhysical(KRect{0, 0, 0, 0}), (KRect{0, 1079, 0, 1079}));
  // Under rotation 1, layout x runs up the window: x 9 lands on physical row 1079 - 9 = 1070.
  EXPECT_EQ(g.geometry.ToPhysical(KRect{0, 0, 9, 0}), (KRect{0, 1070, 0, 1079}));
  g.Set(u"\\Display\\Rotate", 2);
  // Under rotation 2, the layout origin lands at the top-right, and layout x runs down physical
  // rows: x 9 becomes row 9.
  EXPECT_EQ(g.geometry.ToPhysical(KRect{0, 0, 0, 0}), (KRect{1919, 0, 1919, 0}));
  EXPECT_EQ(g.geometry.ToPhysical(KRect{0, 0, 9, 0}), (KRect{1919, 0, 1919, 9}));
  g.Set(u"\\Display\\Rotate", 7);  // out of range counts as none
  EXPECT_EQ(g.geometry.Rotation(), 0);
  EXPECT_EQ(g.geometry.LogicalRect(), KRect::FromSize(0, 0, 1920, 1080));
}

// 1000 / 3 is 333 remainder 1, and the spare column goes to the last screen. Index -1 also names
// the last screen, an index past the count gives 0, and ScreenRect has the 334 width.
TEST(TDisplayGeometry, ScreensShareTheWidthWithTheWiderOnesLast) {
  Geometry g(1000, 300);
  g.Set(u"\\Display\\Screens", 3);
  EXPECT_EQ(g.geometry.ScreenWidth(0), 333);
  EXPECT_EQ(g.geometry.ScreenWidth(1), 333);
  EXPECT_EQ(g.geometry.ScreenWidth(2), 334);
  EXPECT_EQ(g.geometry.ScreenWidth(-1), 334);
  EXPECT_EQ(g.geometry.ScreenWidth(3), 0);
  EXPECT_EQ(g.geometry.ScreenRect(), KRect::FromSize(0, 0, 334, 300));
  // A negative count clamps to one screen spanning the full width.
  g.Set(u"\\Display\\Screens", -4);
  EXPECT_EQ(g.geometry.ScreenCount(), 1);
  EXPECT_EQ(g.geometry.ScreenWidth(0), 1000);
}

// The count is capped at the layout width, 200 columns of one pixel each. After rotation the cap
// follows the turned width, 30. An empty window still keeps one screen.
TEST(TDisplayGeometry, NoMoreScreensThanColumns) {
  Geometry g(200, 30);
  g.Set(u"\\Display\\Screens", 2147483647);
  EXPECT_EQ(g.geometry.ScreenCount(), 200);
  EXPECT_EQ(g.geometry.ScreenWidth(0), 1);
  EXPECT_EQ(g.geometry.ScreenWidth(199), 1);
  EXPECT_EQ(g.geometry.ScreenWidth(200), 0);
  g.Set(u"\\Display\\Rotate", 1);  // the columns of the turned layout
  EXPECT_EQ(g.geometry.ScreenCount(), 30);
  Geometry none(0, 0);
  none.Set(u"\\Display\\Screens", 2147483647);
  EXPECT_EQ(none.geometry.ScreenCount(), 1);
}

// The margin is 640 / 25 = 25 in integer division. The default box {25, 403, 200, 454} is 176 ×
// 52, with its bottom at 479 - 25 = 454. Corner 1 puts the right edge at 639 - 25 = 614 and the
// left edge at 614 - 175 = 439.
TEST(TDisplayGeometry, LogoSitsInItsCornerWithAMarginOfATwentyFifthOfTheWidth) {
  Geometry g(640, 480);
  EXPECT_EQ(g.geometry.LogoRect(), (KRect{25, 403, 200, 454}));
  g.Set(u"\\Display\\LogoCorner", 1);
  EXPECT_EQ(g.geometry.LogoRect(), (KRect{439, 25, 614, 76}));
  g.Set(u"\\Display\\LogoCorner", 4);  // only the two low bits count
  EXPECT_EQ(g.geometry.LogoRect(), (KRect{25, 25, 200, 76}));
  // A small custom window shows no logo; a monitor always does.
  g.Set(u"\\Display\\Monitor", -1);
  // With a custom window, 250 rows is the smallest height that shows the logo.
  g.Set(u"\\Display\\Height", 249);
  EXPECT_FALSE(g.geometry.ShowsLogo());
  g.Set(u"\\Display\\Height", 250);
  EXPECT_TRUE(g.geometry.ShowsLogo());
}

// Fill takes the primary rectangle first, then the full list.
struct Placement {
  KRegistry settings{KDefaultSettings::Table()};
  KMonitorList monitors;
  Placement() {
    // The platform reports the primary monitor too; it is not listed twice.
    monitors.Fill(KRect::FromSize(0, 0, 1920, 1080),
                  {KRect::FromSize(0, 0, 1920, 1080), KRect::FromSize(1920, 0, 1280, 1024)});
  }
  void Set(const char16_t* path, int value) { settings.LookupInt(path)->Assign(value); }
  // The current rectangle defaults to an empty KRect, which never matches a target, so the move
  // list always gets filled.
  TDisplayPlacement Compute(const KRect& current = KRect{}) {
    return TDisplayPlacement::Compute(settings, monitors, current);
  }
};

// AlwaysOnTop is set, yet a monitor target reports topmost false. Index 5 is past the list and
// falls back to the primary.
TEST(TDisplayPlacement, MonitorsAndTheirFallback) {
  Placement p;
  ASSERT_EQ(p.monitors.Count(), 2);
  p.Set(u"\\Display\\AlwaysOnTop", 1);
  p.Set(u"\\Display\\Monitor", 1);
  TDisplayPlacement second = p.Compute();
  EXPECT_EQ(second.target, KRect::FromSize(1920, 0, 1280, 1024));
  EXPECT_FALSE(second.topmost);
  EXPECT_FALSE(second.coversMainScreen);
  p.Set(u"\\Display\\Monitor", 5);
  TDisplayPlacement gone = p.Compute();
  EXPECT_EQ(gone.target, KRect::FromSize(0, 0, 1920, 1080));
  EXPECT_TRUE(gone.coversMainScreen);
}

// Index 0 names the primary, wherever it sits in the list. Index 1 names the other monitor here,
// and out-of-range indexes fall back to the primary.
TEST(TDisplayPlacement, TheMainScreenIsWhereThePrimaryMonitorIs) {
  // An X desktop whose primary monitor is the right-hand one.
  Placement p;
  const KRect left = KRect::FromSize(0, 0, 1280, 1024);
  const KRect right = KRect::FromSize(1280, 0, 1920, 1080);
  p.monitors.Fill(right, {left, right});
  ASSERT_EQ(p.monitors.Count(), 2);
  p.Set(u"\\Display\\Monitor", 0);
  TDisplayPlacement main = p.Compute();
  EXPECT_EQ(main.target, right);
  EXPECT_TRUE(main.coversMainScreen);
  p.Set(u"\\Display\\Monitor", 1);
  EXPECT_EQ(p.Compute().target, left);
  p.Set(u"\\Display\\Monitor", 5);
  EXPECT_EQ(p.Compute().target, right);
}

// Left 100 and Top 50 with a 640 × 480 size give {100, 50, 739, 529}.
TEST(TDisplayPlacement, CustomRectangleIsCutAndMovesInTwoSteps) {
  Placement p;
  p.Set(u"\\Display\\Monitor", -1);
  p.Set(u"\\Display\\Left", 100);
  p.Set(u"\\Display\\Top", 50);
  p.Set(u"\\Display\\AlwaysOnTop", 1);
  TDisplayPlacement custom = p.Compute();
  EXPECT_EQ(custom.target, (KRect{100, 50, 739, 529}));
  EXPECT_TRUE(custom.topmost);
  ASSERT_EQ(custom.moves.size(), 1u);  // a change of size goes there at once

  // Only the position changes: first one row shorter, then the target.
  TDisplayPlacement moved = p.Compute(KRect::FromSize(0, 0, 640, 480));
  // The current rectangle is 640 × 480 too, so only the position differs. That yields two moves,
  // the first ending one row short at 528.
  ASSERT_EQ(moved.moves.size(), 2u);
  EXPECT_EQ(moved.moves[0], (KRect{100, 50, 739, 528}));
  EXPECT_EQ(moved.moves[1], (KRect{100, 50, 739, 529}));
  EXPECT_TRUE(p.Compute(KRect{100, 50, 739, 529}).moves.empty());

  // The width is capped at 16384.
  p.Set(u"\\Display\\Width", 20000);
  EXPECT_EQ(p.Compute().target.Width(), 16384);
  p.Set(u"\\Display\\Left", 2147483647);  // no overflow on absurd values
  EXPECT_EQ(p.Compute().target.Width(), 16384);

  // With the Top setting removed, Compute reports an invalid placement.
  delete p.settings.Lookup(u"\\Display\\Top");
  EXPECT_FALSE(p.Compute().valid);
}

}  // namespace
