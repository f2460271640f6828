/*
 * Checks that a layout, used as display content, draws only the objects whose rectangles meet a
 * requested band, and in the order the objects were added. A canvas that records each draw request
 * as a string stands in for a real one, so the test compares those strings and never looks at
 * pixels.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/t_layout.h"
#include "layout/t_text_object.h"
#include "render/k_3d_font_info.h"
#include "render/t_canvas.h"
#include "tests/layout/layout_fixture.h"

namespace {

// A canvas that writes down what the objects asked of it.
class RecordingCanvas : public TCanvas {
 public:
  void DrawPixels(KPoint at, const KPixmapView& pixmap, const KRect&, uint32_t) override {
    calls.push_back("pixels " + std::to_string(pixmap.At(at).left));
  }
  using TCanvas::DrawBitmap;
  // The using-declaration above keeps the other DrawBitmap overloads of TCanvas visible, since
  // this override would otherwise hide them.
  void DrawBitmap(const KRect& rect, const KPixmapView&, int key) override {
    calls.push_back("bitmap " + std::to_string(rect.left) + " key " + std::to_string(key));
  }
  void DrawTextBlock(const K3DFontInfo& info, const KRect& rect, const KString& text,
                     int justification, int lines) override {
    calls.push_back("text " + text.ToUtf8() + " at " + std::to_string(rect.left) + "," +
                    std::to_string(rect.top) + " size " + std::to_string(info.Size()) +
                    " justified " + std::to_string(justification) + " lines " +
                    std::to_string(lines));
  }
  const KRect& Band() const override { return band; }

  KRect band;
  std::vector<std::string> calls;
};

using LayoutCanvasTest = LayoutTest;

// Each text is static, size 20 and 100 x 20 at (x, y), so it covers rows y to y + 20. For example
// TOP at y 0 ends near row 20 and never reaches a band starting at 25, while BOTTOM at 100 lies
// between the two bands used below.
TTextObject* AddText(TLayout& layout, int x, int y, const char* text) {
  auto* object = static_cast<TTextObject*>(layout.NewObject(TLayoutContext::kText));
  K3DFontInfo font = object->Font();
  font.SetSize(20, nullptr);
  object->SetFont(font);
  // With the object not dynamic, the canvas is asked to draw the text set here, as the expected
  // strings show.
  object->SetDynamic(false);
  object->SetText(KString(text));
  object->SetPosition(x, y);
  object->SetSize(100, 20);
  return object;
}

TEST_F(LayoutCanvasTest, ABandDrawsTheObjectsItMeetsBackToFront) {
  TLayout layout(context);
  AddText(layout, 0, 0, "TOP");
  TTextObject* middle = AddText(layout, 50, 30, "MIDDLE");
  // Only MIDDLE gets justification 2; the other texts keep 0, and both values surface in the
  // recorded calls.
  middle->SetJustification(2);
  AddText(layout, 10, 35, "OVER");
  AddText(layout, 0, 100, "BOTTOM");
  RecordingCanvas canvas;
  TDisplayContent& content = layout;
  // Rows 25 to 40 meet MIDDLE (30 to 50) and OVER (35 to 55) only, and MIDDLE is expected first
  // because it was added earlier.
  content.DrawBand(canvas, KRect{0, 25, 199, 40});
  EXPECT_EQ(canvas.calls, (std::vector<std::string>{
                              "text MIDDLE at 50,30 size 20 justified 2 lines 1",
                              "text OVER at 10,35 size 20 justified 0 lines 1",
                          }));
  canvas.calls.clear();
  // Rows 200 to 300 lie below every object, so not one draw call is made.
  content.DrawBand(canvas, KRect{0, 200, 199, 300});
  EXPECT_TRUE(canvas.calls.empty());
}

}  // namespace
