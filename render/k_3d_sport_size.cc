#include "render/k_3d_sport_size.h"

#include <vector>

#include "base/k_file.h"
#include "base/k_log.h"
#include "base/k_x.h"

namespace {

int16_t ReadInt16(const uint8_t* at) {
  return static_cast<int16_t>(static_cast<uint16_t>(at[0] | (at[1] << 8)));
}

// Calls `glyph(code, width, height, pixels)` for each whole record, in file
// order, until the bytes end or break off or a record has no pixels.
template <typename Glyph>
int ForEachRecord(const uint8_t* bytes, size_t count, Glyph&& glyph) {
  constexpr size_t kHeader = 9;
  size_t pos = 0;
  int records = 0;
  while (count - pos >= kHeader) {
    const int code = bytes[pos];
    const int x0 = ReadInt16(bytes + pos + 1);
    const int y0 = ReadInt16(bytes + pos + 3);
    const int x1 = ReadInt16(bytes + pos + 5);
    const int y1 = ReadInt16(bytes + pos + 7);
    pos += kHeader;
    const int width = x1 - x0 + 1;
    const int height = y1 - y0 + 1;
    if (width < 1 || height < 1) break;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (pixels > count - pos) break;  // truncated: checked before allocating
    glyph(code, width, height, bytes + pos);
    pos += pixels;
    ++records;
  }
  return records;
}

bool ReadWhole(const std::string& path, int64_t limit, std::vector<uint8_t>& bytes) {
  KFile file{KString(std::string_view(path))};
  try {
    file.Open(KFile::kRead | KFile::kShareRead, KFile::kOpenExisting);
    const int64_t size = file.Size();
    if (size < 0 || size > limit) return false;
    bytes.resize(static_cast<size_t>(size));
    if (size > 0) file.Read(bytes.data(), static_cast<int>(size));
  } catch (const KX&) {
    if (file.OpenFailure() == KFile::kNotRegularFile) {
      KString line(u"Sport font \"");
      line.Append(file.Path());
      line.Append(u"\" refused: not a regular file");
      KLog::Log(line, KLog::kError);
    }
    return false;
  }
  return true;
}

}  // namespace

void K3DSportSize::Insert(int code, K3DSportGlyph* glyph) {
  glyphs_.Set(code, glyph);  // deletes an earlier glyph of that code
  byCode_[code] = glyph;
}

int K3DSportSize::Parse(const uint8_t* bytes, size_t count) {
  return ForEachRecord(bytes, count, [this](int code, int width, int height, const uint8_t* from) {
    auto* glyph = new K3DSportGlyph(width, height);
    uint8_t* inks = glyph->Inks();
    // The file stores the bottom row first.
    for (int row = 0; row < height; ++row) {
      const uint8_t* line = from + static_cast<size_t>(row) * width;
      uint8_t* to = inks + static_cast<size_t>(height - 1 - row) * width;
      for (int x = 0; x < width; ++x) to[x] = K3DSportGlyph::InkOfByte(line[x]);
    }
    // The 83-pixel nine was drawn one row too tall; its bottom row is blank.
    if (code == kGlyphDigitNine && height == kTrimmedNineHeight) {
      uint8_t* bottom = inks + static_cast<size_t>(height - 1) * width;
      for (int x = 0; x < width; ++x) bottom[x] = 0;
    }
    Insert(code, glyph);
  });
}

bool K3DSportSize::LoadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!ReadWhole(path, kMaxFileBytes, bytes)) return false;
  Parse(bytes.data(), bytes.size());
  return true;
}

bool K3DSportSize::OpenFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!ReadWhole(path, kMaxFileBytes, bytes)) return false;
  // The last space record is the one Parse keeps.
  int space = 0;
  ForEachRecord(bytes.data(), bytes.size(), [&space](int code, int, int height, const uint8_t*) {
    if (code == ' ') space = height;
  });
  pendingSpaceHeight_ = space;
  pendingPath_ = path;
  return true;
}

void K3DSportSize::LoadPending() {
  const std::string path = std::move(pendingPath_);
  pendingPath_.clear();
  if (!LoadFile(path)) {
    KString line(u"Sport font \"");
    line.Append(KString(std::string_view(path)));
    line.Append(u"\" could not be read when first used");
    KLog::Log(line, KLog::kError);
  }
}

int K3DSportSize::SpaceHeight() const {
  // Its key, read without the glyphs.
  if (!IsLoaded()) return pendingSpaceHeight_;
  const K3DSportGlyph* space = Find(' ');
  return space != nullptr ? space->Height() : 0;
}
