#pragma once

#include <array>
#include <cstdint>

#include "base/k_color.h"

class KRGroup;

// The display's eleven palette entries and the conversions of a KColor to
// display pixels. A run's font list holds the table its settings give, and
// every part of the display pipeline converts through the table of the
// fonts it draws with; without one, the built-in entries hold.
class KColorTable {
 public:
  static constexpr int kEntries = 11;
  // The pixel that marks "transparent" everywhere in the display pipeline.
  static constexpr uint32_t kTransparentPixel = 0xFF000000u;

  struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
  };

  // The built-in entries.
  KColorTable();
  // The built-in table, never changed.
  static const KColorTable& BuiltIn();

  // Overwrites entries 0 to 10 from the strings "\Display\Colors\<n>"
  // ("R,G,B"); a field replaces its channel only when it reads as 0 to 255,
  // and a missing setting leaves the entry alone.
  void Load(KRGroup& registry);
  Rgb Entry(int index) const;
  void SetEntry(int index, Rgb rgb);
  // Applies one "R,G,B" text to `rgb` field by field, as Load does.
  static void ApplyText(const char16_t* text, int length, Rgb& rgb);

  // The channels of a palette entry or of a direct colour. A palette index
  // outside the table (only a damaged file holds one) reads as black.
  Rgb Channels(KColor color) const;
  // 0x00RRGGBB, or the transparent pixel for index 0.
  uint32_t Pixel(KColor color) const;
  // 0x00BBGGRR, the order of platform colour references.
  uint32_t PixelBgr(KColor color) const;
  // Each channel c becomes c - (eighths * c) / 8; index 0 stays transparent.
  uint32_t DarkenedPixel(KColor color, int eighths) const;
  static constexpr uint32_t PixelOf(Rgb c) {
    return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
  }

 private:
  std::array<Rgb, kEntries> entries_;
};
