/*
 * Tests TDisplayScroller moving pixels of a KMemorySurface, with TDisplayGeometry supplying the
 * screens. The clock's second function returns `stamp`, which Advance raises by 100 per
 * millisecond. Tick copies the existing pixels and passes the rectangles of exposed layout columns
 * to a callback, which records them instead of drawing. A 500 ms start delay comes before the
 * first step and a 34 ms delay between later steps. Reset and BeforeRedraw return the offset to
 * the start.
 */
#include "render/t_display_scroller.h"

#include <gtest/gtest.h>

#include <vector>

#include "config/k_default_settings.h"
#include "config/k_r_int.h"
#include "config/k_registry.h"
#include "render/k_memory_surface.h"

namespace {

// The scroller alone on a memory window whose pixel (x, y) starts as
// x << 8 | y, with the columns it asks for recorded instead of drawn.
struct Scroll {
  // One callback call: the layout rectangle to draw and its screen index.
  struct Request {
    KRect rect;
    int screen;
  };

  Scroll(int width, int height, std::initializer_list<std::pair<const char16_t*, int>> set)
      : surface(width, height) {
    for (const auto& [path, value] : set) settings.LookupInt(path)->Assign(value);
    // size_t arithmetic keeps width × height from overflowing int.
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // RowAt masks 8 bits, so rows read back correctly only below 256.
        pixels[static_cast<size_t>(y) * width + x] = (static_cast<uint32_t>(x) << 8) | y;
      }
    }
    surface.CopyBlock(surface.ClientRect(), pixels.data());
    geometry.SetClientRect(surface.ClientRect());
  }
  void Tick() {
    scroller.Tick([this](const KRect& rect, int screen) { requests.push_back({rect, screen}); });
  }
  // A stamp unit is a hundredth of a millisecond, so 500 ms is 50000 units.
  void Advance(int ms) { stamp += static_cast<uint32_t>(ms) * 100; }
  int ColumnAt(int x, int y = 0) const { return static_cast<int>(surface.Pixel(x, y) >> 8); }
  int RowAt(int x, int y) const { return static_cast<int>(surface.Pixel(x, y) & 0xFF); }

  KRegistry settings{KDefaultSettings::Table()};
  KMemorySurface surface;
  TDisplayGeometry geometry{settings};
  uint32_t stamp = 5000;
  TDisplayClock clock{[] { return 0u; }, [this] { return stamp; }};
  TDisplayScroller scroller{settings, surface, geometry, clock};
  std::vector<Request> requests;
};

// The default mode does not scroll: no step time, no draw offset, and no requests even after a
// long wait.
TEST(TDisplayScroller, StillWithoutAMode) {
  Scroll s(40, 2, {});
  EXPECT_FALSE(s.scroller.Scrolling());
  EXPECT_EQ(s.scroller.MillisecondsToStep(), -1);
  EXPECT_EQ(s.scroller.BeginDraw(), std::nullopt);
  s.Advance(100000);
  s.Tick();
  EXPECT_TRUE(s.requests.empty());
  EXPECT_EQ(s.ColumnAt(0), 0);
}

// Step 3 moves pixels three columns left, so the offset becomes 40 - 3 = 37.
TEST(TDisplayScroller, ATickerStepMovesThePixelsAndAsksForTheExposedColumns) {
  Scroll s(40, 2, {{u"\\Display\\Scroll\\Mode", 1}, {u"\\Display\\Scroll\\Step", 3}});
  EXPECT_EQ(s.scroller.MillisecondsToStep(), 500);
  s.Advance(499);
  s.Tick();
  EXPECT_TRUE(s.requests.empty());
  s.Advance(1);
  s.Tick();
  EXPECT_EQ(s.ColumnAt(0), 3);
  EXPECT_EQ(s.ColumnAt(36), 39);
  EXPECT_EQ(s.scroller.Offset(), 37);
  ASSERT_EQ(s.requests.size(), 1u);
  // The offset 37 puts layout columns 0 to 2 at the window's last three.
  EXPECT_EQ(s.requests[0].rect, (KRect{0, 0, 2, 1}));
  EXPECT_EQ(s.requests[0].screen, 0);
  // From now on the step delay applies.
  EXPECT_EQ(s.scroller.MillisecondsToStep(), 34);
  EXPECT_EQ(s.scroller.BeginDraw(), 37);
}

TEST(TDisplayScroller, ResetKeepsTheOffsetInsideTheWindow) {
  // Step -15 moves right, and four steps total 60, which wraps modulo 40 to 20.
  Scroll s(40, 2, {{u"\\Display\\Scroll\\Mode", 1}, {u"\\Display\\Scroll\\Step", -15}});
  for (int i = 0; i < 4; ++i) {
    s.Advance(500);
    s.Tick();
  }
  EXPECT_EQ(s.scroller.Offset(), 20);  // 4 × 15 around 40
  // Reset with mode 0 returns the offset to 0.
  s.settings.LookupInt(u"\\Display\\Scroll\\Mode")->Assign(0);
  s.scroller.Reset();
  EXPECT_EQ(s.scroller.Offset(), 0);
}

// Mode 3 with Reset rotates the surface pixels rightward, so nothing is exposed and no columns are
// requested.
TEST(TDisplayScroller, PixelRotationNeedsNoDrawingAndAnUpdateWaitsForQuiet) {
  Scroll s(6, 4, {{u"\\Display\\Scroll\\Mode", 3}, {u"\\Display\\Scroll\\Reset", 1}});  // right
  s.Advance(500);
  s.Tick();
  EXPECT_EQ(s.ColumnAt(0), 5);  // the right edge went round to the left
  EXPECT_EQ(s.ColumnAt(1), 0);
  EXPECT_TRUE(s.requests.empty());
  EXPECT_TRUE(s.scroller.ResetPending());
  // A full redraw starts over; afterwards every update restarts the wait.
  s.scroller.BeforeRedraw();
  EXPECT_FALSE(s.scroller.ResetPending());
  EXPECT_EQ(s.scroller.MillisecondsToStep(), 500);
  s.Advance(300);
  // BeginDraw returns offset 0 and restarts the full 500 ms wait, even though 300 ms had passed.
  EXPECT_EQ(s.scroller.BeginDraw(), 0);
  EXPECT_EQ(s.scroller.MillisecondsToStep(), 500);
}

// Even when every copy fails, the exposed column is still requested. The default single step
// leftward gives an offset of 20 - 1 = 19.
TEST(TDisplayScroller, AFailedCopyStillAsksForTheExposedColumns) {
  struct NoCopy : KMemorySurface {
    NoCopy() : KMemorySurface(20, 2) {}
    bool CopyRegion(const KRect&, KPoint) override { return false; }
  } surface;
  KRegistry settings{KDefaultSettings::Table()};
  settings.LookupInt(u"\\Display\\Scroll\\Mode")->Assign(1);
  TDisplayGeometry geometry{settings};
  uint32_t stamp = 0;
  const TDisplayClock clock{[] { return 0u; }, [&stamp] { return stamp; }};
  TDisplayScroller scroller{settings, surface, geometry, clock};
  stamp += 50000;
  int asked = 0;
  scroller.Tick([&asked](const KRect&, int) { ++asked; });
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(scroller.Offset(), 19);
}

}  // namespace
