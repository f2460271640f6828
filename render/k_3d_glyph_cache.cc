/*
 * Keeps the pixel blocks of single characters made by a font, grouped per font and style, so that
 * a repeated text copies its glyphs instead of asking the font again. Glyph resolves the lookup's
 * Blocks, through the pointer and generation the lookup already holds or else through FindStyle,
 * which checks the last key used before it hashes into the style map. A hit returns the stored
 * size and pixels. A miss asks the font, copies the result into a new or existing Entry, and first
 * calls Clear when the pixel or style budget would overflow. Clear bumps the generation, so every
 * lookup that still holds a Blocks pointer finds its style again on its next call.
 */
#include "render/k_3d_glyph_cache.h"

#include <functional>

#include "render/k_3d_font_info.h"
#include "render/k_color_table.h"

// Folds the font pointer and every style field into the hash with the usual hash-combine step, so
// that any two keys equal under operator== hash the same.
size_t K3DGlyphCache::StyleKeyHash::operator()(const StyleKey& key) const {
  size_t hash = std::hash<const void*>()(key.font);
  auto mix = [&hash](uint64_t value) {
    hash ^= std::hash<uint64_t>()(value) + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
  };
  // Once per text, so every field goes in.
  const Style& s = key.style;
  // Two 32-bit fields share one 64-bit mix; casting through uint32_t first keeps a negative int
  // from sign-extending into the upper half, where it would blot out the other field.
  mix((uint64_t(uint32_t(s.size)) << 32) | uint32_t(s.width));
  mix((uint64_t(uint32_t(s.charWidth)) << 32) | uint32_t(s.borderSize));
  mix((uint64_t(uint32_t(s.shadowSize)) << 32) | s.face);
  mix((uint64_t(s.border) << 32) | s.shadow);
  mix((uint64_t(s.background) << 32) | uint32_t(s.bgLight));
  // enable is mixed alone because it is 64 bits wide: kNoEnable lies outside int's range.
  mix(uint64_t(s.enable));
  return hash;
}

// Colours are turned into pixels through the table as it maps them now, so remapping a colour
// gives a different style key. A missing anti-aliasing setting becomes kNoEnable, which no real
// int setting can equal.
K3DGlyphCache::Style K3DGlyphCache::MakeStyle(const KColorTable& colors, const K3DFontInfo& info,
                                              std::optional<int> antiAliasEnable, int bgLight) {
  return Style{info.Size(),
               info.Width(),
               info.CharWidthCache(),
               info.BorderSizeOverride(),
               info.ShadowSizeOverride(),
               colors.Pixel(info.FaceColor()),
               colors.Pixel(info.BorderColor()),
               colors.Pixel(info.ShadowColor()),
               colors.Pixel(info.BackgroundColor()),
               antiAliasEnable ? int64_t{*antiAliasEnable} : Style::kNoEnable,
               bgLight};
}

// A table or map value of 0 means the character has no entry, so entry n is stored as n + 1: the
// first character added is stored as 1 and comes back as entries[0].
K3DGlyphCache::Entry* K3DGlyphCache::Blocks::Find(char16_t character) {
  uint32_t index = 0;
  if (character < kTableSize) {
    index = table[character];
  } else if (auto found = others.find(character); found != others.end()) {
    index = found->second;
  }
  return index != 0 ? &entries[index - 1] : nullptr;
}

K3DGlyphCache::Entry& K3DGlyphCache::Blocks::Add(char16_t character) {
  // Moving the entries as the vector grows keeps their pixel buffers where
  // they are, so blocks handed out stay valid.
  entries.emplace_back();
  // The size after emplace_back is the new entry's 1-based index; for the third entry it is 3,
  // which Find turns back into entries[2]. Add does not check for an existing entry, so callers
  // add a character only after Find has missed it.
  const auto index = static_cast<uint32_t>(entries.size());
  if (character < kTableSize) {
    table[character] = index;
  } else {
    others[character] = index;
  }
  return entries.back();
}

// try_emplace default-constructs an empty Blocks for a new style. last_ stays valid while other
// styles are added, because the map is node-based; only Clear drops it.
K3DGlyphCache::Blocks* K3DGlyphCache::FindStyle(Lookup& lookup, bool add) {
  const StyleKey key{lookup.font_, lookup.style_};
  // A text is fitted, measured and drawn in turn: the style of the last
  // text is most often the next one's.
  if (last_ == nullptr || !(lastKey_ == key)) {
    auto found = styles_.find(key);
    if (found == styles_.end()) {
      // On this path the lookup keeps its old generation, so its next Resolve searches again
      // instead of trusting a null Blocks.
      if (!add) return nullptr;
      found = styles_.try_emplace(key).first;
    }
    last_ = &found->second;
    lastKey_ = key;
  }
  // The lookup keeps the blocks and the current generation, so the following characters of the
  // same text skip hashing altogether.
  lookup.blocks_ = last_;
  lookup.generation_ = generation_;
  return last_;
}

bool K3DGlyphCache::Glyph(Lookup& lookup, char16_t character, const K3DFontInfo& info,
                          const uint32_t** pixels, K3DSize& size) {
  Blocks* blocks = Resolve(lookup, false);
  Entry* entry = blocks != nullptr ? blocks->Find(character) : nullptr;
  // It is a hit when the caller wants only the size, when pixels are stored, or when the font had
  // already failed. An entry that holds only a measured size cannot serve a pixel request, so it
  // falls through and is filled in place.
  if (entry != nullptr && (pixels == nullptr || entry->hasPixels || !entry->made)) {
    size = entry->size;
    if (pixels != nullptr) *pixels = entry->hasPixels ? entry->pixels.data() : nullptr;
    return entry->made;
  }
  ++misses_;
  const uint32_t* made = nullptr;
  K3DSize madeSize;
  // The font is asked for pixels only when the caller wants them; otherwise made stays null and
  // count is 0.
  const bool ok =
      lookup.font_->Glyph(character, info, pixels != nullptr ? &made : nullptr, madeSize);
  const size_t count = ok && made != nullptr ? static_cast<size_t>(madeSize.width) *
                                                   static_cast<size_t>(madeSize.height)
                                             : 0;
  // A block larger than the whole budget is never stored; the caller gets the font's own buffer.
  if (count > kMaxPixels) {
    // Too big to keep: hand it over as made.
    size = madeSize;
    if (pixels != nullptr) *pixels = made;
    return ok;
  }
  // Blocks handed out before may go now: a glyph was made.
  if (pixels_ + count > kMaxPixels || (blocks == nullptr && styles_.size() >= kMaxStyles)) {
    Clear();
    entry = nullptr;
  }
  if (entry == nullptr) {
    // Resolve with add set re-creates the style after a Clear, because the changed generation
    // sends it to FindStyle.
    entry = &Resolve(lookup, true)->Add(character);
    ++entries_;
  }
  entry->made = ok;
  entry->size = madeSize;
  // With no pixels, hasPixels stays false, so a later request that wants pixels counts as a miss
  // and fetches them.
  if (count > 0) {
    entry->pixels.assign(made, made + count);
    entry->hasPixels = true;
    pixels_ += count;
  }
  size = madeSize;
  if (pixels != nullptr) *pixels = entry->hasPixels ? entry->pixels.data() : made;
  return ok;
}

// misses_ survives the clear; the generation bump tells every Lookup that its Blocks pointer is
// gone.
void K3DGlyphCache::Clear() {
  styles_.clear();
  last_ = nullptr;
  ++generation_;
  entries_ = 0;
  pixels_ = 0;
}
