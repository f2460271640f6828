/*
 * Keeps eleven palette entries that start from the built-in values and can be overwritten from
 * "R,G,B" settings. It turns a KColor into a packed pixel either from its direct 0xRRGGBB value or
 * through its palette entry. Darkening scales each channel down in eighths before packing.
 */
#include "render/k_color_table.h"

#include <string_view>

#include "base/k_number.h"
#include "base/k_string.h"
#include "config/k_r_group.h"
#include "config/k_r_string.h"

namespace {

constexpr KColorTable::Rgb kBuiltIn[KColorTable::kEntries] = {
    {0, 0, 255}, {255, 255, 255}, {192, 192, 192}, {128, 128, 128}, {0, 0, 0},    {255, 0, 0},
    {0, 255, 0}, {0, 0, 255},     {0, 255, 255},   {255, 0, 255},   {255, 255, 0}};

uint8_t Darken(uint8_t c, int eighths) {
  // For example, c = 200 with eighths = 2 gives 200 - 400 / 8 = 150.
  return static_cast<uint8_t>(c - (eighths * c) / 8);
}

}  // namespace

KColorTable::KColorTable() {
  for (int i = 0; i < kEntries; ++i) entries_[static_cast<size_t>(i)] = kBuiltIn[i];
}

const KColorTable& KColorTable::BuiltIn() {
  // A function-local static is constructed once, on first use, and shared by every caller.
  static const KColorTable builtIn;
  return builtIn;
}

void KColorTable::Load(KRGroup& registry) {
  for (int i = 0; i < kEntries; ++i) {
    KString path("\\Display\\Colors\\");
    path.AppendInt(i);
    const KRString* node = registry.LookupString(path);
    if (node == nullptr) continue;
    ApplyText(node->Value().Data(), node->Value().Length(), entries_[static_cast<size_t>(i)]);
  }
}

KColorTable::Rgb KColorTable::Entry(int index) const {
  // An index outside the table reads as a default Rgb, all zeros.
  return index >= 0 && index < kEntries ? entries_[static_cast<size_t>(index)] : Rgb{};
}

void KColorTable::SetEntry(int index, Rgb rgb) {
  if (index >= 0 && index < kEntries) entries_[static_cast<size_t>(index)] = rgb;
}

void KColorTable::ApplyText(const char16_t* text, int length, Rgb& rgb) {
  uint8_t* channels[3] = {&rgb.r, &rgb.g, &rgb.b};
  const std::u16string_view all(text, static_cast<size_t>(length));
  size_t start = 0;
  // Reads up to three comma-separated fields. For "255,128" red and green are set, then start
  // becomes 8, past the end, so blue is left unchanged.
  for (int field = 0; field < 3 && start <= all.size(); ++field) {
    size_t comma = all.find(u',', start);
    if (comma == std::u16string_view::npos) comma = all.size();
    int32_t value = 0;
    // A field the parser rejects, or a value outside 0 to 255, leaves its channel as it was.
    if (KNumber::ParseWholeInt(all.substr(start, comma - start), value) && value >= 0 &&
        value <= 255) {
      *channels[field] = static_cast<uint8_t>(value);
    }
    start = comma + 1;
  }
}

KColorTable::Rgb KColorTable::Channels(KColor color) const {
  if (color.IsDirect()) {
    const uint32_t v = color.value;
    // A direct colour keeps red in bits 16-23 and blue in the low byte.
    return Rgb{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
               static_cast<uint8_t>(v)};
  }
  return Entry(color.PaletteIndex());
}

uint32_t KColorTable::Pixel(KColor color) const {
  if (color.IsTransparent()) return kTransparentPixel;
  return PixelOf(Channels(color));
}

uint32_t KColorTable::PixelBgr(KColor color) const {
  const Rgb c = Channels(color);
  // Unlike Pixel, this makes no transparency check.
  return (uint32_t{c.b} << 16) | (uint32_t{c.g} << 8) | c.r;
}

uint32_t KColorTable::DarkenedPixel(KColor color, int eighths) const {
  if (color.IsTransparent()) return kTransparentPixel;
  const Rgb c = Channels(color);
  return PixelOf(Rgb{Darken(c.r, eighths), Darken(c.g, eighths), Darken(c.b, eighths)});
}
