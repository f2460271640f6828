/*
 * Tests the video display board object, which paints a canvas from framed commands passed as the
 * value of its "Video Display Data" field. NewBoard places a 24 × 24 board at (4, 4) in the
 * fixture's layout, Give wraps command text in a TField and passes it to SetValue, and Red builds
 * a one-cell red picture with or without the closing LayoutFlush. The tests check when the canvas
 * is made again (size, rotation, live resize, undo and load), that only a flush asks for a redraw,
 * and how transparency and triggers change what the layout shows.
 */
#include "layout/t_video_display_object.h"

#include <gtest/gtest.h>

#include <string>

#include "layout/t_layout.h"
#include "sources/t_field.h"
#include "tests/base/temp_dir.h"
#include "tests/layout/video_display_fixture.h"
#include "tests/render/display_fixture.h"

namespace {

class VideoDisplayObjectTest : public VideoDisplayTest {
 protected:
  TVideoDisplayObject* NewBoard() {
    auto* board =
        static_cast<TVideoDisplayObject*>(layout_.NewObject(TLayoutContext::kVideoDisplay));
    board->SetPosition(4, 4);
    board->SetSize(24, 24);
    return board;
  }
  static void Give(TVideoDisplayObject& board, const std::u16string& commands) {
    TField field(nullptr);
    field.SetName(KString("Video Display Data"));
    field.SetMatch(commands);
    board.SetValue(&field);
  }
  // A one-cell board painted red by a missing picture.
  static std::u16string Red(bool flush) {
    return flush ? Commands({"LayoutSetup=1,1", "LayoutBackColor=Red", "ImageDraw=none.tga",
                             "LayoutFlush"})
                 : Commands({"LayoutSetup=1,1", "LayoutBackColor=Red", "ImageDraw=none.tga"});
  }

  TLayout layout_{context};
};

TEST_F(VideoDisplayObjectTest, ANewBoardHasACanvasOfItsSize) {
  TVideoDisplayObject* board =
      static_cast<TVideoDisplayObject*>(layout_.NewObject(TLayoutContext::kVideoDisplay));
  EXPECT_TRUE(board->IsDynamic());
  EXPECT_EQ(board->FieldName(), KString("Video Display Data"));
  // A new board's canvas matches the default object size of 150 × 50.
  EXPECT_EQ(board->Display().Width(), 150);
  EXPECT_EQ(board->Display().Height(), 50);
  // Turning left swaps the shown width and height while the canvas itself stays 150 wide.
  board->SetRotation(TVideoDisplayObject::kRotationLeft);
  EXPECT_EQ(board->Display().Width(), 50);
  EXPECT_EQ(board->Display().Height(), 150);
  EXPECT_EQ(board->Display().CanvasWidth(), 150);
  // The prototype, in no layout, has none.
  EXPECT_FALSE(static_cast<TVideoDisplayObject*>(context.Prototype(TLayoutContext::kVideoDisplay))
                   ->Display()
                   .HasCanvas());
}

TEST_F(VideoDisplayObjectTest, OnlyAFlushAsksForARedrawAndShowsTheCanvas) {
  TVideoDisplayObject* board = NewBoard();
  DisplayFixture f(32, 32);
  // Attaches the layout to a 32 × 32 display so the board at (4, 4) to (27, 27) can be read back
  // pixel by pixel.
  f.display.SetLayout(&layout_, -1);
  redraws.clear();
  Give(*board, Red(false));
  EXPECT_TRUE(redraws.empty());
  f.display.Redraw();
  EXPECT_EQ(f.surface.Pixel(4, 4), kBlack);  // the empty canvas, opaque
  // The layout's own pixels, just left of the board.
  EXPECT_EQ(f.surface.Pixel(3, 4), 0x0000FFu);
  // The flush may come in a later packet; the picture is then complete.
  Give(*board, Commands({"LayoutFlush"}));
  EXPECT_EQ(redraws.size(), 1u);
  f.display.Redraw();
  EXPECT_EQ(f.surface.Pixel(4, 4), kRed);
  EXPECT_EQ(f.surface.Pixel(27, 27), kRed);
  // Column 28 lies just past the board's last column, 4 + 24 − 1 = 27.
  EXPECT_EQ(f.surface.Pixel(28, 27), 0x0000FFu);
  board->SetValue(nullptr);  // a cleared value changes nothing
  EXPECT_EQ(board->Display().ShownPixelAt(0, 0), kRed);

  // Black drawn as transparent lets the layout through.
  board->SetSize(20, 20);
  // The resize gives an empty, black canvas, which transparent black lets the layout show through.
  board->SetBlackTransparent(true);
  f.display.Redraw();
  EXPECT_EQ(f.surface.Pixel(4, 4), 0x0000FFu);
  board->SetTrigger(KString("Show"));
  board->SetBlackTransparent(false);
  f.display.Redraw();
  EXPECT_EQ(f.surface.Pixel(4, 4), 0x0000FFu);  // hidden
  // Detaches the layout before the fixture is destroyed at the end of the test.
  f.display.SetLayout(nullptr, -1);
}

TEST_F(VideoDisplayObjectTest, SizeRotationAndLiveResizeMakeTheCanvasAgain) {
  TVideoDisplayObject* board = NewBoard();
  Give(*board, Red(true));
  ASSERT_EQ(board->Display().ShownPixelAt(0, 0), kRed);
  // While live resize is on, the old canvas and its picture stay; turning it off makes a new,
  // empty one at the new width.
  board->SetLiveResize(true);
  board->SetSize(30, 24);
  EXPECT_EQ(board->Display().Width(), 24);  // the old canvas stays while dragging
  EXPECT_EQ(board->Display().ShownPixelAt(0, 0), kRed);
  board->SetLiveResize(false);
  EXPECT_EQ(board->Display().Width(), 30);
  EXPECT_EQ(board->Display().ShownPixelAt(0, 0), 0u);
  Give(*board, Red(true));
  board->SetRotation(TVideoDisplayObject::kRotationRight);
  // A right turn of the 30 × 24 board shows 24 columns and gives an empty canvas again.
  EXPECT_EQ(board->Display().Width(), 24);
  EXPECT_EQ(board->Display().ShownPixelAt(0, 0), 0u);
  // The interpreter keeps its grid and window: the next picture goes to
  // row 1 of cells 30 × 24, of which the turned canvas shows 6 rows.
  Give(*board, Commands({"ImageDraw=none.tga", "LayoutFlush"}));
  EXPECT_EQ(board->Display().ShownPixelAt(0, 0), 0u);
  EXPECT_EQ(board->Display().ShownPixelAt(23, 24), kRed);
  EXPECT_EQ(board->Display().ShownPixelAt(23, 29), kRed);
}

TEST_F(VideoDisplayObjectTest, UndoAndLoadingStartFromAnEmptyCanvas) {
  TVideoDisplayObject* board = NewBoard();
  board->SetRotation(TVideoDisplayObject::kRotationLeft);
  Give(*board, Red(true));
  // The snapshot is put back as new objects; old holds the replaced state, so the first board can
  // still be read and has lost its canvas.
  std::unique_ptr<TLayoutState> old = layout_.ReplaceState(layout_.Snapshot());
  auto* restored = static_cast<TVideoDisplayObject*>(layout_.NextObject(nullptr));
  ASSERT_NE(restored, board);
  EXPECT_FALSE(board->Display().HasCanvas());
  ASSERT_TRUE(restored->Display().HasCanvas());
  // The restored board gets a fresh, empty canvas but keeps its rotation.
  EXPECT_EQ(restored->Display().Rotation(), TVideoDisplayObject::kRotationLeft);
  EXPECT_EQ(restored->Display().ShownPixelAt(0, 0), 0u);
  Give(*restored, Red(true));
  EXPECT_EQ(restored->Display().ShownPixelAt(0, 0), kRed);

  TempDir dir;
  // SaveTo and Load report success as 0.
  ASSERT_EQ(layout_.SaveTo(dir.File("board.tln")), 0);
  TLayout loaded(context);
  KFile file(dir.File("board.tln"));
  ASSERT_EQ(loaded.Load(file, TLayout::kLoadContent), 0);
  auto* again = static_cast<TVideoDisplayObject*>(loaded.NextObject(nullptr));
  ASSERT_NE(again, nullptr);
  // The loaded board keeps the saved size and rotation, and draws as soon as commands arrive.
  EXPECT_EQ(again->Display().Width(), 24);
  EXPECT_EQ(again->Rotation(), TVideoDisplayObject::kRotationLeft);
  Give(*again, Red(true));
  EXPECT_EQ(again->Display().ShownPixelAt(23, 23), kRed);
}

}  // namespace
