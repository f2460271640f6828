/*
 * Checks the still-image encoders and the frame encoder. TImageEncoder::Jpeg and Png take a pixel
 * view given as data, width, height and row stride. The JPEG test decodes the result again to
 * compare colours, and views with no pixels or a stride narrower than the width are refused.
 * TFrameEncoder watches a memory surface: Poll encodes only after a change and no sooner than the
 * rate cap allows, DueAtMs tells when the next encode may happen, and the PNG is cached until the
 * surface changes.
 */
#include "outputs/t_image_encoder.h"

#include <gtest/gtest.h>

#include "base/k_memory_stream.h"
#include "outputs/t_frame_encoder.h"
#include "render/k_bitmap.h"
#include "render/k_jpeg_codec.h"
#include "render/k_memory_surface.h"

namespace {

TEST(ImageEncoder, JpegOfSurfaceWordsDecodesToTheSameColours) {
  // A stride wider than the picture: only the view is encoded.
  std::vector<uint32_t> pixels(20 * 8, 0x00FFFFFFu);
  // The rows are 20 words wide. The first 8 columns are red, the next 8 blue, and the last 4 stay
  // white and must not appear in the picture.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
      pixels[static_cast<size_t>(y * 20 + x)] = x < 8 ? 0x00FF0000u : 0x000000FFu;
  std::string jpeg;
  ASSERT_TRUE(TImageEncoder::Jpeg({pixels.data(), 16, 8, 20}, 95, jpeg));
  KMemoryStream stream(jpeg.data(), jpeg.size());
  KBitmap bitmap;
  KJpegCodec::Read(bitmap, stream);
  ASSERT_EQ(bitmap.Width(), 16);
  ASSERT_EQ(bitmap.Height(), 8);
  uint8_t r = 0, g = 0, b = 0;
  // Column 2 lies in the red half and column 13 in the blue half. The thresholds allow for loss at
  // quality 95.
  bitmap.GetPixel(2, 4, r, g, b);
  EXPECT_GT(r, 220);
  EXPECT_LT(b, 40);
  bitmap.GetPixel(13, 4, r, g, b);
  EXPECT_LT(r, 40);
  EXPECT_GT(b, 220);
}

TEST(ImageEncoder, EmptyPicturesAreRefused) {
  // out starts non-empty so the test can show that a refused encode clears it.
  std::string out = "x";
  EXPECT_FALSE(TImageEncoder::Jpeg({}, 85, out));
  EXPECT_TRUE(out.empty());
  uint32_t pixel = 0;
  // A width of 0 is refused, and so is a width of 2 with a stride of 1.
  EXPECT_FALSE(TImageEncoder::Png({&pixel, 0, 1, 1}, out));
  EXPECT_FALSE(TImageEncoder::Jpeg({&pixel, 2, 1, 1}, 85, out));
}

TEST(FrameEncoder, EncodesOncePerChangeAndNoMoreOftenThanTheCap) {
  KMemorySurface surface(8, 8);
  TFrameEncoder frames(surface);
  // A cap of 10 per second means at least 100 ms between encodes.
  frames.SetCap(10, 85);
  // The first Poll encodes the initial picture. The second finds no change, so DueAtMs reports -1
  // for nothing pending.
  EXPECT_TRUE(frames.Poll(1000));
  EXPECT_FALSE(frames.Poll(2000));
  EXPECT_EQ(frames.DueAtMs(), -1);
  const uint32_t white[4] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
  surface.CopyBlock(KRect::FromSize(0, 0, 2, 2), white);
  // The next encode is due at 1000 + 100 = 1100 ms, one cap interval after the last one.
  EXPECT_EQ(frames.DueAtMs(), 1100);
  EXPECT_TRUE(frames.Poll(2000));
  surface.CopyBlock(KRect::FromSize(2, 2, 2, 2), white);
  surface.CopyBlock(KRect::FromSize(4, 4, 2, 2), white);
  // At 2050 only 50 ms have passed since the encode at 2000, so it waits. At 2100 both changes go
  // out in a single frame, making three frames in all.
  EXPECT_FALSE(frames.Poll(2050));
  EXPECT_TRUE(frames.Poll(2100));
  EXPECT_EQ(frames.FramesEncoded(), 3u);
  EXPECT_EQ(frames.Latest()->number, 3u);
  // The PNG is made again only after a change.
  const auto png = frames.Png();
  ASSERT_TRUE(png);
  // The same pointer is returned until a surface change forces a new PNG.
  EXPECT_EQ(frames.Png().get(), png.get());
  surface.CopyBlock(KRect::FromSize(0, 0, 2, 2), white);
  EXPECT_NE(frames.Png().get(), png.get());
}

}  // namespace
