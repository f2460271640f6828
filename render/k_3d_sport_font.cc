/*
 * Runs the bitmap sport font: it finds the "*.fnt" files of a directory, keys each size by the
 * height of its space glyph in a sparse array, and turns a glyph's ink numbers into pixels in the
 * text's colours. LoadDirectory and AddSize build the set of sizes; FindSize serves every lookup
 * and remembers the last size it found. Glyph looks up the size, then the character, and writes
 * the coloured pixels into the buffer that the fonts object lends.
 */
#include "render/k_3d_sport_font.h"

#include "base/k_file.h"
#include "base/k_file_info.h"
#include "render/k_3d_fonts.h"
#include "render/k_color_table.h"

int K3DSportFont::LoadDirectory(const KString& directory) {
  KString pattern(directory);
  pattern.Append(u"/*.fnt");
  KFileInfo search;
  const KFile patternFile(pattern);
  while (search.Next(patternFile)) {
    KString path(directory);
    path.Append(u'/');
    path.Append(search.Name());
    // OpenFile reads only the size; when it fails the size is deleted here, and otherwise
    // ownership passes to AddSize, which deletes it if rejected.
    auto* size = new K3DSportSize;
    if (!size->OpenFile(path.ToUtf8())) {
      delete size;
      continue;
    }
    AddSize(size);
  }
  // The count covers every size held, including any added before this call.
  return sizes_.Count();
}

int K3DSportFont::InstallShipped(const KString& shipped, const KString& home) {
  auto pattern = [](const KString& directory) {
    KString path(directory);
    path.Append(u"/*.fnt");
    return KFile(path);
  };
  KFileInfo present;
  // If any "*.fnt" is already in the home, nothing is copied, so the files already there are not
  // overwritten. A copy that fails is not counted.
  if (present.Next(pattern(home))) return 0;
  int copied = 0;
  KFileInfo search;
  const KFile from = pattern(shipped);
  while (search.Next(from)) {
    KString source(shipped);
    source.Append(u'/');
    source.Append(search.Name());
    KString target(home);
    target.Append(u'/');
    target.Append(search.Name());
    if (KFile(source).CopyTo(KFile(target))) ++copied;
  }
  return copied;
}

bool K3DSportFont::AddSize(K3DSportSize* size) {
  // For a size that has not been loaded yet, this is the space height read by OpenFile.
  const int key = size->SpaceHeight();
  if (key <= 0 || sizes_.Get(key) != nullptr) {
    delete size;
    return false;
  }
  sizes_.Set(key, size);
  // Drops the memo, so the next FindSize goes to the array.
  lastSize_ = nullptr;
  return true;
}

const K3DSportSize* K3DSportFont::FindSize(int size) const {
  if (lastSize_ != nullptr && lastSize_->Key() == size) return lastSize_;
  const auto* found = static_cast<const K3DSportSize*>(sizes_.Get(size));
  // Only hits are remembered; a miss leaves the memo as it was.
  if (found != nullptr) lastSize_ = found;
  return found;
}

int K3DSportFont::DefaultSize() const {
  // Returns 0 when there are no sizes, since SizeAt gives 0 for a missing index.
  if (sizes_.Count() >= 2) return SizeAt(1);
  return SizeAt(0);
}

int K3DSportFont::SizeAt(int index) const {
  const auto* size = static_cast<const K3DSportSize*>(sizes_.At(index));
  return size != nullptr ? size->Key() : 0;
}

void K3DSportFont::InkPixels(const KColorTable& colors, const K3DFontInfo& info,
                             uint32_t (&pixels)[K3DSportGlyph::kInks]) {
  pixels[0] = colors.Pixel(info.BackgroundColor());
  pixels[1] = colors.Pixel(info.FaceColor());
  for (int n = 1; n <= 5; ++n) pixels[1 + n] = colors.DarkenedPixel(info.FaceColor(), n);
  pixels[7] = colors.Pixel(info.BorderColor());
  pixels[8] = colors.Pixel(info.ShadowColor());
}

bool K3DSportFont::Glyph(char16_t character, const K3DFontInfo& info, const uint32_t** pixels,
                         K3DSize& size) {
  const K3DSportSize* sportSize = FindSize(info.Size());
  if (sportSize == nullptr) return false;
  // Find loads the size's glyphs from its file on the first call.
  const K3DSportGlyph* glyph = sportSize->Find(character);  // codes above 255 never match
  if (glyph == nullptr) return false;
  if (pixels != nullptr) {
    K3DFonts* fonts = Fonts();
    const size_t count = static_cast<size_t>(glyph->Width()) * glyph->Height();
    uint32_t* out = fonts != nullptr ? fonts->GlyphBuffer(count) : nullptr;
    if (out == nullptr) return false;
    uint32_t inks[K3DSportGlyph::kInks];
    InkPixels(fonts->Colors(), info, inks);
    const uint8_t* from = glyph->Inks();
    // Each ink byte indexes the nine colours worked out by InkPixels for this text.
    for (size_t i = 0; i < count; ++i) out[i] = inks[from[i]];
    *pixels = out;
  }
  // The size is set even when only measuring, with pixels null.
  size = K3DSize{glyph->Width(), glyph->Height()};
  return true;
}
