/*
 * Reads and writes uncompressed true-colour Targa images against a KBitmap. Reading takes the
 * whole file as bytes, checks the 18-byte header, and confirms that the ID field, any colour map
 * and every pixel row are present before it resizes the bitmap. It then converts each pixel to
 * red, green and blue, stores it in the bitmap's own format, and follows the header's bits for row
 * and column order. If anything fails after the resize, the bitmap is freed before the exception
 * goes on. Writing emits a type-2 top-down header and copies rows raw from the bitmap or from a
 * caller's row source.
 */
#include "render/k_targa_codec.h"

#include "base/k_byte_reader.h"
#include "base/k_stream.h"
#include "base/k_x.h"
#include "render/k_image_file.h"

namespace {

// Little-endian 16-bit field, as all header words are stored: bytes 0x34, 0x12 give 0x1234.
uint16_t Word(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] | at[1] << 8);
}

void PutWord(uint8_t* at, int value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

// Any other entry size gives 0, so that colour map adds nothing to the bytes skipped.
int ColorMapEntryBytes(int bits) {
  switch (bits) {
    case 15:
    case 16:
      return 2;
    case 24:
      return 3;
    case 32:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

void KTargaCodec::Read(KBitmap& bitmap, KStream& stream) {
  Read(bitmap, KImageFile::ReadAll(stream));
}

void KTargaCodec::Read(KBitmap& bitmap, std::span<const uint8_t> file) {
  KByteReader reader(file);
  const uint8_t* header = reader.Take(kHeaderBytes);
  if (!header) throw KXStream(KErrors::kFileRead, 0);
  const int depth = header[16];
  if (header[2] != 2 || (depth != 15 && depth != 16 && depth != 24 && depth != 32)) {
    throw KX(KErrors::kFileVersion);
  }
  const int width = Word(header + 12);
  const int height = Word(header + 14);
  if (width > KBitmap::kMaxSide || height > KBitmap::kMaxSide) throw KX(KErrors::kFileContents);

  // Everything before the pixels, then the pixels themselves, must be there
  // before the storage is made for them.
  size_t skip = header[0];
  // Byte 0 is the ID field's length; a nonzero byte 1 means a colour map follows, with its entry
  // count at bytes 5–6 and entry bits at byte 7.
  if (header[1] != 0) skip += size_t{Word(header + 5)} * ColorMapEntryBytes(header[7]);
  // (depth + 1) / 8 maps 15 and 16 to 2 bytes, 24 to 3, 32 to 4.
  const int pixelBytes = (depth + 1) / 8;
  const size_t rowBytes = static_cast<size_t>(width) * pixelBytes;
  // Checking the full size here means a truncated file throws before any storage is made.
  if (reader.Remaining() < skip + rowBytes * height) throw KXStream(KErrors::kFileRead, 0);
  reader.Take(skip);

  if (!bitmap.Resize(width, height)) throw KX(KErrors::kMemoryAllocate);
  try {
    // Without bit 5 the file's rows run bottom up, so file row i lands in bitmap row height - 1 -
    // i; bit 4 mirrors the columns.
    const bool topDown = (header[17] & 32) != 0;
    const bool rightToLeft = (header[17] & 16) != 0;
    const uint32_t format = bitmap.Format();
    const int outBytes = bitmap.BytesPerPixel();
    for (int i = 0; i < height; ++i) {
      const uint8_t* line = reader.Take(rowBytes);
      if (!line) throw KXStream(KErrors::kFileRead, 0);
      uint8_t* row = bitmap.Row(topDown ? i : height - 1 - i);
      // The line was still taken, so the reader stays on the next row even when nothing is stored.
      if (!row || outBytes == 0) continue;
      for (int x = 0; x < width; ++x) {
        const uint8_t* in = line + static_cast<size_t>(x) * pixelBytes;
        uint8_t red, green, blue;
        if (pixelBytes == 2) {
          const uint16_t v = Word(in);
          // Five bits each of red (bits 10–14), green (5–9) and blue (0–4) go to the top of a
          // byte, and their top three bits are copied to the bottom, so 31 becomes 0xF8 | 0x07 =
          // 0xFF; bit 15 is dropped.
          red = static_cast<uint8_t>((v >> 7) & 0xF8);
          green = static_cast<uint8_t>((v >> 2) & 0xF8);
          blue = static_cast<uint8_t>((v << 3) & 0xF8);
          red |= red >> 5;
          green |= green >> 5;
          blue |= blue >> 5;
        } else {
          blue = in[0];
          green = in[1];
          red = in[2];
        }
        const int column = rightToLeft ? width - 1 - x : x;
        KBitmap::StorePixel(format, row + static_cast<size_t>(column) * outBytes, red, green, blue);
      }
    }
  } catch (...) {
    // The bitmap was already resized, so a failed read leaves it freed rather than half filled.
    bitmap.Free();
    throw;
  }
}

void KTargaCodec::Write(const KBitmap& bitmap, KStream& stream, const KBitmap::RowSource& rows) {
  if (!bitmap.HasPixels() && !rows) throw KX(KErrors::kMemory);
  uint8_t header[kHeaderBytes] = {};
  header[2] = 2;
  PutWord(header + 12, bitmap.Width());
  PutWord(header + 14, bitmap.Height());
  // Rows are written with no conversion, so the depth written is the bitmap's own bytes per pixel
  // times 8.
  header[16] = static_cast<uint8_t>(bitmap.BytesPerPixel() * 8);
  header[17] = 32;
  stream.Write(header, kHeaderBytes);
  const int rowBytes = bitmap.BytesPerPixel() * bitmap.Width();
  for (int y = 0; y < bitmap.Height(); ++y) {
    // When a row source is given it supplies every row and the bitmap's pixels are not read; a
    // null row from either one throws.
    const uint8_t* row = rows ? rows(y) : bitmap.Row(y);
    if (!row) throw KX(KErrors::kMemory);
    stream.Write(row, rowBytes);
  }
}
