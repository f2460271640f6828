/*
 * Exercises the picture object of a layout. It checks how the picture file is found from a fixed
 * name or from a feed value, which names from a feed are refused, when a picture is read again,
 * how stretching resizes, how transparent black is drawn and how animation frames are timed. The
 * fixture writes Targa and GIF files into a temporary home that serves as the program directory.
 * Feed values are handed over through a standalone TField. Time moves only through Tick, which
 * advances the clock shared with the layout context and then runs the layout's tick.
 */
#include "layout/t_bitmap_object.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "base/k_buffered_file.h"
#include "layout/t_layout.h"
#include "layout/t_trigger.h"
#include "layout/t_video_display_object.h"
#include "render/k_bitmap.h"
#include "render/k_bitmaps.h"
#include "sources/t_field.h"
#include "tests/base/captured_log.h"
#include "tests/base/temp_dir.h"
#include "tests/layout/layout_fixture.h"
#include "tests/render/display_fixture.h"
#include "tests/render/image_test_support.h"

namespace {

using image_test::GifBuilder;
using image_test::Rgb;

class BitmapObjectTest : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    // Static objects resolve their file against this directory, which is why a bare name like
    // "12.tga" finds the file in the home.
    context.SetProgramDirectory(KString(home_.Path()));
  }

  // A Targa of one colour, with a black pixel at (0, 0).
  static void WriteTarga(const std::string& path, int width, int height, Rgb colour) {
    KBitmap picture(width, height, KBitmap::kDisplayFormat);
    ASSERT_TRUE(picture.Allocate());
    picture.Fill(colour.red, colour.green, colour.blue);
    // The single black pixel lets the drawing test tell transparent black from the fill colour.
    picture.SetPixel(0, 0, 0, 0, 0);
    KBufferedFile out(KString(path), 4096);
    out.Open(KFile::kWrite, KFile::kOpenOrCreate);
    // Truncating first means a rewrite never keeps trailing bytes of an earlier, larger picture.
    out.SetSize(0);
    picture.Save(out);
    out.Close();
  }
  // An animation of 2 × 1 frames, one colour each, with these delays in
  // hundredths of a second.
  static void WriteGif(const std::string& path, const std::vector<int>& delays, int loops = -1) {
    // Index 0 is black and is used by no frame; frame i uses index 1 + i % 3, so three frames come
    // out red, green and blue.
    const std::vector<Rgb> palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    GifBuilder gif(2, 1, palette);
    // A negative loops argument writes no loop count at all.
    if (loops >= 0) gif.Loop(loops);
    for (size_t i = 0; i < delays.size(); ++i) {
      const uint8_t index = static_cast<uint8_t>(1 + i % 3);
      gif.Control(1, delays[i]).Image(0, 0, 2, 1, {index, index}, {}, false, 2);
    }
    const std::vector<uint8_t> bytes = gif.Finish();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // Moves the modification time ten seconds ahead so the reload check sees a later time even if
  // both writes fall within the same second.
  static void MakeNewer(const std::string& path) {
    namespace fs = std::filesystem;
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(10));
  }
  std::string Home(const std::string& name) const { return home_.Path() + "/" + name; }

  TBitmapObject* NewBitmap() {
    return static_cast<TBitmapObject*>(layout_.NewObject(TLayoutContext::kBitmap));
  }
  // A dynamic object bound to the field "Flag", which is the name Give uses, so each Give acts as
  // a feed update for it.
  TBitmapObject* NewDynamic() {
    TBitmapObject* bitmap = NewBitmap();
    bitmap->SetDynamic(true);
    bitmap->SetField(KString("Flag"));
    return bitmap;
  }
  // Builds a field named "Flag" with the given match text and passes it to SetValue.
  static void Give(TBitmapObject& bitmap, const char* value) {
    TField field(nullptr);
    field.SetName(KString("Flag"));
    field.SetMatch(KString(value).View());
    bitmap.SetValue(&field);
  }
  // The display's tick after `ms` more milliseconds.
  void Tick(int ms) {
    // The clock set up by LayoutTest returns now, so the objects see the new time. Tick(0) runs a
    // tick without moving time, which is how the tests let an object schedule its next frame.
    now += static_cast<uint32_t>(ms);
    layout_.TickObjects();
  }

  TempDir home_;
  // Declared after home_, so it is destroyed first, while the picture files still exist.
  TLayout layout_{context};
};

// Value "12" gives the file name "12.tga", found in the home (6 × 4). Setting the directory
// switches the object to flags/12.tga (8 × 5).
TEST_F(BitmapObjectTest, DynamicFileNamesComeFromThePatternAndDirectory) {
  WriteTarga(Home("12.tga"), 6, 4, {255, 0, 0});
  std::filesystem::create_directory(Home("flags"));
  WriteTarga(Home("flags/12.tga"), 8, 5, {0, 255, 0});
  TBitmapObject* bitmap = NewDynamic();
  redraws.clear();
  Give(*bitmap, "12");
  EXPECT_EQ(bitmap->File(), KString("12.tga"));
  ASSERT_NE(bitmap->CurrentFrame(), nullptr);
  EXPECT_EQ(bitmap->NaturalSize(), (KPoint{6, 4}));
  EXPECT_EQ(redraws.size(), 1u);
  // A dynamic object keeps its size; only a static one takes the picture's.
  EXPECT_EQ(bitmap->Size(), (KPoint{150, 50}));

  EXPECT_TRUE(bitmap->SetDirectory(KString(Home("flags"))));
  EXPECT_EQ(bitmap->PicturePath(), KString(Home("flags/12.tga")));
  EXPECT_EQ(bitmap->NaturalSize(), (KPoint{8, 5}));
  // "%%" yields a literal percent sign, so the value 12 gives "12%.gif", which does not exist.
  bitmap->SetPattern(KString("%s%%.gif"));
  EXPECT_EQ(bitmap->File(), KString("12%.gif"));
  EXPECT_EQ(bitmap->CurrentFrame(), nullptr);  // missing: shows nothing, no message

  // A static object ignores the directory: its file lives in the home.
  bitmap->SetDynamic(false);
  EXPECT_EQ(bitmap->PicturePath(), KString(Home("12%.gif")));
  EXPECT_TRUE(bitmap->SetFile(KString("12.tga")));
  EXPECT_EQ(bitmap->NaturalSize(), (KPoint{6, 4}));
  EXPECT_EQ(bitmap->Size(), (KPoint{10, 10}));  // 6 × 4, raised to the minimum
  bitmap->SetDynamic(true);
  // A dynamic object takes its name from the feed, so setting a fixed file is refused.
  EXPECT_FALSE(bitmap->SetFile(KString("other.tga")));
}

// A dynamic picture's name comes from the feed: it may not leave the
// object's folder, nor name something that would block the reader.
TEST_F(BitmapObjectTest, AFeedNamesPicturesInsideItsFolderOnly) {
  const CapturedLog log;
  WriteTarga(Home("12.tga"), 6, 4, {255, 0, 0});
  std::filesystem::create_directory(Home("flags"));
  WriteTarga(Home("flags/12.tga"), 8, 5, {0, 255, 0});
  ASSERT_EQ(mkfifo(Home("pipe.tga").c_str(), 0600), 0);
  TBitmapObject* bitmap = NewDynamic();
  bitmap->SetPattern(KString("%s"));
  ASSERT_TRUE(bitmap->SetDirectory(KString(Home("flags"))));

  // A parent step, an absolute path and a backslash parent step are each refused. No path is
  // formed and no frame is shown.
  for (const char* name : {"../12.tga", "/etc/passwd", "..\\12.tga"}) {
    Give(*bitmap, name);
    EXPECT_TRUE(bitmap->PicturePath().IsEmpty()) << name;
    EXPECT_EQ(bitmap->CurrentFrame(), nullptr) << name;
  }
  Give(*bitmap, "12.tga");
  ASSERT_NE(bitmap->CurrentFrame(), nullptr);
  EXPECT_EQ(bitmap->NaturalSize(), (KPoint{8, 5}));
  // The same refused name again is not logged again.
  Give(*bitmap, "../12.tga");
  Give(*bitmap, "../12.tga");
  EXPECT_EQ(bitmap->CurrentFrame(), nullptr);

  // With no directory the name resolves in the home; the pipe gets a path but is refused as not a
  // regular file and logged once.
  ASSERT_TRUE(bitmap->SetDirectory(KString()));
  Give(*bitmap, "pipe.tga");
  EXPECT_EQ(bitmap->PicturePath(), KString(Home("pipe.tga")));
  EXPECT_EQ(bitmap->CurrentFrame(), nullptr);

  const std::string text = log.Text();
  // Counts every occurrence of the line by restarting the search one character past each match.
  const auto count = [&text](const std::string& line) {
    size_t found = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
      ++found;
    return found;
  };
  EXPECT_EQ(count("Picture \"../12.tga\" from a feed refused"), 2u) << text;
  EXPECT_EQ(count("Picture \"/etc/passwd\" from a feed refused"), 1u) << text;
  EXPECT_EQ(count("Picture \"" + Home("pipe.tga") + "\" refused: not a regular file"), 1u) << text;

  // The setting lets a feed name any regular file.
  context.SetFeedPicPaths(true);
  ASSERT_TRUE(bitmap->SetDirectory(KString(Home("flags"))));
  Give(*bitmap, "../12.tga");
  ASSERT_NE(bitmap->CurrentFrame(), nullptr);
  EXPECT_EQ(bitmap->NaturalSize(), (KPoint{6, 4}));
  Give(*bitmap, Home("flags/12.tga").c_str());
  EXPECT_EQ(bitmap->NaturalSize(), (KPoint{8, 5}));
}

TEST_F(BitmapObjectTest, OnlyARewrittenFileIsReadAgain) {
  WriteTarga(Home("7.tga"), 6, 4, {255, 0, 0});
  TBitmapObject* bitmap = NewDynamic();
  Give(*bitmap, "7");
  const KBitmap* first = bitmap->CurrentFrame();
  ASSERT_NE(first, nullptr);
  redraws.clear();
  // The same value with an unchanged file keeps the very same frame and asks for no redraw.
  Give(*bitmap, "7");
  EXPECT_EQ(bitmap->CurrentFrame(), first);
  EXPECT_TRUE(redraws.empty());

  WriteTarga(Home("7.tga"), 9, 3, {0, 0, 255});
  MakeNewer(Home("7.tga"));
  // After a rewrite with a later time, the same value reads the 9 × 3 picture and redraws once.
  Give(*bitmap, "7");
  EXPECT_EQ(bitmap->NaturalSize(), (KPoint{9, 3}));
  EXPECT_EQ(redraws.size(), 1u);
  // A file that disappears is dropped on the next value.
  std::filesystem::remove(Home("7.tga"));
  Give(*bitmap, "7");
  EXPECT_EQ(bitmap->CurrentFrame(), nullptr);
  EXPECT_EQ(redraws.size(), 2u);
  // So is a damaged one.
  std::ofstream(Home("8.tga")) << "not a picture";
  Give(*bitmap, "8");
  EXPECT_EQ(bitmap->CurrentFrame(), nullptr);
}

TEST_F(BitmapObjectTest, StretchingScalesOnceAndOffGoesBackToTheNaturalSize) {
  WriteTarga(Home("pic.tga"), 40, 20, {255, 0, 0});
  TBitmapObject* bitmap = NewBitmap();
  bitmap->SetFile(KString("pic.tga"));
  EXPECT_EQ(bitmap->Size(), (KPoint{40, 20}));
  // With stretching on, the requested 120 × 30 is taken exactly and the frame is scaled to it,
  // while the natural size stays 40 × 20.
  bitmap->SetStretch(TLayoutObject::kStretchOn);
  bitmap->SetSize(120, 30);
  EXPECT_EQ(bitmap->Size(), (KPoint{120, 30}));
  EXPECT_EQ(bitmap->CurrentFrame()->Width(), 120);
  EXPECT_EQ(bitmap->CurrentFrame()->Height(), 30);
  EXPECT_EQ(bitmap->NaturalSize(), (KPoint{40, 20}));

  // Keeping the aspect: a new width decides the height, a new height alone
  // the width.
  bitmap->SetStretch(TLayoutObject::kStretchKeepAspect);
  // The picture is 2:1, so keeping the aspect turns 120 × 30 into 120 × 60.
  EXPECT_EQ(bitmap->Size(), (KPoint{120, 60}));
  bitmap->SetSize(100, 60);
  // The width changed (120 to 100), so the height follows: 100 / 2 = 50. At the next line only the
  // height changes (50 to 80), so the width follows: 80 × 2 = 160.
  EXPECT_EQ(bitmap->Size(), (KPoint{100, 50}));
  bitmap->SetSize(100, 80);
  EXPECT_EQ(bitmap->Size(), (KPoint{160, 80}));
  EXPECT_EQ(bitmap->CurrentFrame()->Width(), 160);

  // While the editor drags, the picture waits for the end of the drag.
  bitmap->SetLiveResize(true);
  bitmap->SetSize(200, 80);
  // During a live resize the size follows the request (200 gives 200 × 100), but the frame stays
  // at 160 until live resize ends.
  EXPECT_EQ(bitmap->Size(), (KPoint{200, 100}));
  EXPECT_EQ(bitmap->CurrentFrame()->Width(), 160);
  bitmap->SetLiveResize(false);
  EXPECT_EQ(bitmap->CurrentFrame()->Width(), 200);
  EXPECT_EQ(bitmap->CurrentFrame()->Height(), 100);

  bitmap->SetStretch(TLayoutObject::kStretchNone);
  // Without stretching the object returns to the picture's natural 40 × 20.
  EXPECT_EQ(bitmap->Size(), (KPoint{40, 20}));
  EXPECT_EQ(bitmap->CurrentFrame()->Width(), 40);
}

TEST_F(BitmapObjectTest, DrawnWithBlackLeftOut) {
  WriteTarga(Home("pic.tga"), 12, 12, {255, 0, 0});
  TBitmapObject* bitmap = NewBitmap();
  bitmap->SetFile(KString("pic.tga"));
  bitmap->SetPosition(10, 10);
  // The 12 × 12 picture at (10, 10) covers pixels 10 to 21 on each axis. (10, 10) is its black
  // pixel and (22, 21) lies just outside it.
  DisplayFixture f(32, 32);
  f.display.SetLayout(&layout_, -1);
  f.display.Redraw();
  constexpr uint32_t kBlue = 0x0000FF;  // the layout's background
  EXPECT_EQ(f.surface.Pixel(10, 10), kBlue);
  EXPECT_EQ(f.surface.Pixel(11, 10), 0xFF0000u);
  EXPECT_EQ(f.surface.Pixel(21, 21), 0xFF0000u);
  EXPECT_EQ(f.surface.Pixel(22, 21), kBlue);
  bitmap->SetBlackTransparent(false);
  f.display.Redraw();
  EXPECT_EQ(f.surface.Pixel(10, 10), 0u);
  // A hidden object draws nothing.
  bitmap->SetTrigger(KString("Show"));
  f.display.Redraw();
  EXPECT_EQ(f.surface.Pixel(11, 10), kBlue);
  // Detaching the layout here keeps the display from holding a pointer to layout_ once the test
  // ends.
  f.display.SetLayout(nullptr, -1);
}

TEST_F(BitmapObjectTest, FramesFollowTheirDelaysScaledBySpeed) {
  // Frame delays are given in hundredths of a second, so 10, 20 and 30 become 100, 200 and 300 ms.
  WriteGif(Home("anim.gif"), {10, 20, 30});  // 100, 200 and 300 ms
  TBitmapObject* bitmap = NewBitmap();
  bitmap->SetFile(KString("anim.gif"));
  ASSERT_EQ(bitmap->Frames()->Count(), 3);
  EXPECT_EQ(bitmap->CurrentFrameIndex(), 0);
  Tick(0);  // schedules the first change
  Tick(99);
  EXPECT_EQ(bitmap->CurrentFrameIndex(), 0);
  redraws.clear();
  Tick(1);
  EXPECT_EQ(bitmap->CurrentFrameIndex(), 1);
  EXPECT_EQ(redraws.size(), 1u);

  // At 50 % each frame stays twice its delay.
  bitmap->SetSpeed(50);
  Tick(0);
  Tick(399);
  EXPECT_EQ(bitmap->CurrentFrameIndex(), 1);
  Tick(1);
  EXPECT_EQ(bitmap->CurrentFrameIndex(), 2);
  Tick(0);
  Tick(600);
  EXPECT_EQ(bitmap->CurrentFrameIndex(), 0);  // round to the first again

  // Speed 0 counts as 1: a hundred times the delay.
  bitmap->SetSpeed(0);
  Tick(0);
  EXPECT_EQ(bitmap->NextFrameTime(), now + 10000);
}

TEST_F(BitmapObjectTest, NegativeSpeedPlaysBackwards) {
  WriteGif(Home("anim.gif"), {10, 10, 10});
  TBitmapObject* bitmap = NewBitmap();
  // The speed is set before the file, so loading starts at the last frame (index 2). Each 100 ms
  // step goes back one frame and wraps from 0 to 2.
  bitmap->SetSpeed(-100);
  bitmap->SetFile(KString("anim.gif"));
  EXPECT_EQ(bitmap->CurrentFrameIndex(), 2);
  std::vector<int> shown;
  for (int i = 0; i < 4; ++i) {
    Tick(0);
    Tick(100);
    shown.push_back(bitmap->CurrentFrameIndex());
  }
  EXPECT_EQ(shown, (std::vector<int>{1, 0, 2, 1}));
}

TEST_F(BitmapObjectTest, ShortDelaysAreRaisedToTheMinimum) {
  // One hundredth is 10 ms, raised to the context's minimum of 30 ms.
  WriteGif(Home("fast.gif"), {1, 1});  // 10 ms
  TBitmapObject* bitmap = NewBitmap();
  bitmap->SetFile(KString("fast.gif"));
  ASSERT_EQ(context.MinAnimDelayMs(), 30);
  Tick(0);
  EXPECT_EQ(bitmap->NextFrameTime(), now + 30);
  Tick(29);
  EXPECT_EQ(bitmap->CurrentFrameIndex(), 0);
  Tick(1);
  EXPECT_EQ(bitmap->CurrentFrameIndex(), 1);
  // Never below 10 ms, whatever the setting.
  context.SetMinAnimDelayMs(0);
  // 10 ms × 100 / 1000 = 1 ms, which the fixed floor raises to 10 ms even though the setting is 0.
  bitmap->SetSpeed(1000);
  Tick(0);
  EXPECT_EQ(bitmap->NextFrameTime(), now + 10);
}

TEST_F(BitmapObjectTest, ALoopLimitStopsOnTheLastFrame) {
  WriteGif(Home("twice.gif"), {10, 10}, 2);
  TBitmapObject* bitmap = NewBitmap();
  bitmap->SetFile(KString("twice.gif"));
  ASSERT_EQ(bitmap->Frames()->LoopCount(), 2);
  std::vector<int> shown;
  for (int i = 0; i < 6; ++i) {
    Tick(0);
    Tick(100);
    shown.push_back(bitmap->CurrentFrameIndex());
  }
  // Each 100 ms step shows 1, 0, 1; once two loops are done the last frame stays, and
  // NextFrameTime 0 means no change is pending.
  EXPECT_EQ(shown, (std::vector<int>{1, 0, 1, 1, 1, 1}));
  EXPECT_EQ(bitmap->LoopsDone(), 2);
  EXPECT_EQ(bitmap->NextFrameTime(), 0u);

  // Finished, it gives the event loop no reason to wake.
  EXPECT_EQ(layout_.MillisecondsToNextTick(), -1);

  // Hiding the object starts the animation over at the next tick.
  bitmap->SetTrigger(KString("Show"));
  // Hiding the object asks for a tick at once; that tick resets it to frame 0 with no loops done,
  // and while hidden it schedules nothing more.
  EXPECT_EQ(layout_.MillisecondsToNextTick(), 0);
  Tick(0);
  EXPECT_EQ(bitmap->CurrentFrameIndex(), 0);
  EXPECT_EQ(bitmap->LoopsDone(), 0);
  EXPECT_EQ(layout_.MillisecondsToNextTick(), -1);
}

TEST_F(BitmapObjectTest, TheEventLoopWakesForTheNextFrame) {
  WriteGif(Home("anim.gif"), {10, 10});
  TBitmapObject* bitmap = NewBitmap();
  // Without a picture there is nothing to animate, so -1 tells the event loop it need not wake.
  EXPECT_EQ(layout_.MillisecondsToNextTick(), -1);
  bitmap->SetFile(KString("anim.gif"));
  EXPECT_EQ(layout_.MillisecondsToNextTick(), 0);  // to schedule the first frame
  Tick(0);
  EXPECT_EQ(layout_.MillisecondsToNextTick(), 100);
  Tick(40);
  // 40 ms into the 100 ms frame, 60 ms remain.
  EXPECT_EQ(layout_.MillisecondsToNextTick(), 60);
  // A timed trigger due earlier comes first.
  bitmap->SetTrigger(KString("Show"));
  bitmap->SetTriggerTime(20);
  // Firing the trigger with a 20 ms trigger time sets a timed event that comes before the frame
  // change 60 ms away.
  bitmap->OnTrigger(TTrigger(KString("Show"), TTrigger::kOn));
  EXPECT_EQ(layout_.MillisecondsToNextTick(), 20);
}

TEST_F(BitmapObjectTest, CopiesUndoAndLoadingReadThePictureAgain) {
  WriteTarga(Home("pic.tga"), 12, 14, {255, 0, 0});
  TBitmapObject* bitmap = NewBitmap();
  bitmap->SetFile(KString("pic.tga"));
  bitmap->SetSpeed(-50);
  ASSERT_NE(bitmap->CurrentFrame(), nullptr);
  // The prototype, outside any layout, holds no picture.
  EXPECT_EQ(static_cast<TBitmapObject*>(context.Prototype(TLayoutContext::kBitmap))->CurrentFrame(),
            nullptr);

  // The snapshot is put back in place of the live state. The layout then holds copies of the
  // objects, and each copy reads its picture again.
  std::unique_ptr<TLayoutState> before = layout_.Snapshot();
  layout_.ClearModified();
  layout_.ClearSnapshotPending();
  // Keeping old alive keeps bitmap valid, so the next lines may still call it.
  std::unique_ptr<TLayoutState> old = layout_.ReplaceState(std::move(before));
  auto* restored = static_cast<TBitmapObject*>(layout_.NextObject(nullptr));
  ASSERT_NE(restored, bitmap);
  ASSERT_NE(restored->CurrentFrame(), nullptr);
  EXPECT_EQ(restored->Size(), (KPoint{12, 14}));
  EXPECT_EQ(restored->Speed(), -50);
  // The object in the swapped-out state has dropped its picture.
  EXPECT_EQ(bitmap->CurrentFrame(), nullptr);  // the state swapped out let go

  ASSERT_EQ(layout_.SaveTo(KString(Home("one.tln"))), 0);
  TLayout loaded(context);
  KFile file(KString(Home("one.tln")));
  ASSERT_EQ(loaded.Load(file, TLayout::kLoadContent), 0);
  auto* again = static_cast<TBitmapObject*>(loaded.NextObject(nullptr));
  ASSERT_NE(again, nullptr);
  ASSERT_NE(again->CurrentFrame(), nullptr);
  EXPECT_EQ(again->File(), KString("pic.tga"));
  // Reading the picture while loading does not mark the freshly loaded layout as modified.
  EXPECT_FALSE(loaded.IsModified());
}

}  // namespace

namespace {

TEST_F(LayoutTest, TheDemoBoardShowsItsAnimationAndABoard) {
  // The demo assets are found relative to the test data directory given at build time.
  const std::string demo = std::string(TELVANE_TEST_DATA) + "/../../assets/demo";
  context.SetProgramDirectory(KString(demo));
  TLayout layout(context);
  KFile file(KString(demo + "/Board.tln"));
  ASSERT_EQ(layout.Load(file, TLayout::kLoadContent), 0);
  const auto* wave = dynamic_cast<const TBitmapObject*>(layout.NextObject(nullptr));
  ASSERT_NE(wave, nullptr);
  ASSERT_NE(wave->Frames(), nullptr);
  EXPECT_EQ(wave->Frames()->Count(), 8);
  EXPECT_EQ(wave->Frames()->LoopCount(), 0);
  EXPECT_EQ(wave->Size(), (KPoint{96, 64}));
  // Black is transparent only when exact: a frame whose sea came out a shade
  // off black would flash a black box on the board.
  ASSERT_TRUE(wave->BlackTransparent());
  int index = 0;
  for (const KBitmap* frame : *wave->Frames()) {
    // Three corners of each 96 × 64 frame must be pure black; transparency removes only exact
    // black.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{95, 0}, std::pair{0, 63}})
      EXPECT_EQ(image_test::PixelOf(*frame, x, y), (image_test::Rgb{0, 0, 0})) << index;
    ++index;
  }
  // Two steps past the animation lies the video display object, which uses the fixed field name
  // and a size of 608 × 306.
  const TLayoutObject* board = layout.NextObject(layout.NextObject(wave));
  ASSERT_NE(dynamic_cast<const TVideoDisplayObject*>(board), nullptr);
  EXPECT_EQ(board->FieldName(), KString("Video Display Data"));
  EXPECT_EQ(board->Size(), (KPoint{608, 306}));
}

}  // namespace
