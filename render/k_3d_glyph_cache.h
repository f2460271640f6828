#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "render/k_3d_font.h"
#include "render/k_3d_glyph_style.h"

class K3DFontInfo;

// The blocks of single characters already made, so that a text redrawn
// often (a running clock) copies its glyphs instead of rasterising them
// again. A block depends on the font, the character, every field of the
// description, the colours as the table maps them now and the live
// anti-aliasing settings; a change of any makes new blocks. Blocks are kept
// per font and style, the characters below 256 in a table and the rest in
// a map, so that a text finds its font and style once and then pays an
// index per character. Bounded in pixels and in styles: when either is
// full, everything is dropped and refilled.
class K3DGlyphCache {
  struct Blocks;

 public:
  static constexpr size_t kMaxPixels = size_t{4} << 20;  // 16 MiB of blocks
  // Each style holds a 1 KiB character table; a layout that cycles its
  // colours must not pile them up.
  static constexpr size_t kMaxStyles = 1024;

  using Style = K3DGlyphStyle;
  static Style MakeStyle(const KColorTable& colors, const K3DFontInfo& info,
                         std::optional<int> antiAliasEnable, int bgLight);

  // One text's way in: its font and style, and their blocks once found.
  class Lookup {
   public:
    Lookup(K3DFont& font, const Style& style) : font_(&font), style_(style) {}

   private:
    friend class K3DGlyphCache;
    K3DFont* font_;
    Style style_;
    // Valid while the cache is still in generation `generation_`.
    Blocks* blocks_ = nullptr;
    uint64_t generation_ = 0;
  };

  // As K3DFont::Glyph for the lookup's font and style; the block stays
  // valid until the next glyph is made.
  bool Glyph(Lookup& lookup, char16_t character, const K3DFontInfo& info, const uint32_t** pixels,
             K3DSize& size);
  void Clear();
  size_t Entries() const { return entries_; }
  size_t Styles() const { return styles_.size(); }
  size_t Pixels() const { return pixels_; }
  int64_t Misses() const { return misses_; }

 private:
  struct Entry {
    bool made = false;
    bool hasPixels = false;
    K3DSize size;
    std::vector<uint32_t> pixels;
  };
  // Everything kept for one font in one style.
  struct Blocks {
    static constexpr char16_t kTableSize = 256;
    std::vector<Entry> entries;
    // Index + 1 into `entries`; 0 while the character has none.
    std::array<uint32_t, kTableSize> table{};
    std::unordered_map<char16_t, uint32_t> others;

    Entry* Find(char16_t character);
    Entry& Add(char16_t character);
  };
  struct StyleKey {
    const K3DFont* font;
    Style style;
    friend bool operator==(const StyleKey&, const StyleKey&) = default;
  };
  struct StyleKeyHash {
    size_t operator()(const StyleKey& key) const;
  };

  // The lookup's blocks, found again after a clear; null when the cache has
  // none for its font and style and `add` is false. A lookup carries the
  // cache's generation only once it has its blocks.
  Blocks* Resolve(Lookup& lookup, bool add) {
    return lookup.generation_ == generation_ ? lookup.blocks_ : FindStyle(lookup, add);
  }
  Blocks* FindStyle(Lookup& lookup, bool add);

  // Node-based, so the blocks a lookup points at stay put as styles come.
  std::unordered_map<StyleKey, Blocks, StyleKeyHash> styles_;
  // The style found last, with its blocks; null when none.
  StyleKey lastKey_{};
  Blocks* last_ = nullptr;
  uint64_t generation_ = 1;
  size_t entries_ = 0;
  size_t pixels_ = 0;
  int64_t misses_ = 0;
};
