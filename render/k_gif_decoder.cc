/*
 * Decodes a GIF byte sequence into the frames of a KBitmaps. Decode reads the header and the
 * global colour table, then handles blocks until the trailer. Graphic-control extensions set the
 * disposal, delay and transparent index for the next image only, and an application extension can
 * set the loop count. Each image goes into the frame that ChooseFrame picks, after the previous
 * image's disposal is applied, and DecodePixels expands its LZW codes straight into that frame.
 * Frame and saved-copy sizes are summed against storageLimitBytes_, and malformed input throws.
 */
#include "render/k_gif_decoder.h"

#include <cstring>
#include <new>

#include "base/k_x.h"
#include "render/k_bitmaps.h"

namespace {

constexpr int kTableSize = 4096;
constexpr int kMaxCodeWidth = 12;

[[noreturn]] void Malformed() {
  throw KX(KErrors::kFileContents);
}

}  // namespace

KGifDecoder::KGifDecoder(KBitmaps& target, std::span<const uint8_t> file, bool useBackground,
                         int64_t storageLimitBytes)
    : target_(target),
      file_(file),
      useBackground_(useBackground),
      storageLimitBytes_(storageLimitBytes) {}

KGifDecoder::~KGifDecoder() = default;

const uint8_t* KGifDecoder::Bytes(int count) {
  const uint8_t* at = file_.Take(static_cast<size_t>(count));
  // A file that ends early is as malformed as any other.
  if (!at) Malformed();
  return at;
}

uint8_t KGifDecoder::Byte() {
  return *Bytes(1);
}

int KGifDecoder::Word() {
  const uint8_t* bytes = Bytes(2);
  // Little-endian: the bytes 0x20, 0x01 give 288.
  return bytes[0] | bytes[1] << 8;
}

void KGifDecoder::ReadColorTable(int flags, Color* table) {
  // The low three flag bits give 2 to 256 entries: 0 gives 2 and 7 gives 256. The remaining slots
  // are set to black, so any byte index reads a defined colour.
  const int entries = 2 << (flags & 7);
  const uint8_t* bytes = Bytes(entries * 3);
  for (int i = 0; i < 256; ++i) {
    table[i] = i < entries ? Color{bytes[i * 3], bytes[i * 3 + 1], bytes[i * 3 + 2]} : Color{};
  }
}

void KGifDecoder::BeginData() {
  blockLength_ = 0;
  blockAt_ = 0;
  dataEnded_ = false;
}

int KGifDecoder::DataByte() {
  // Reads a new length-prefixed sub-block whenever the current one is used up. After the
  // zero-length terminator, every call returns -1 without reading.
  while (blockAt_ >= blockLength_) {
    if (dataEnded_) return -1;
    blockLength_ = Byte();
    blockAt_ = 0;
    if (blockLength_ == 0) {
      dataEnded_ = true;
      return -1;
    }
    block_ = Bytes(blockLength_);
  }
  return block_[blockAt_++];
}

void KGifDecoder::SkipData() {
  // Drops the rest of the current sub-block, then reads the following ones up to the terminator.
  blockAt_ = blockLength_;
  while (DataByte() >= 0) blockAt_ = blockLength_;
}

void KGifDecoder::Decode() {
  // Only the first three signature bytes are compared; the version bytes are read and ignored.
  if (std::memcmp(Bytes(6), "GIF", 3) != 0) Malformed();
  screenWidth_ = Word();
  screenHeight_ = Word();
  if (screenWidth_ < 1 || screenHeight_ < 1) Malformed();
  if (screenWidth_ > KBitmap::kMaxSide || screenHeight_ > KBitmap::kMaxSide) Malformed();
  const int flags = Byte();
  const int backgroundIndex = Byte();
  Byte();  // aspect ratio
  if (flags & 0x80) {
    ReadColorTable(flags, global_);
    if (useBackground_) background_ = global_[backgroundIndex];
  }

  for (;;) {
    const uint8_t introducer = Byte();
    if (introducer == ';') return;
    if (introducer == '!') {
      ReadExtension();
    } else if (introducer == ',') {
      ReadImage();
    } else {
      // An unknown introducer is treated as followed by sub-blocks, which are skipped.
      BeginData();
      SkipData();
    }
  }
}

void KGifDecoder::ReadExtension() {
  const uint8_t label = Byte();
  BeginData();
  if (label == 0xF9) {
    // The control block must be exactly 4 bytes. It is read directly and marked as used, so
    // SkipData then reads only the terminator.
    if (Byte() != 4) Malformed();
    blockLength_ = 4;
    blockAt_ = 0;
    block_ = Bytes(4);
    controlFlags_ = block_[0];
    // The delay is stored in hundredths of a second, so 5 becomes 50 ms.
    delayMs_ = (block_[1] | block_[2] << 8) * 10;
    // Bit 0 of the flags says whether the last byte is a transparent index; -1 means none.
    transparent_ = (controlFlags_ & 1) ? block_[3] : -1;
    blockAt_ = 4;
  } else if (label == 0xFF) {
    char application[11];
    int got = 0;
    for (int c; got < 11 && (c = DataByte()) >= 0; ++got) application[got] = static_cast<char>(c);
    if (got == 11 && std::memcmp(application, "NETSCAPE2.0", 11) == 0) {
      DataByte();  // sub-block id
      const int low = DataByte();
      const int high = DataByte();
      if (low >= 0 && high >= 0) {
        const int count = low | high << 8;
        target_.SetLoopCount(count == 0xFFFF ? 0 : count);
      }
    }
  }
  SkipData();
}

KBitmap* KGifDecoder::NewFrame(const KBitmap* previous) {
  KBitmap* frame = target_.AppendFrame();
  frame->SetSize(screenWidth_, screenHeight_);
  // The size is added before allocating, so the limit covers all frames so far.
  storageBytes_ += static_cast<int64_t>(frame->SizeBytes());
  if (storageBytes_ > storageLimitBytes_ || !frame->Allocate()) {
    throw KX(KErrors::kMemoryAllocate);
  }
  // Copying the previous frame carries the picture forward. Without one, or when the copy fails,
  // the frame starts as background.
  if (!previous || !frame->CopyPixels(*previous)) {
    frame->Fill(background_.red, background_.green, background_.blue);
  }
  return frame;
}

KBitmap* KGifDecoder::ChooseFrame() {
  KBitmap* last = target_.Last();
  // Images without a delay of their own are drawn into the same frame.
  if (last && last->Delay() <= 0) return last;
  // Delay defaults to -1, so a new frame is made only for the first image or after a frame with a
  // positive delay.
  return NewFrame(last);
}

void KGifDecoder::ReadImage() {
  const int left = Word();
  const int top = Word();
  const int width = Word();
  const int height = Word();
  const int flags = Byte();
  // The image must lie wholly inside the logical screen, so every pixel written later stays inside
  // the frame.
  if (width < 1 || height < 1 || left + width > screenWidth_ || top + height > screenHeight_) {
    Malformed();
  }
  const Color* table = global_;
  if (flags & 0x80) {
    ReadColorTable(flags, local_);
    table = local_;
  }

  KBitmap* frame = ChooseFrame();
  // Applies the previous image's disposal to this frame. Disposal 3 restores the saved copy, or
  // fills with background when the copy fails. Disposal 2 fills the previous image's rectangle
  // with background.
  switch (disposal_) {
    case 3:
      if (saved_ && frame->CopyPixels(*saved_)) break;
      [[fallthrough]];
    case 2:
      frame->FillRect(disposalRect_, background_.red, background_.green, background_.blue);
      break;
    default:
      break;
  }

  const KRect rect = KRect::FromSize(left, top, width, height);
  // Bits 2-4 of the control flags give the disposal: flags 0x09 give (9 >> 2) & 7 = 2.
  disposal_ = (controlFlags_ >> 2) & 7;
  disposalRect_ = rect;
  // For disposal 3 the frame is saved before this image is drawn, so the next image can restore
  // it. The saved bitmap is allocated and counted only once.
  if (disposal_ == 3) {
    if (!saved_) {
      storageBytes_ += static_cast<int64_t>(frame->SizeBytes());
      saved_ = std::make_unique<KBitmap>(screenWidth_, screenHeight_, frame->Format(),
                                         frame->StorageKind());
      if (storageBytes_ > storageLimitBytes_ || !saved_->Allocate()) {
        saved_.reset();
        throw KX(KErrors::kMemoryAllocate);
      }
    }
    saved_->CopyPixels(*frame);
  }
  if (delayMs_ >= 0) frame->SetDelay(delayMs_);

  DecodePixels(*frame, rect, (flags & 0x40) != 0, table);

  // Graphic-control values apply to one image only, so they are reset here.
  controlFlags_ = 0;
  delayMs_ = -1;
  transparent_ = -1;
  // Consumes any sub-blocks that follow the end code.
  SkipData();
}

void KGifDecoder::DecodePixels(KBitmap& frame, const KRect& rect, bool interlaced,
                               const Color* table) {
  const int minimum = Byte();
  // For a minimum of 8, clear is 256, end is 257, the first free entry is 258 and codes start 9
  // bits wide.
  if (minimum < 2 || minimum > 8) Malformed();
  BeginData();

  const int clear = 1 << minimum;
  const int end = clear + 1;
  // Each entry is its prefix code and last pixel; first pixel and length are
  // kept beside them so a string is written back to front in one pass.
  uint16_t prefix[kTableSize];
  uint8_t suffix[kTableSize];
  uint8_t first[kTableSize];
  uint16_t length[kTableSize];
  for (int i = 0; i < clear; ++i) {
    prefix[i] = 0;
    suffix[i] = first[i] = static_cast<uint8_t>(i);
    length[i] = 1;
  }
  int next = clear + 2;
  int width = minimum + 1;
  int waiting = -1;  // the entry still missing its last pixel

  uint32_t bits = 0;
  int bitCount = 0;

  const int64_t total = static_cast<int64_t>(rect.Width()) * rect.Height();
  int64_t n = 0;
  uint8_t string[kTableSize];

  // Interlaced rows arrive in four passes; each pass holds the rows
  // (height + step - start - 1) / step.
  static constexpr int kStart[4] = {0, 4, 2, 1};
  static constexpr int kStep[4] = {8, 8, 4, 2};
  const int height = rect.Height();
  const auto mapRow = [&](int sequential) {
    if (!interlaced) return sequential;
    for (int pass = 0; pass < 4; ++pass) {
      // For a height of 10 the passes hold 2, 1, 2 and 5 rows, so sequential row 3 maps to row 2.
      const int rows = (height + kStep[pass] - kStart[pass] - 1) / kStep[pass];
      if (sequential < rows) return kStart[pass] + sequential * kStep[pass];
      sequential -= rows;
    }
    // A row beyond all passes returns height, which the caller rejects.
    return height;
  };

  const uint32_t format = frame.Format();
  const int bpp = frame.BytesPerPixel();
  // The pixel position advances column by column; a row is looked up (and
  // mapped through the passes) only when it starts.
  const int imageWidth = rect.Width();
  // Starting at imageWidth makes the first pixel open the first row.
  int column = imageWidth;
  int sequentialRow = -1;
  uint8_t* start = nullptr;  // the image's first pixel in the current row
  const bool fast = (format & KBitmap::kDepthMask) == KBitmap::kDepth24;

  for (;;) {
    while (bitCount < width) {
      const int byte = DataByte();
      if (byte < 0) Malformed();  // the image data end before the end code
      // Bits are packed least significant first, so each new byte goes above the bits still held.
      bits |= static_cast<uint32_t>(byte) << bitCount;
      bitCount += 8;
    }
    const int code = static_cast<int>(bits & ((1u << width) - 1));
    bits >>= width;
    bitCount -= width;

    if (code == end) return;
    if (code == clear) {
      next = clear + 2;
      width = minimum + 1;
      waiting = -1;
      continue;
    }
    // The entry added by the previous code gets its last pixel, which is the first pixel of the
    // current string. When the current code is that entry itself, first[code] was already set when
    // the entry was made.
    if (waiting >= 0) {
      if (code > waiting) Malformed();
      suffix[waiting] = first[code];
      waiting = -1;
    }
    if (code >= next) Malformed();
    // At 4096 entries no more are added, and the width stays at 12 until a clear code.
    if (next < kTableSize) {
      prefix[next] = static_cast<uint16_t>(code);
      first[next] = first[code];
      length[next] = static_cast<uint16_t>(length[code] + 1);
      waiting = next++;
      // Entry 512 at width 9 makes the following codes 10 bits wide.
      if (waiting == (1 << width) && width < kMaxCodeWidth) ++width;
    }

    // Prefix codes always lie below their entry, so the walk ends.
    const int count = length[code];
    // Rejects a code that would write past the image's pixel count. Ending early is accepted and
    // leaves the rest of the area unchanged.
    if (n + count > total) Malformed();
    for (int c = code, i = count - 1; i >= 0; --i) {
      string[i] = suffix[c];
      c = prefix[c];
    }
    n += count;
    for (int i = 0; i < count; ++i, ++column) {
      if (column == imageWidth) {
        column = 0;
        const int mapped = mapRow(++sequentialRow);
        if (mapped >= height) Malformed();
        uint8_t* row = frame.Row(rect.top + mapped);
        start = row ? row + static_cast<size_t>(rect.left) * bpp : nullptr;
      }
      const int index = string[i];
      // Transparent pixels and frames without pixels are skipped, so the frame keeps what it
      // already shows.
      if (index == transparent_ || !start || bpp == 0) continue;
      const Color& color = table[index];
      uint8_t* at = start + static_cast<size_t>(column) * bpp;
      // A 24-bit frame gets its blue, green and red bytes directly, the same layout StorePixel
      // writes.
      if (fast) {
        at[0] = color.blue;
        at[1] = color.green;
        at[2] = color.red;
      } else {
        KBitmap::StorePixel(format, at, color.red, color.green, color.blue);
      }
    }
  }
}
