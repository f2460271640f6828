/*
 * Tests TBandRenderer by drawing onto a TestSurface and comparing pixels with FakeContent's column
 * pattern. Bands owns the settings, surface, geometry and content that the renderer is built over,
 * and fills whatever the content leaves with a background of RGB (0, 0, 0x80). Screen must run
 * before a whole-window draw: it hands the surface's client rectangle to the geometry and returns
 * the screen rectangle. The cases cover rotation, drawing in place versus through the cache,
 * scroll offsets, several screens, and pixmap reads inside a band.
 */
#include "render/t_band_renderer.h"

#include <gtest/gtest.h>

#include <vector>

#include "config/k_default_settings.h"
#include "config/k_r_int.h"
#include "config/k_registry.h"
#include "render/k_memory_surface.h"
#include "tests/render/display_fixture.h"

namespace {

// The renderer alone on a memory window; the content is the column pattern.
struct Bands {
  // The renderer is built from the configured settings, surface and geometry. Those members are
  // declared before it, so they exist when it is constructed; reordering the members would hand it
  // objects not yet built.
  Bands(int width, int height, std::initializer_list<std::pair<const char16_t*, int>> set = {})
      : surface(width, height),
        renderer(DisplayFixture::Configure(settings, set), surface, geometry) {
    content.pattern = true;
  }
  // screen -1 and no offset are the defaults used for a plain whole-window draw.
  void Draw(const KRect& rect, int screen = -1, std::optional<int> offset = std::nullopt) {
    renderer.Draw(rect, TBandRenderer::Frame{&content, KColor::Rgb(0, 0, 0x80), screen, offset});
  }
  // Sets the geometry's client rectangle first, so that the screen rectangle returned reflects the
  // current window size.
  KRect Screen() {
    geometry.SetClientRect(surface.ClientRect());
    return geometry.ScreenRect();
  }

  KRegistry settings{KDefaultSettings::Table()};
  TestSurface surface;
  TDisplayGeometry geometry{settings};
  FakeContent content;
  TBandRenderer renderer;
};

// With cache size 0 and drawing out of place, a 600×400 picture is drawn in four bands. For each
// rotation the loop maps a window pixel to the layout point it shows. For example, with rotation 1
// window (0,0) shows layout (399,0), and no pixel may differ. Afterwards the renderer must no
// longer report that it is drawing.
TEST(TBandRenderer, ManySmallBandsMakeThePictureOneBandWouldInEveryRotation) {
  for (const int rotation : {0, 1, 2}) {
    Bands b(600, 400, {{u"\\Display\\Rotate", rotation}, {u"\\Display\\CacheSize", 0}});
    b.surface.inPlace = false;
    b.Draw(b.Screen());
    EXPECT_EQ(b.content.bands.size(), 4u) << rotation;
    int wrong = 0;
    for (int y = 0; y < 400; ++y) {
      for (int x = 0; x < 600; ++x) {
        // The layout point this window pixel shows.
        const KPoint at = rotation == 0   ? KPoint{x, y}
                          : rotation == 1 ? KPoint{399 - y, x}
                                          : KPoint{y, 599 - x};
        wrong += b.surface.Pixel(x, y) != FakeContent::PatternPixel(at.x, at.y);
      }
    }
    EXPECT_EQ(wrong, 0) << rotation;
    EXPECT_FALSE(b.renderer.IsDrawing());
  }
}

// Upright on one screen the picture is drawn in the window's own memory;
// it must be the very picture the cache and its copies make, logo, keyed
// pixels, partial redraws and all.
TEST(TBandRenderer, DrawingInPlaceMakesThePictureTheCacheMakes) {
  // Identical setups, except that the cached one draws out of place. The second draw changes the
  // green box to red and redraws part of it. The third draw is a rectangle partly outside the
  // window. Pixels and dirty regions must match, and only the cached surface may copy.
  Bands direct(640, 300, {{u"\\Display\\CacheSize", 0}});
  Bands cached(640, 300, {{u"\\Display\\CacheSize", 0}});
  cached.surface.inPlace = false;
  std::vector<uint8_t> logo(
      KPixmapView::Stride(KPixelFormat::kBgr24Padded, TDisplayGeometry::kLogoWidth) *
      TDisplayGeometry::kLogoHeight);
  for (size_t i = 0; i < logo.size(); ++i) logo[i] = static_cast<uint8_t>(i * 7);
  for (Bands* b : {&direct, &cached}) {
    b->renderer.SetLogo(logo);
    b->content.boxes.push_back({KRect{30, 40, 229, 139}, 0x00FF00});
    b->content.boxes.push_back({KRect{600, 280, 700, 320}, TCanvas::kTransparent});
    b->Draw(b->Screen());
    b->content.boxes[0].pixel = 0xFF0000;
    b->Draw(KRect{100, 50, 159, 79});
    b->Draw(KRect{-20, 290, 10, 330});  // partly outside the window
  }
  EXPECT_EQ(direct.surface.copies, 0);
  EXPECT_GT(cached.surface.copies, 3);
  int wrong = 0;
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 640; ++x) wrong += direct.surface.Pixel(x, y) != cached.surface.Pixel(x, y);
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(direct.surface.Pixel(120, 60), 0xFF0000u);
  EXPECT_EQ(direct.surface.Pixel(40, 45), 0x00FF00u);
  EXPECT_EQ(direct.surface.TakeDirty(), cached.surface.TakeDirty());
  EXPECT_FALSE(direct.renderer.IsDrawing());
}

// With offset 30, layout column 0 lands at window column 30, and layout column 69 at column 99.
// Layout columns 70 to 99 wrap around to window columns 0 to 29.
TEST(TBandRenderer, AScrollOffsetShiftsTheBandsAndWrapsThemAroundTheWindow) {
  Bands b(100, 2);
  b.Draw(b.Screen(), -1, 30);
  EXPECT_EQ(b.surface.Pixel(30, 1), FakeContent::PatternPixel(0, 1));
  EXPECT_EQ(b.surface.Pixel(99, 0), FakeContent::PatternPixel(69, 0));
  EXPECT_EQ(b.surface.Pixel(0, 0), FakeContent::PatternPixel(70, 0));
  EXPECT_EQ(b.surface.Pixel(29, 0), FakeContent::PatternPixel(99, 0));
}

// Two screens split the 200-wide window into halves of 100. Drawing screen 1 fills only the right
// half with its copy and leaves the left half at 0. A later draw with no screen fills the left
// half as well.
TEST(TBandRenderer, OneScreenOfSeveralGetsOnlyItsCopy) {
  Bands b(200, 4, {{u"\\Display\\Screens", 2}});
  const KRect screen = b.Screen();
  EXPECT_EQ(screen, (KRect{0, 0, 99, 3}));
  b.Draw(screen, 1);
  EXPECT_EQ(b.surface.Pixel(0, 0), 0u);
  EXPECT_EQ(b.surface.Pixel(99, 3), 0u);
  EXPECT_EQ(b.surface.Pixel(100, 0), FakeContent::PatternPixel(0, 0));
  EXPECT_EQ(b.surface.Pixel(199, 3), FakeContent::PatternPixel(99, 3));
  b.Draw(screen);
  EXPECT_EQ(b.surface.Pixel(5, 2), FakeContent::PatternPixel(5, 2));
}

// The pixmap is 2×2 pixels, but its stride is 16 bytes, so row 1 starts at word 5. The first
// DrawPixels comes before any band and changes nothing: (0,0) still shows the pattern. Inside the
// band, drawing at x 3 puts 1 and 2 in row 0 and 5 and 6 in row 1. The overlapping and unaligned
// copies are refused, so (0,1), (5,0) and (6,0) keep the 0x80 background.
TEST(TBandRenderer, PixmapsAreReadByTheirStrideAndOnlyWhileABandIsDrawn) {
  Bands b(8, 2);
  const uint32_t words[] = {1, 2, 3, 4, 5, 6, 7, 8};  // 4 wide; its left half drawn
  const KPixmapView half{reinterpret_cast<const uint8_t*>(words), 2, 2, 16, KPixelFormat::kXrgb32};
  b.renderer.DrawPixels(KPoint{0, 0}, half, KRect{0, 0, 7, 1}, TCanvas::kNoKey);
  b.Draw(b.Screen());  // the pattern
  EXPECT_EQ(b.surface.Pixel(0, 0), FakeContent::PatternPixel(0, 0));

  struct Half : FakeContent {
    KPixmapView pixmap;
    KRect band;
    void DrawBand(TCanvas& canvas, const KRect& drawn) override {
      band = canvas.Band();
      EXPECT_EQ(band, drawn);
      canvas.DrawPixels(KPoint{3, 0}, pixmap, drawn, TCanvas::kNoKey);
      // Rows that overlap, or words off their bounds, are refused.
      KPixmapView overlapping = pixmap;
      overlapping.stride = 4;
      canvas.DrawPixels(KPoint{0, 0}, overlapping, drawn, TCanvas::kNoKey);
      KPixmapView unaligned = pixmap;
      unaligned.data += 2;
      canvas.DrawPixels(KPoint{6, 0}, unaligned, drawn, TCanvas::kNoKey);
    }
  } content;
  content.pixmap = half;
  b.renderer.Draw(b.Screen(), TBandRenderer::Frame{&content, KColor::Rgb(0, 0, 0x80)});
  EXPECT_EQ(content.band, (KRect{0, 0, 7, 1}));
  EXPECT_EQ(b.surface.Pixel(3, 0), 1u);
  EXPECT_EQ(b.surface.Pixel(4, 0), 2u);
  EXPECT_EQ(b.surface.Pixel(3, 1), 5u);
  EXPECT_EQ(b.surface.Pixel(4, 1), 6u);
  EXPECT_EQ(b.surface.Pixel(5, 0), 0x80u);
  EXPECT_EQ(b.surface.Pixel(0, 1), 0x80u);
  EXPECT_EQ(b.surface.Pixel(6, 0), 0x80u);
}

}  // namespace
