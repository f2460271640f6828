/*
 * Tests the GIF decoder by building small files in memory with GifBuilder or by hand and checking
 * the decoded frames, their pixels, delays and loop count, or the error code it raises. Decode
 * runs one KGifDecoder over a byte vector and turns a thrown KX into its code, with 0 for success.
 * Codes and RawImage write LZW streams and image descriptors bit by bit, so the tests can feed
 * code sequences no encoder would make. The tests cover colour tables, frame merging,
 * transparency, disposal, interlacing, LZW table growth and malformed input.
 */
#include "render/k_gif_decoder.h"

#include <gtest/gtest.h>

#include "base/k_x.h"
#include "render/k_bitmaps.h"
#include "tests/render/image_test_support.h"

namespace {

using image_test::GifBuilder;
using image_test::PixelOf;
using image_test::Rgb;

const std::vector<Rgb> kPalette = {{0, 0, 0},     {255, 0, 0}, {0, 255, 0},     {0, 0, 255},
                                   {255, 255, 0}, {9, 9, 9},   {100, 150, 200}, {255, 255, 255}};

// Returns 0 when decoding finishes, else the code of the KX it threw; frames keeps whatever was
// decoded before a failure, so callers can inspect partial results.
int Decode(const std::vector<uint8_t>& file, KBitmaps& frames, bool useBackground = false) {
  try {
    KGifDecoder(frames, file, useBackground).Decode();
  } catch (const KX& e) {
    return e.Code();
  }
  return 0;
}

// For tests that need only the error code: the frames are discarded.
int DecodeCode(const std::vector<uint8_t>& file) {
  KBitmaps frames;
  return Decode(file, frames);
}

std::vector<uint8_t> Solid(int count, uint8_t index) {
  return std::vector<uint8_t>(count, index);
}

// LZW data with codes of the given widths, packed least significant bit first.
std::vector<uint8_t> Codes(int minimum, const std::vector<std::pair<int, int>>& codes) {
  std::vector<uint8_t> data;
  uint32_t bits = 0;
  int count = 0;
  for (const auto& [code, width] : codes) {
    bits |= static_cast<uint32_t>(code) << count;
    count += width;
    while (count >= 8) {
      data.push_back(static_cast<uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
  }
  if (count > 0) data.push_back(static_cast<uint8_t>(bits));
  std::vector<uint8_t> out = {static_cast<uint8_t>(minimum), static_cast<uint8_t>(data.size())};
  out.insert(out.end(), data.begin(), data.end());
  out.push_back(0);
  return out;
}

// An image descriptor without a local table, followed by raw LZW data.
std::vector<uint8_t> RawImage(int width, int height, const std::vector<uint8_t>& lzw) {
  std::vector<uint8_t> out = {','};
  image_test::PutWord(out, 0);
  image_test::PutWord(out, 0);
  image_test::PutWord(out, width);
  image_test::PutWord(out, height);
  out.push_back(0);
  out.insert(out.end(), lzw.begin(), lzw.end());
  return out;
}

// The first image uses the global table. The second carries a two-colour local table with a
// minimum code size of 2, which applies only to its own pixels. Without any control block the
// single frame has delay -1 and the file has loop count -1.
TEST(KGifDecoder, ColourTablesGlobalAndLocal) {
  const std::vector<Rgb> local = {{1, 2, 3}, {4, 5, 6}};
  KBitmaps frames;
  ASSERT_EQ(Decode(GifBuilder(4, 1, kPalette)
                       .Image(0, 0, 2, 1, {1, 6})
                       .Image(2, 0, 2, 1, {1, 0}, local, false, 2)
                       .Finish(),
                   frames),
            0);
  ASSERT_EQ(frames.Count(), 1);
  const KBitmap& frame = *frames.First();
  EXPECT_EQ(frame.Width(), 4);
  EXPECT_EQ(frame.Format(), KBitmap::kDisplayFormat);
  EXPECT_EQ(PixelOf(frame, 0, 0), kPalette[1]);
  EXPECT_EQ(PixelOf(frame, 1, 0), kPalette[6]);
  EXPECT_EQ(PixelOf(frame, 2, 0), local[1]);
  EXPECT_EQ(PixelOf(frame, 3, 0), local[0]);
  EXPECT_EQ(frame.Delay(), -1);
  EXPECT_EQ(frames.LoopCount(), -1);
}

// Only the third image has a control block, with delay 0. All three images still end up in one
// frame, and that frame takes the delay of 0.
TEST(KGifDecoder, ImagesWithoutDelayMergeIntoOneFrame) {
  KBitmaps frames;
  ASSERT_EQ(Decode(GifBuilder(3, 1, kPalette)
                       .Image(0, 0, 1, 1, {1})
                       .Image(1, 0, 1, 1, {2})
                       .Control(0, 0)
                       .Image(2, 0, 1, 1, {3})
                       .Finish(),
                   frames),
            0);
  ASSERT_EQ(frames.Count(), 1);
  EXPECT_EQ(PixelOf(*frames.First(), 0, 0), kPalette[1]);
  EXPECT_EQ(PixelOf(*frames.First(), 2, 0), kPalette[3]);
  EXPECT_EQ(frames.First()->Delay(), 0);
}

// A control delay of 10 comes back as 100 and 25 as 250. The second frame starts from the first,
// so its pixel 0 is still colour 1. The last two images have no control block: they form one third
// frame with delay -1. A loop value of 0xFFFF is expected to come back as a loop count of 0.
TEST(KGifDecoder, DelaysMakeFramesThatStartFromThePreviousOne) {
  KBitmaps frames;
  ASSERT_EQ(Decode(GifBuilder(2, 1, kPalette)
                       .Loop(0xFFFF)
                       .Control(1, 10)
                       .Image(0, 0, 2, 1, {1, 2})
                       .Control(1, 25)
                       .Image(1, 0, 1, 1, {3})
                       .Image(0, 0, 1, 1, {4})  // a frame without delay
                       .Image(1, 0, 1, 1, {5})  // merges into that one
                       .Finish(),
                   frames),
            0);
  ASSERT_EQ(frames.Count(), 3);
  EXPECT_EQ(frames.LoopCount(), 0);
  EXPECT_EQ(frames.At(0)->Delay(), 100);
  EXPECT_EQ(frames.At(1)->Delay(), 250);
  EXPECT_EQ(frames.At(2)->Delay(), -1);
  EXPECT_EQ(PixelOf(*frames.At(0), 1, 0), kPalette[2]);
  EXPECT_EQ(PixelOf(*frames.At(1), 0, 0), kPalette[1]);
  EXPECT_EQ(PixelOf(*frames.At(1), 1, 0), kPalette[3]);
  EXPECT_EQ(PixelOf(*frames.At(2), 0, 0), kPalette[4]);
  EXPECT_EQ(PixelOf(*frames.At(2), 1, 0), kPalette[5]);
}

// The loop count comes only from a loop extension. The other application extension below has an
// 11-byte identifier and one 2-byte sub-block, and it leaves the count at -1.
TEST(KGifDecoder, LoopCount) {
  KBitmaps three;
  ASSERT_EQ(Decode(GifBuilder(1, 1, kPalette).Loop(3).Image(0, 0, 1, 1, {1}).Finish(), three), 0);
  EXPECT_EQ(three.LoopCount(), 3);
  // Another application extension says nothing about loops.
  std::vector<uint8_t> other = {'!', 0xFF, 11,  'X', 'M', 'P', ' ', 'D', 'a',
                                't', 'a',  'X', 'M', 'P', 2,   'a', 'b', 0};
  KBitmaps none;
  ASSERT_EQ(Decode(GifBuilder(1, 1, kPalette).Raw(other).Image(0, 0, 1, 1, {1}).Finish(), none), 0);
  EXPECT_EQ(none.LoopCount(), -1);
}

// Background index 6 is used only when useBackground is set and there is a global table. Otherwise
// pixels the image does not cover stay black.
TEST(KGifDecoder, BackgroundColour) {
  const auto file = GifBuilder(3, 2, kPalette, 6).Image(1, 1, 1, 1, {1}).Finish();
  KBitmaps black;
  ASSERT_EQ(Decode(file, black, false), 0);
  EXPECT_EQ(PixelOf(*black.First(), 0, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(PixelOf(*black.First(), 2, 1), (Rgb{0, 0, 0}));
  KBitmaps coloured;
  ASSERT_EQ(Decode(file, coloured, true), 0);
  EXPECT_EQ(PixelOf(*coloured.First(), 0, 0), kPalette[6]);
  EXPECT_EQ(PixelOf(*coloured.First(), 1, 1), kPalette[1]);
  // Without a global table the background stays black.
  KBitmaps plain;
  ASSERT_EQ(Decode(GifBuilder(2, 1, {}, 1).Image(0, 0, 1, 1, {0}, kPalette).Finish(), plain, true),
            0);
  EXPECT_EQ(PixelOf(*plain.First(), 1, 0), (Rgb{0, 0, 0}));
}

// Control(0, 5, 4) makes index 4 transparent for the second image only. Its pixels 0 and 2 keep
// frame 1's colours 1 and 3, while pixel 1 takes index 5. The third control has no transparent
// index, so index 4 is drawn.
TEST(KGifDecoder, TransparentIndexKeepsWhatWasThere) {
  KBitmaps frames;
  ASSERT_EQ(Decode(GifBuilder(3, 1, kPalette)
                       .Control(0, 5)
                       .Image(0, 0, 3, 1, {1, 2, 3})
                       .Control(0, 5, 4)
                       .Image(0, 0, 3, 1, {4, 5, 4})
                       .Control(0, 5)  // flags bit 0 clear: index 4 is drawn
                       .Image(0, 0, 1, 1, {4})
                       .Finish(),
                   frames),
            0);
  ASSERT_EQ(frames.Count(), 3);
  EXPECT_EQ(PixelOf(*frames.At(1), 0, 0), kPalette[1]);
  EXPECT_EQ(PixelOf(*frames.At(1), 1, 0), kPalette[5]);
  EXPECT_EQ(PixelOf(*frames.At(1), 2, 0), kPalette[3]);
  EXPECT_EQ(PixelOf(*frames.At(2), 0, 0), kPalette[4]);
}

// Pixel (2,2) of the third frame shows what the second image's disposal left. Methods 0 and 1 keep
// the green. Method 2 clears to the background, or to black without useBackground. Method 3
// restores the red from before. The second frame itself always shows green at (2,2), because
// disposal acts only after a frame is complete.
TEST(KGifDecoder, DisposalMethods) {
  // Frame 1 paints the whole screen red, frame 2 a green square at (1,1)
  // with the method under test, frame 3 one blue pixel at (0,0).
  const auto build = [](int disposal) {
    return GifBuilder(3, 3, kPalette, 6)
        .Control(1, 10)
        .Image(0, 0, 3, 3, Solid(9, 1))
        .Control(disposal, 10)
        .Image(1, 1, 2, 2, Solid(4, 2))
        .Control(1, 10)
        .Image(0, 0, 1, 1, {3})
        .Finish();
  };
  for (const int disposal : {0, 1, 2, 3}) {
    for (const bool useBackground : {false, true}) {
      KBitmaps frames;
      ASSERT_EQ(Decode(build(disposal), frames, useBackground), 0);
      ASSERT_EQ(frames.Count(), 3);
      const KBitmap& last = *frames.At(2);
      EXPECT_EQ(PixelOf(last, 0, 0), kPalette[3]);
      EXPECT_EQ(PixelOf(last, 1, 0), kPalette[1]);
      const Rgb square = PixelOf(last, 2, 2);
      const Rgb background = useBackground ? kPalette[6] : Rgb{0, 0, 0};
      switch (disposal) {
        case 2:
          EXPECT_EQ(square, background) << useBackground;
          break;
        case 3:
          EXPECT_EQ(square, kPalette[1]);
          break;
        default:
          EXPECT_EQ(square, kPalette[2]) << disposal;
      }
      EXPECT_EQ(PixelOf(*frames.At(1), 2, 2), kPalette[2]);
    }
  }
}

// Image 2 (colour 2 at x 0) is undone before image 3, so frame 3 shows colour 1 at x 0. Image 3
// (colour 3 at x 1) is undone before image 4, so frame 4 has colour 1 again at x 1.
TEST(KGifDecoder, RestorePreviousGoesBackToTheStateBeforeThatImage) {
  // Two images in a row ask for "restore previous": each restores the state
  // from before itself, including the first image's own drawing.
  KBitmaps frames;
  ASSERT_EQ(Decode(GifBuilder(2, 1, kPalette)
                       .Control(1, 10)
                       .Image(0, 0, 2, 1, {1, 1})
                       .Control(3, 10)
                       .Image(0, 0, 1, 1, {2})
                       .Control(3, 10)
                       .Image(1, 0, 1, 1, {3})
                       .Control(0, 10)
                       .Image(0, 0, 1, 1, {1})
                       .Finish(),
                   frames),
            0);
  ASSERT_EQ(frames.Count(), 4);
  EXPECT_EQ(PixelOf(*frames.At(1), 0, 0), kPalette[2]);
  EXPECT_EQ(PixelOf(*frames.At(2), 0, 0), kPalette[1]);  // image 2 restored
  EXPECT_EQ(PixelOf(*frames.At(2), 1, 0), kPalette[3]);
  EXPECT_EQ(PixelOf(*frames.At(3), 1, 0), kPalette[1]);  // image 3 restored
}

// The indices are sent in interlaced pass order, and each row is tagged with y % 8. A row landing
// in the wrong place therefore shows a wrong colour. The short heights leave some of the four
// passes empty or nearly so.
TEST(KGifDecoder, InterlacedRowsAreMappedThroughThePasses) {
  for (const int height : {1, 2, 3, 5, 8, 9, 13}) {
    std::vector<uint8_t> indices;
    for (const int y : image_test::InterlacedRows(height))
      indices.push_back(static_cast<uint8_t>(y % 8));
    KBitmaps frames;
    ASSERT_EQ(
        Decode(GifBuilder(1, height, kPalette).Image(0, 0, 1, height, indices, {}, true).Finish(),
               frames),
        0);
    for (int y = 0; y < height; ++y)
      EXPECT_EQ(PixelOf(*frames.First(), 0, y), kPalette[y % 8]) << height;
  }
}

// The first 6000 pixels come from a linear congruential generator, which keeps the table filling
// and being cleared. The rest are runs of one of three colours that change every 997 pixels, which
// make long repeated strings.
TEST(KGifDecoder, LzwTableGrowsToTwelveBitsAndIsCleared) {
  // Noise over 256 colours fills the table many times; one colour over a
  // long row makes strings of growing length (code equal to the next entry).
  std::vector<Rgb> colours(256);
  for (int i = 0; i < 256; ++i)
    colours[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7};
  const int width = 150, height = 120;
  std::vector<uint8_t> indices(static_cast<size_t>(width) * height);
  uint32_t seed = 5;
  for (size_t i = 0; i < indices.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    indices[i] = i < 6000 ? static_cast<uint8_t>(seed >> 16) : static_cast<uint8_t>(i / 997 % 3);
  }
  for (const int minimum : {8}) {
    KBitmaps frames;
    ASSERT_EQ(Decode(GifBuilder(width, height, colours)
                         .Image(0, 0, width, height, indices, {}, false, minimum)
                         .Finish(),
                     frames),
              0);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        ASSERT_EQ(PixelOf(*frames.First(), x, y),
                  colours[indices[static_cast<size_t>(y) * width + x]])
            << x << "," << y;
      }
    }
  }
  // The smallest code size with the clear code only at the start.
  KBitmaps small;
  // 4096 pixels of one index at a minimum code size of 2 grow the string length by one with each
  // code, reaching the widest codes without a clear.
  ASSERT_EQ(
      Decode(
          GifBuilder(64, 64, kPalette).Image(0, 0, 64, 64, Solid(4096, 3), {}, false, 2).Finish(),
          small),
      0);
  EXPECT_EQ(PixelOf(*small.First(), 63, 63), kPalette[3]);
}

// In the first stream, code 1 gives one pixel. Code 6 is the entry being built, so it is "1 1" and
// adds two pixels. The second 6 adds two more, for five in all, and 5 ends the data.
TEST(KGifDecoder, HandWrittenCodeStreams) {
  // m = 2: clear 4, end 5, first free entry 6, three bits at first.
  // Codes 1, 6 (the entry being made: "1 1"), 6, end: five pixels of 1.
  KBitmaps frames;
  ASSERT_EQ(Decode(GifBuilder(5, 1, kPalette)
                       .Raw(RawImage(5, 1, Codes(2, {{4, 3}, {1, 3}, {6, 3}, {6, 3}, {5, 3}})))
                       .Finish(),
                   frames),
            0);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(PixelOf(*frames.First(), x, 0), kPalette[1]);
  // No leading clear code is needed; fewer pixels than the image holds is fine.
  EXPECT_EQ(
      DecodeCode(
          GifBuilder(5, 1, kPalette).Raw(RawImage(5, 1, Codes(2, {{2, 3}, {5, 3}}))).Finish()),
      0);
  // Entry 7 does not exist yet while 6 waits.
  EXPECT_EQ(DecodeCode(GifBuilder(5, 1, kPalette)
                           .Raw(RawImage(5, 1, Codes(2, {{1, 3}, {7, 3}, {5, 3}})))
                           .Finish()),
            3010);
  // After a clear only the single-pixel codes are defined.
  EXPECT_EQ(
      DecodeCode(
          GifBuilder(5, 1, kPalette).Raw(RawImage(5, 1, Codes(2, {{4, 3}, {6, 3}}))).Finish()),
      3010);
  // Six pixels into an image of five.
  EXPECT_EQ(DecodeCode(GifBuilder(5, 1, kPalette)
                           .Raw(RawImage(5, 1, Codes(2, {{1, 3}, {6, 3}, {7, 3}, {5, 3}})))
                           .Finish()),
            3010);
  // The data end before the end code.
  EXPECT_EQ(DecodeCode(GifBuilder(5, 1, kPalette).Raw(RawImage(5, 1, Codes(2, {{1, 3}}))).Finish()),
            3010);
  // Code sizes outside 2 .. 8.
  EXPECT_EQ(
      DecodeCode(
          GifBuilder(5, 1, kPalette).Raw(RawImage(5, 1, Codes(1, {{2, 2}, {3, 2}}))).Finish()),
      3010);
  // A minimum code size of 9 is refused even though the stream is otherwise complete.
  EXPECT_EQ(
      DecodeCode(GifBuilder(5, 1, kPalette).Raw(RawImage(5, 1, Codes(9, {{513, 10}}))).Finish()),
      3010);
  // Endless clear codes end with the data, not in a loop.
  std::vector<std::pair<int, int>> clears(2000, {4, 3});
  // Two thousand three-bit clears carry no pixels; decoding must stop when the bytes run out.
  EXPECT_EQ(DecodeCode(GifBuilder(5, 1, kPalette).Raw(RawImage(5, 1, Codes(2, clears))).Finish()),
            3010);
}

// A comment, a plain-text extension (label 0x01, 12-byte header and one sub-block), and a block
// with an unknown introducer followed by sub-blocks are all skipped. The image after them decodes
// normally.
TEST(KGifDecoder, OtherBlocksAreSkipped) {
  KBitmaps frames;
  ASSERT_EQ(Decode(GifBuilder(1, 1, kPalette)
                       .Comment("made by hand")
                       .Raw({'!', 0x01, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 'h', 'i', 0})
                       .Raw({'x', 3, 1, 2, 3, 0})
                       .Image(0, 0, 1, 1, {2})
                       .Finish(),
                   frames),
            0);
  EXPECT_EQ(PixelOf(*frames.First(), 0, 0), kPalette[2]);
}

// Each file below breaks one rule; the good file proves that the builder itself is sound. Every
// prefix must fail, from the empty file up to one byte short.
TEST(KGifDecoder, MalformedFilesRaise3010) {
  const auto good = GifBuilder(4, 4, kPalette).Image(0, 0, 4, 4, Solid(16, 1)).Finish();
  ASSERT_EQ(DecodeCode(good), 0);
  std::vector<uint8_t> notGif = good;
  notGif[0] = 'J';
  EXPECT_EQ(DecodeCode(notGif), 3010);
  // Every cut of a good file is malformed, however short.
  for (size_t n = 0; n < good.size(); ++n) {
    EXPECT_EQ(DecodeCode(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n))),
              3010)
        << n;
  }
  // Screen width 0 and width 16385 are both refused.
  EXPECT_EQ(DecodeCode(GifBuilder(0, 4, kPalette).Finish()), 3010);
  EXPECT_EQ(DecodeCode(GifBuilder(16385, 1, kPalette).Finish()), 3010);
  // The first image is one column past the right edge, the second reaches row 5 of 4, and the
  // third has zero width.
  EXPECT_EQ(DecodeCode(GifBuilder(4, 4, kPalette).Image(1, 0, 4, 1, Solid(4, 1)).Finish()), 3010);
  EXPECT_EQ(DecodeCode(GifBuilder(4, 4, kPalette).Image(0, 2, 1, 3, Solid(3, 1)).Finish()), 3010);
  EXPECT_EQ(DecodeCode(GifBuilder(4, 4, kPalette).Image(0, 0, 0, 1, {}).Finish()), 3010);
  std::vector<uint8_t> control = GifBuilder(4, 4, kPalette).Control(0, 10).Finish();
  // The signature and screen descriptor take 13 bytes and the eight-colour global table 24. The
  // extension introducer and label follow, so this byte is the control block's size, which is set
  // to 5 here.
  control[13 + 8 * 3 + 2] = 5;  // block size of the graphic control extension
  EXPECT_EQ(DecodeCode(control), 3010);
}

// Five 1×1 images, each starting a frame with its own delay, on a 100×100 screen at depth 8. The
// storage limit is the fourth decoder argument: with 35000 the decoder throws 2001, and with 50000
// all five frames fit. These numbers are consistent with 10000 bytes per frame.
TEST(KGifDecoder, FrameStorageHasALimit) {
  GifBuilder builder(100, 100, kPalette);
  for (int i = 0; i < 5; ++i) builder.Control(0, 1).Image(0, 0, 1, 1, {1});
  const auto file = builder.Finish();
  KBitmaps frames(KBitmap::kDepth8);
  try {
    KGifDecoder(frames, file, false, 35000).Decode();
    FAIL();
  } catch (const KX& e) {
    EXPECT_EQ(e.Code(), 2001);
  }
  // The fourth frame is refused before its storage is made.
  EXPECT_EQ(frames.Count(), 4);
  // The refused frame is still in the list but has no pixels.
  EXPECT_FALSE(frames.Last()->HasPixels());
  KBitmaps enough(KBitmap::kDepth8);
  KGifDecoder(enough, file, false, 50000).Decode();
  EXPECT_EQ(enough.Count(), 5);
}

}  // namespace
