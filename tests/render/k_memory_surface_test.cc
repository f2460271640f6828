#include "render/k_memory_surface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A picture keeps what fits of itself across a resize between the heap's
// sizes and the large-page mappings of full-screen ones, and a full-screen
// picture starts on a large-page boundary.
TEST(KMemorySurface, ResizingAcrossLargePagesKeepsThePicture) {
  KMemorySurface surface(64, 32);
  const std::vector<uint32_t> row(64, 0x00123456u);
  surface.CopyBlock(KRect::FromSize(0, 0, 64, 1), row.data());
  surface.Resize(1920, 1080);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(surface.Pixels()) % (uintptr_t{2} << 20), 0u);
  EXPECT_EQ(surface.Pixel(63, 0), 0x00123456u);
  EXPECT_EQ(surface.Pixel(64, 0), 0u);
  EXPECT_EQ(surface.Pixel(1919, 1079), 0u);
  const std::vector<uint32_t> corner(4, 0x00ABCDEFu);
  surface.CopyBlock(KRect::FromSize(1918, 1078, 2, 2), corner.data());
  EXPECT_EQ(surface.Pixel(1919, 1079), 0x00ABCDEFu);
  surface.Resize(3840, 2160);
  EXPECT_EQ(surface.Pixel(1919, 1079), 0x00ABCDEFu);
  EXPECT_EQ(surface.Pixel(0, 0), 0x00123456u);
  surface.Resize(32, 16);
  EXPECT_EQ(surface.Pixel(31, 0), 0x00123456u);
  EXPECT_EQ(surface.Pixel(31, 15), 0u);
}

}  // namespace
