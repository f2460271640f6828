// Pictures are decoded from the whole file in memory: a file cut anywhere
// gives the decoder's own error, never a read past its end (each cut is a
// heap block of exactly its length, so the address sanitizer sees any).
#include "render/k_image_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/k_buffered_file.h"
#include "base/k_memory_stream.h"
#include "base/k_x.h"
#include "render/k_bitmaps.h"
#include "render/k_gif_decoder.h"
#include "render/k_jpeg_codec.h"
#include "render/k_targa_codec.h"
#include "tests/base/temp_dir.h"
#include "tests/render/image_test_support.h"

namespace {

using image_test::GifBuilder;
using image_test::Rgb;

// Error code together with the exception type, so a test can tell stream read failures from
// decoder failures; a code of 0 means nothing was thrown.
struct Outcome {
  int32_t code = 0;
  bool streamError = false;  // a KXStream rather than a plain KX
};

// KXStream is caught before KX, so it is presumably the more derived type; otherwise the first
// handler could never match.
Outcome OutcomeOf(const std::function<void()>& action) {
  Outcome outcome;
  try {
    action();
  } catch (const KXStream& e) {
    outcome = {e.Code(), true};
  } catch (const KX& e) {
    outcome = {e.Code(), false};
  }
  return outcome;
}

// Every cut of `file` short of its full length, as a block of its own.
void ForEveryCut(const std::vector<uint8_t>& file,
                 const std::function<void(const std::vector<uint8_t>&)>& check) {
  // Each cut is copied into a vector of its own exact length. A read one byte past a cut is then a
  // heap overflow, not a read of the next byte of the full file. The trace shows the failing
  // length.
  for (size_t length = 0; length < file.size(); ++length) {
    const std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<long>(length));
    SCOPED_TRACE("cut at " + std::to_string(length) + " of " + std::to_string(file.size()));
    check(cut);
  }
}

// Two frames. The second image is interlaced and has a four-colour local table.
std::vector<uint8_t> SmallGif() {
  const std::vector<Rgb> palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  return GifBuilder(4, 3, palette, 2)
      .Loop(0)
      .Comment("cut")
      .Control(2, 5, 0)
      .Image(0, 0, 4, 3, {1, 2, 3, 1, 2, 3, 0, 0, 1, 1, 1, 1}, {}, false, 2)
      .Control(1, 5)
      .Image(1, 1, 2, 2, {3, 3, 3, 3}, {{9, 9, 9}, {7, 7, 7}, {5, 5, 5}, {1, 1, 1}}, true, 2)
      .Finish();
}

// The pixel bytes for i = 5 are 5, 50 and 195. The test reads pixel (2,1) as RGB {195, 50, 5},
// which matches Targa's blue-green-red byte order.
std::vector<uint8_t> SmallTarga() {
  // An identification field and a colour map in front of 3 x 2 pixels.
  std::vector<uint8_t> file = image_test::TargaHeader(2, 3, 2, 24, 32, 2, 1, 2, 16);
  file.insert(file.end(), {'i', 'd', 1, 2, 3, 4});
  for (int i = 0; i < 6; ++i) {
    file.insert(file.end(), {static_cast<uint8_t>(i), 50, static_cast<uint8_t>(200 - i)});
  }
  return file;
}

// Encodes a 16×8 gradient so the JPEG test has a real file with valid markers to cut.
std::vector<uint8_t> SmallJpeg() {
  KBitmap picture(16, 8, KBitmap::kDisplayFormat);
  EXPECT_TRUE(picture.Allocate());
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x) {
      picture.SetPixel(x, y, static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 32), 99);
    }
  }
  KMemoryStream out;
  KJpegCodec::Write(picture, out);
  return out.Bytes();
}

// Every cut of the GIF must give kFileContents as a plain KX, never a KXStream, because the
// decoder has the whole buffer and judges the format itself.
TEST(KImageTruncation, AGifCutAnywhereIsMalformed) {
  const std::vector<uint8_t> file = SmallGif();
  KBitmaps whole;
  KGifDecoder(whole, file, true).Decode();
  ASSERT_EQ(whole.Count(), 2);
  ForEveryCut(file, [](const std::vector<uint8_t>& cut) {
    KBitmaps frames;
    const Outcome outcome = OutcomeOf([&] { KGifDecoder(frames, cut, true).Decode(); });
    EXPECT_EQ(outcome.code, KErrors::kFileContents);
    EXPECT_FALSE(outcome.streamError);
  });
}

// A cut Targa must fail as a short read and leave the bitmap without pixels. Bytes past the pixels
// must be ignored.
TEST(KImageTruncation, ATargaCutAnywhereIsAShortReadAndKeepsNoPixels) {
  const std::vector<uint8_t> file = SmallTarga();
  KBitmap whole;
  KTargaCodec::Read(whole, file);
  ASSERT_EQ(whole.Width(), 3);
  ASSERT_EQ(image_test::PixelOf(whole, 2, 1), (Rgb{195, 50, 5}));
  ForEveryCut(file, [](const std::vector<uint8_t>& cut) {
    KBitmap bitmap;
    const Outcome outcome = OutcomeOf([&] { KTargaCodec::Read(bitmap, cut); });
    EXPECT_EQ(outcome.code, KErrors::kFileRead);
    EXPECT_TRUE(outcome.streamError);
    EXPECT_FALSE(bitmap.HasPixels());
  });
  // Bytes after the pixels (a Targa 2.0 footer) are no concern.
  std::vector<uint8_t> longer = file;
  longer.insert(longer.end(), 26, 0xEE);
  KBitmap footed;
  KTargaCodec::Read(footed, longer);
  EXPECT_EQ(image_test::PixelOf(footed, 2, 1), (Rgb{195, 50, 5}));
}

// Each cut is read into both pixel formats, since the two formats may take different paths through
// the codec.
TEST(KImageTruncation, AJpegCutAnywhereIsAReadError) {
  const std::vector<uint8_t> file = SmallJpeg();
  KBitmap whole;
  KJpegCodec::Read(whole, file);
  ASSERT_EQ(whole.Width(), 16);
  ForEveryCut(file, [](const std::vector<uint8_t>& cut) {
    for (const uint32_t format : {uint32_t{KBitmap::kDisplayFormat}, uint32_t{KBitmap::kDepth8}}) {
      KBitmap bitmap(format);
      const Outcome outcome = OutcomeOf([&] { KJpegCodec::Read(bitmap, cut); });
      EXPECT_EQ(outcome.code, KErrors::kFileRead);
      EXPECT_TRUE(outcome.streamError);
    }
  });
}

// A port-like stream that cannot tell its size and hands out a few bytes a call.
class Trickle : public KStream {
 public:
  // Takes the bytes by value and serves them from at_ onwards.
  explicit Trickle(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  bool IsOpen() const override { return true; }

 protected:
  // Gives at most 1000 bytes per call, and 0 once at_ reaches the end. A reader must therefore
  // loop until it gets 0 rather than trust any single call.
  int Fetch(std::span<uint8_t> into) override {
    const size_t take = std::min({into.size(), bytes_.size() - at_, size_t{1000}});
    std::memcpy(into.data(), bytes_.data() + at_, take);
    at_ += take;
    return static_cast<int>(take);
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t at_ = 0;
};

// Memory stream: ReadAll starts at the current position, here after 3 bytes, and a second call
// gets nothing. Trickle: RemainingBytes reports -1, yet ReadAll still gets all 10000 bytes.
// Buffered file: with a 512-byte buffer and a seek to 9000, the last 1000 bytes come back.
TEST(KImageFile, ReadAllTakesTheRestOfAnyStream) {
  std::vector<uint8_t> bytes(10000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13);

  KMemoryStream memory(bytes);
  uint8_t skipped[3];
  memory.Read(skipped, 3);
  EXPECT_EQ(KImageFile::ReadAll(memory), std::vector<uint8_t>(bytes.begin() + 3, bytes.end()));
  EXPECT_TRUE(KImageFile::ReadAll(memory).empty());

  // Beyond what a port said at first: grown as more comes.
  Trickle port(bytes);
  EXPECT_EQ(KImageFile::RemainingBytes(port), -1);
  EXPECT_EQ(KImageFile::ReadAll(port), bytes);

  TempDir dir;
  image_test::WriteFile(dir.Path() + "/bytes", bytes);
  KBufferedFile file(dir.File("bytes"), 512);
  file.Open(KFile::kRead, KFile::kOpenExisting);
  file.Seek(9000, 0);
  EXPECT_EQ(KImageFile::ReadAll(file), std::vector<uint8_t>(bytes.begin() + 9000, bytes.end()));
}

// Through the entry point the layout objects use: a file on disk, read once.
TEST(KImageTruncation, LoadingACutFileGivesTheDecodersError) {
  // Each picture is written whole, at half length, and at 5 bytes, then read through a 16-byte
  // buffered file. Only the whole file succeeds and gives a first frame with pixels. The cuts must
  // give the same code the decoder alone gives.
  TempDir dir;
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    int32_t code;
  } pictures[] = {{"p.gif", SmallGif(), KErrors::kFileContents},
                  {"p.tga", SmallTarga(), KErrors::kFileRead},
                  {"p.jpg", SmallJpeg(), KErrors::kFileRead}};
  for (const auto& picture : pictures) {
    for (const size_t length : {picture.file.size(), picture.file.size() / 2, size_t{5}}) {
      image_test::WriteFile(
          dir.Path() + "/" + picture.name,
          {picture.file.begin(), picture.file.begin() + static_cast<long>(length)});
      KBufferedFile in(dir.File(picture.name), 16);
      in.Open(KFile::kRead, KFile::kOpenExisting);
      KBitmaps frames;
      const Outcome outcome = OutcomeOf([&] { frames.Load(in); });
      EXPECT_EQ(outcome.code, length == picture.file.size() ? 0 : picture.code)
          << picture.name << " " << length;
      if (length == picture.file.size()) EXPECT_TRUE(frames.First()->HasPixels()) << picture.name;
    }
  }
}

}  // namespace
