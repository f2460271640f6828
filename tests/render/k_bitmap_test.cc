/*
 * Tests the bitmap class, picking an image file's type from its name, and the frame list that
 * loads, saves and scales bitmaps. A format word sets the depth and row alignment, and from it
 * come the bytes per pixel and the row stride. Pixels exist only after Allocate, Resize or a load,
 * or when a buffer is supplied at construction. Colours are read back through the shared PixelOf
 * helper. Failures either return false or throw KX, whose numeric code the tests check.
 */
#include "render/k_bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/k_buffered_file.h"
#include "base/k_memory_stream.h"
#include "base/k_x.h"
#include "config/k_default_settings.h"
#include "config/k_r_int.h"
#include "config/k_registry.h"
#include "render/k_bitmaps.h"
#include "render/k_image_file.h"
#include "tests/base/temp_dir.h"
#include "tests/render/image_test_support.h"

namespace {

using image_test::PixelOf;
using image_test::Rgb;

// Each stride is the width times the bytes per pixel, rounded up to the alignment. With a width of
// 5, 24 bits at align 4 gives 15 rounded up to 16, and 15 bits at align 4 gives 10 rounded up to
// 12. A format with two depth bits, or with none, gives zeros.
TEST(KBitmap, FormatGivesDepthBytesAndStride) {
  struct Case {
    uint32_t format;
    int bits;
    int bytes;
    int strideFor5;
  } cases[] = {
      {KBitmap::kDepth8, 8, 1, 5},
      {KBitmap::kDepth8 | KBitmap::kAlign2, 8, 1, 6},
      {KBitmap::kDepth15 | KBitmap::kAlign4, 15, 2, 12},
      {KBitmap::kDepth16 | KBitmap::kAlign1, 16, 2, 10},
      {KBitmap::kDepth24 | KBitmap::kAlign4, 24, 3, 16},
      {KBitmap::kDepth24, 24, 3, 15},
      {KBitmap::kDepth32 | KBitmap::kAlign4, 32, 4, 20},
      {KBitmap::kDepth8 | KBitmap::kDepth24, 0, 0, 0},  // two depths: invalid
      {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    KBitmap bitmap(5, 3, c.format);
    EXPECT_EQ(bitmap.BitsPerPixel(), c.bits) << c.format;
    EXPECT_EQ(bitmap.BytesPerPixel(), c.bytes) << c.format;
    EXPECT_EQ(bitmap.RowStride(), c.strideFor5) << c.format;
  }
  // The exact value is pinned. The view test further down shows that this format acts as 24-bit
  // with rows padded to 4 bytes.
  EXPECT_EQ(KBitmap::kDisplayFormat, 136u);
}

// A size alone gives no storage, so Row returns null until Allocate succeeds. It also returns null
// for any row outside 0 to height-1.
TEST(KBitmap, StorageFollowsTheSizeAndTheNeverShrinkBit) {
  KBitmap bitmap(10, 10, KBitmap::kDepth24);
  EXPECT_FALSE(bitmap.HasPixels());
  EXPECT_EQ(bitmap.Row(0), nullptr);
  ASSERT_TRUE(bitmap.Allocate());
  const uint8_t* first = bitmap.Pixels();
  // kDepth24 with no alignment flag packs the rows, so each row is 10 × 3 = 30 bytes.
  EXPECT_EQ(bitmap.Row(1) - bitmap.Row(0), 30);
  EXPECT_EQ(bitmap.Row(10), nullptr);
  EXPECT_EQ(bitmap.Row(-1), nullptr);
  ASSERT_TRUE(bitmap.Allocate());
  EXPECT_EQ(bitmap.Pixels(), first);

  // With kNeverShrink, shrinking to 4×4 keeps the old block, but the rows follow the new stride of
  // 12: row 3 starts 36 bytes in.
  KBitmap keeper(10, 10, KBitmap::kDepth24 | KBitmap::kNeverShrink);
  ASSERT_TRUE(keeper.Allocate());
  const uint8_t* block = keeper.Pixels();
  keeper.SetSize(4, 4);
  ASSERT_TRUE(keeper.Allocate());
  EXPECT_EQ(keeper.Pixels(), block);  // the larger block stays
  EXPECT_EQ(keeper.Row(3) - keeper.Row(0), 36);
  EXPECT_EQ(keeper.Row(4), nullptr);
}

// At 16 bits with align 4, a 2-pixel row takes 4 bytes, so row 1 starts at pixels+4. The bitmap
// can be resized to its own size but not to a larger one, and its pointer stays the caller's
// buffer.
TEST(KBitmap, ExternalPixelsAreNeverReallocated) {
  uint8_t pixels[2 * 4] = {};
  KBitmap bitmap(pixels, 2, 2, KBitmap::kDepth16 | KBitmap::kAlign4);
  EXPECT_TRUE(bitmap.IsExternal());
  EXPECT_EQ(bitmap.Row(1), pixels + 4);
  EXPECT_TRUE(bitmap.Resize(2, 2));
  EXPECT_FALSE(bitmap.Resize(3, 2));
  EXPECT_EQ(bitmap.Pixels(), pixels);
  // Pixel (1,1) sits at byte 4 + 2 = 6. Red 0xFF keeps its top five bits, 0x1F, in bits 10 to 14,
  // stored low byte first.
  ASSERT_TRUE(bitmap.SetPixel(1, 1, 0xFF, 0, 0));
  EXPECT_EQ(pixels[6] | pixels[7] << 8, 0x1F << 10);

  // A reader that would have to resize them fails with 2001.
  std::vector<uint8_t> file = image_test::TargaHeader(2, 3, 1, 24, 0);
  file.resize(file.size() + 9);
  KMemoryStream stream(file);
  try {
    bitmap.Load(stream);
    FAIL();
  } catch (const KX& e) {
    EXPECT_EQ(e.Code(), 2001);
  }
}

// For each depth, the test writes (200,100,51) at (2,1) and checks that writes and reads outside
// the bitmap fail.
TEST(KBitmap, PixelsAtEveryDepth) {
  for (const uint32_t depth : {KBitmap::kDepth8, KBitmap::kDepth15, KBitmap::kDepth16,
                               KBitmap::kDepth24, KBitmap::kDepth32}) {
    KBitmap bitmap(3, 2, depth | KBitmap::kAlign4);
    ASSERT_TRUE(bitmap.Allocate());
    ASSERT_TRUE(bitmap.SetPixel(2, 1, 200, 100, 51));
    EXPECT_FALSE(bitmap.SetPixel(3, 1, 1, 1, 1));
    EXPECT_FALSE(bitmap.SetPixel(0, -1, 1, 1, 1));
    Rgb c;
    EXPECT_FALSE(bitmap.GetPixel(-1, 0, c.red, c.green, c.blue));
    const Rgb got = PixelOf(bitmap, 2, 1);
    const uint8_t* at = bitmap.Row(1) + 2 * bitmap.BytesPerPixel();
    switch (depth) {
      case KBitmap::kDepth8:
        // 117 is (200+100+51)/3. Reading it back repeats the grey in all three channels.
        EXPECT_EQ(at[0], 117);
        EXPECT_EQ(got, (Rgb{117, 117, 117}));
        break;
      case KBitmap::kDepth15:
      case KBitmap::kDepth16:
        // 15 and 16 bits both store 5-5-5: 25, 12 and 6. Reading shifts each left by 3, so green
        // comes back as 96 and blue as 48.
        EXPECT_EQ(at[0] | at[1] << 8, (200 >> 3) << 10 | (100 >> 3) << 5 | 51 >> 3);
        EXPECT_EQ(got, (Rgb{200, 96, 48}));
        break;
      // The fourth byte is zero. Then, as for 24 bits, the bytes run blue first with red at offset
      // 2.
      case KBitmap::kDepth32:
        EXPECT_EQ(at[3], 0);
        [[fallthrough]];
      default:
        EXPECT_EQ(at[0], 51);
        EXPECT_EQ(at[2], 200);
        EXPECT_EQ(got, (Rgb{200, 100, 51}));
    }
  }
  // The 5-5-5 read rule keeps the top five bits: 0x7FFF reads as 248s.
  KBitmap word(1, 1, KBitmap::kDepth16);
  ASSERT_TRUE(word.Allocate());
  word.Row(0)[0] = 0xFF;
  word.Row(0)[1] = 0x7F;
  EXPECT_EQ(PixelOf(word, 0, 0), (Rgb{248, 248, 248}));
}

// The rectangle is clipped to columns 2 to 3 and rows 0 to 1. Row 1 is filled, so the bottom value
// 1 is included.
TEST(KBitmap, FillRectClipsToTheBitmap) {
  KBitmap bitmap(4, 3, KBitmap::kDisplayFormat);
  ASSERT_TRUE(bitmap.Allocate());
  bitmap.Fill(1, 2, 3);
  bitmap.FillRect(KRect{2, -5, 10, 1}, 9, 8, 7);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      const Rgb expected = (x >= 2 && y <= 1) ? Rgb{9, 8, 7} : Rgb{1, 2, 3};
      EXPECT_EQ(PixelOf(bitmap, x, y), expected) << x << "," << y;
    }
  }
  // A right edge left of the left edge gives an empty rectangle.
  bitmap.FillRect(KRect{3, 0, 2, 2}, 0, 0, 0);  // empty: nothing happens
  EXPECT_EQ(PixelOf(bitmap, 3, 0), (Rgb{9, 8, 7}));
}

// Copying succeeds only when width, height and format all match. The narrow bitmap differs in
// width, and the deep one in depth.
TEST(KBitmap, CopyPixelsNeedsTheSameShape) {
  KBitmap a(3, 3, KBitmap::kDisplayFormat), b(3, 3, KBitmap::kDisplayFormat);
  KBitmap narrow(2, 3, KBitmap::kDisplayFormat), deep(3, 3, KBitmap::kDepth32);
  for (KBitmap* bitmap : {&a, &b, &narrow, &deep}) ASSERT_TRUE(bitmap->Allocate());
  a.Fill(5, 6, 7);
  b.Fill(0, 0, 0);
  EXPECT_TRUE(b.CopyPixels(a));
  EXPECT_EQ(PixelOf(b, 2, 2), (Rgb{5, 6, 7}));
  EXPECT_FALSE(narrow.CopyPixels(a));
  EXPECT_FALSE(deep.CopyPixels(a));
}

// Target pixel (j,i) takes source (4j/3, 2i/5) by integer division. For example, j=2 maps to 8/3 =
// 2 and i=4 maps to 8/5 = 1. The copy keeps the delay and the JPEG quality.
TEST(KBitmap, ScaleByNearestNeighbourWithinItsLimits) {
  KBitmap source(4, 2, KBitmap::kDisplayFormat);
  ASSERT_TRUE(source.Allocate());
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x)
      source.SetPixel(x, y, static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0);
  }
  source.SetDelay(70);
  source.SetJpegQuality(40);

  auto scaled = source.Scale(3, 5);
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->Format(), source.Format());
  EXPECT_EQ(scaled->Delay(), 70);
  EXPECT_EQ(scaled->JpegQuality(), 40);
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(PixelOf(*scaled, j, i),
                (Rgb{static_cast<uint8_t>(4 * j / 3), static_cast<uint8_t>(2 * i / 5), 0}));
    }
  }
  // A height of -1 keeps the source height.
  auto keepHeight = source.Scale(8, -1);
  ASSERT_TRUE(keepHeight);
  EXPECT_EQ(keepHeight->Height(), 2);

  // A width of 0 fails, and so do widths above 16384. An 8-bit source cannot be scaled at all.
  EXPECT_FALSE(source.Scale(20000, 10));
  EXPECT_FALSE(source.Scale(0, 10));
  EXPECT_FALSE(source.Scale(16385, 1));
  EXPECT_TRUE(source.Scale(16384, 1));
  KBitmap grey(4, 4, KBitmap::kDepth8);
  ASSERT_TRUE(grey.Allocate());
  EXPECT_FALSE(grey.Scale(2, 2));
}

// Each byte holds its own offset, from 0 to 63, so the output can be checked by position.
TEST(KBitmap, ExportSourceWritesSizeAndBytes) {
  KBitmap bitmap(5, 4, KBitmap::kDisplayFormat);  // stride 16, 64 bytes
  ASSERT_TRUE(bitmap.Allocate());
  for (int y = 0; y < 4; ++y) {
    for (int i = 0; i < 16; ++i) bitmap.Row(y)[i] = static_cast<uint8_t>(y * 16 + i);
  }
  KMemoryStream out;
  out.SetWriteLineMode(KStream::kLineLF);
  out.SetWriteEncoding(KStream::kEncoding8Bit);
  bitmap.ExportSource(out);
  const std::string text(out.Bytes().begin(), out.Bytes().end());
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  // The output is 8 lines: the size line, the array header, five data lines covering 56 + 8 bytes,
  // and the closing brace.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "KPoint bitmapSize(5,4);");
  EXPECT_EQ(lines[1], "byte bitmapBytes[64] = {");
  // Lines end once they pass 69 characters: 14 items of 5 characters.
  EXPECT_EQ(lines[2].size(), 71u);
  EXPECT_EQ(lines[2].substr(0, 11), "\t0x00,0x01,");
  EXPECT_EQ(lines[6], "\t0x38,0x39,0x3a,0x3b,0x3c,0x3d,0x3e,0x3f");
  EXPECT_EQ(lines[7], "};");

  // Rows from the caller instead of the bitmap.
  const uint8_t fixed[16] = {0xAB};
  KMemoryStream other;
  other.SetWriteLineMode(KStream::kLineLF);
  other.SetWriteEncoding(KStream::kEncoding8Bit);
  // The callback returns the same 16 bytes for every row, so the export starts with 0xab.
  bitmap.ExportSource(other, [&](int) { return fixed; });
  const std::string replaced(other.Bytes().begin(), other.Bytes().end());
  EXPECT_NE(replaced.find("\t0xab,0x00,"), std::string::npos);

  // Exporting a bitmap that has no pixels throws code 2000.
  KBitmap empty(5, 4, KBitmap::kDisplayFormat);
  try {
    empty.ExportSource(other);
    FAIL();
  } catch (const KX& e) {
    EXPECT_EQ(e.Code(), 2000);
  }
}

// The match ignores case: jpg, jpeg and jpe mean JPEG, and gif means GIF. Any other name falls
// back to Targa, including bmp, no extension, a dot only in a directory name, or "gifs". So does a
// nameless memory stream.
TEST(KImageFile, TypeByExtension) {
  EXPECT_EQ(KImageFile::TypeOfPath(KString("a/b.JPEG")), KImageFile::kJpeg);
  EXPECT_EQ(KImageFile::TypeOfPath(KString("pic.jpg")), KImageFile::kJpeg);
  EXPECT_EQ(KImageFile::TypeOfPath(KString("pic.Jpe")), KImageFile::kJpeg);
  EXPECT_EQ(KImageFile::TypeOfPath(KString("anim.GiF")), KImageFile::kGif);
  EXPECT_EQ(KImageFile::TypeOfPath(KString("pic.tga")), KImageFile::kTarga);
  EXPECT_EQ(KImageFile::TypeOfPath(KString("pic.bmp")), KImageFile::kTarga);
  EXPECT_EQ(KImageFile::TypeOfPath(KString("pic")), KImageFile::kTarga);
  EXPECT_EQ(KImageFile::TypeOfPath(KString("dir.jpg/pic")), KImageFile::kTarga);
  EXPECT_EQ(KImageFile::TypeOfPath(KString("pic.gifs")), KImageFile::kTarga);
  KMemoryStream memory;
  EXPECT_EQ(KImageFile::TypeOf(memory), KImageFile::kTarga);
}

// Save and load through real files choose the codec by the name.
TEST(KBitmaps, LoadChoosesTheReaderByTheFileName) {
  // Each name picks the codec for both saving and loading. JPEG is lossy, hence the tolerance of
  // 3. A single frame reports a loop count of -1.
  TempDir dir;
  KBitmap picture(6, 4, KBitmap::kDisplayFormat);
  ASSERT_TRUE(picture.Allocate());
  picture.Fill(200, 30, 90);
  for (const char* name : {"p.tga", "p.JPEG", "p"}) {
    KBufferedFile out(dir.File(name), 4096);
    out.Open(KFile::kWrite, KFile::kOpenOrCreate);
    picture.Save(out);
    out.Flush();
    out.Close();

    KBufferedFile in(dir.File(name), 4096);
    in.Open(KFile::kRead, KFile::kOpenExisting);
    KBitmaps frames;
    frames.Load(in);
    ASSERT_EQ(frames.Count(), 1) << name;
    EXPECT_EQ(frames.LoopCount(), -1);
    const Rgb c = PixelOf(*frames.First(), 3, 2);
    EXPECT_NEAR(c.red, 200, 3) << name;
    EXPECT_NEAR(c.green, 30, 3) << name;
    EXPECT_NEAR(c.blue, 90, 3) << name;
  }
  const std::vector<uint8_t> jpeg = image_test::ReadFile(dir.Path() + "/p.JPEG");
  ASSERT_GE(jpeg.size(), 2u);
  // FF D8 is the JPEG start-of-image marker, so the ".JPEG" name produced a real JPEG.
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);

  // A GIF handed to the single-frame reader is not a Targa either.
  image_test::WriteFile(
      dir.Path() + "/g.gif",
      image_test::GifBuilder(1, 1, {{1, 2, 3}, {4, 5, 6}}).Image(0, 0, 1, 1, {1}).Finish());
  KBufferedFile gif(dir.File("g.gif"), 4096);
  gif.Open(KFile::kRead, KFile::kOpenExisting);
  KBitmap single;
  // The single-bitmap loader rejects the GIF with code 3009.
  try {
    single.Load(gif);
    FAIL();
  } catch (const KX& e) {
    EXPECT_EQ(e.Code(), 3009);
  }
  // The file is rewound so the frame-list loader reads it from the start. Palette index 1 gives
  // (4,5,6).
  gif.Seek(0, 0);
  KBitmaps frames;
  frames.Load(gif);
  ASSERT_EQ(frames.Count(), 1);
  EXPECT_EQ(PixelOf(*frames.First(), 0, 0), (Rgb{4, 5, 6}));
}

TEST(KBitmaps, ScaledCopiesEveryFrameOrNone) {
  KBitmaps frames(KBitmap::kDisplayFormat);
  frames.SetLoopCount(3);
  for (int i = 0; i < 2; ++i) {
    KBitmap* frame = frames.AppendFrame();
    ASSERT_TRUE(frame->Resize(4, 4));
    frame->Fill(static_cast<uint8_t>(i * 100), 0, 0);
    frame->SetDelay(10 * (i + 1));
  }
  auto scaled = frames.Scaled(2, 8);
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->LoopCount(), 3);
  ASSERT_EQ(scaled->Count(), 2);
  EXPECT_EQ(scaled->At(1)->Width(), 2);
  EXPECT_EQ(scaled->At(1)->Height(), 8);
  EXPECT_EQ(scaled->At(1)->Delay(), 20);
  EXPECT_EQ(PixelOf(*scaled->At(1), 1, 7), (Rgb{100, 0, 0}));

  frames.AppendFrame();  // no pixels: cannot be scaled
  EXPECT_FALSE(frames.Scaled(2, 8));
}

// The GIF is 3×1, but its image covers only pixel 0, so pixel 2 shows the background choice. It is
// black when GIFUseBg is 0 and palette entry 1 when it is 1.
TEST(KBitmaps, BackgroundSettingIsReadAtEachLoad) {
  KRegistry registry(KDefaultSettings::Table());
  const std::vector<uint8_t> gif =
      image_test::GifBuilder(3, 1, {{0, 0, 0}, {10, 20, 30}}, 1).Image(0, 0, 1, 1, {0}).Finish();
  KBitmaps off(KBitmap::kDisplayFormat, KBitmap::kHeap, &registry);
  // A memory stream has no name, so the GIF reader is called through a file.
  TempDir dir;
  image_test::WriteFile(dir.Path() + "/b.gif", gif);
  const auto load = [&](KBitmaps& into) {
    KBufferedFile file(dir.File("b.gif"), 4096);
    file.Open(KFile::kRead, KFile::kOpenExisting);
    into.Load(file);
  };
  // The list made while the setting is 0 loads black. A new list made after setting it to 1 loads
  // the palette colour.
  load(off);
  EXPECT_EQ(PixelOf(*off.First(), 2, 0), (Rgb{0, 0, 0}));
  registry.LookupInt(u"\\Display\\GIFUseBg")->Assign(1);
  KBitmaps on(KBitmap::kDisplayFormat, KBitmap::kHeap, &registry);
  load(on);
  EXPECT_EQ(PixelOf(*on.First(), 2, 0), (Rgb{10, 20, 30}));
}

}  // namespace

// A view exists only for 32 bits at either alignment, 24 bits packed, and the display format.
// Other alignments and depths give none. The view's stride must equal KPixmapView::Stride for its
// format and width.
TEST(KBitmapView, OnlyTheFormatsTheDisplayDrawsHaveAView) {
  const struct {
    uint32_t format;
    std::optional<KPixelFormat> pixels;
    size_t stride;
  } cases[] = {
      {KBitmap::kDepth32 | KBitmap::kAlign4, KPixelFormat::kXrgb32, 20},
      {KBitmap::kDepth32 | KBitmap::kAlign1, KPixelFormat::kXrgb32, 20},
      {KBitmap::kDisplayFormat, KPixelFormat::kBgr24Padded, 16},
      {KBitmap::kDepth24 | KBitmap::kAlign1, KPixelFormat::kBgr24, 15},
      {KBitmap::kDepth24 | KBitmap::kAlign2, std::nullopt, 0},
      {KBitmap::kDepth16 | KBitmap::kAlign4, std::nullopt, 0},
      {KBitmap::kDepth8 | KBitmap::kAlign4, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    KBitmap bitmap(5, 3, c.format);
    ASSERT_TRUE(bitmap.Allocate());
    const std::optional<KPixmapView> view = bitmap.View();
    ASSERT_EQ(view.has_value(), c.pixels.has_value()) << c.format;
    if (!view) continue;
    EXPECT_EQ(view->format, *c.pixels) << c.format;
    EXPECT_EQ(view->stride, c.stride) << c.format;
    EXPECT_EQ(view->stride, KPixmapView::Stride(view->format, 5)) << c.format;
    EXPECT_EQ(view->data, bitmap.Pixels());
    EXPECT_EQ(view->At(KPoint{2, 1}), (KRect{2, 1, 6, 3}));
  }
  // Without allocated pixels there is no view, even for the display format.
  EXPECT_FALSE(KBitmap(5, 3, KBitmap::kDisplayFormat).View());  // no pixels yet
}
