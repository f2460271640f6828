/*
 * Fits, measures and draws texts with a font's glyph blocks, either one block per character or, in
 * full-string mode, one block for the whole text. Fit first consults an optional K3DFontOptimize
 * record, reusing its stored answer when the text, width and description repeat, or when the
 * fitted prefix has the same character widths. That hit then lets Draw skip all drawing, or skip
 * characters whose entries it filled last time. On a miss, fitting uses a binary search over
 * prefixes in full-string mode, or adds character widths otherwise. CachedGlyphs routes each
 * character's glyph through the owning list's cache when the font has a list.
 */
#include "render/k_3d_font.h"

#include <algorithm>
#include <optional>

#include "render/k_3d_font_optimize.h"
#include "render/k_3d_fonts.h"
#include "render/k_3d_glyph_cache.h"

namespace {

bool IsDigit(char16_t ch) {
  return ch >= u'0' && ch <= u'9';
}

// Digits share one block width, so for fitting they stand for each other.
bool SameWidthClass(char16_t a, char16_t b) {
  return a == b || (IsDigit(a) && IsDigit(b));
}

// Tries the record before any glyph is made; true when it answered the fit.
bool FitFromRecord(KString& text, const K3DFontInfo& info, int& width, bool fullString,
                   K3DFontOptimize& o, bool& result) {
  // Only a record with a stored fit, of the same text length, width and description, can answer.
  if (o.lastFittedLength < 0 || text.Length() != o.lastTextLength || width != o.lastAvailable ||
      !(info == o.lastInfo)) {
    return false;
  }
  // Restores the stored cut, width and character width cache, marks a full or partial hit, and
  // returns the stored result.
  auto answer = [&](bool partial) {
    text.Truncate(o.lastFittedLength);
    width = o.lastFittedWidth;
    info.SetCharWidthCache(o.lastCharWidthCache);
    (partial ? o.partialHit : o.hit) = true;
    result = o.lastResult;
    return true;
  };
  // The stored text holds 63 characters, so a longer text never matches it.
  if (text == o.lastText) return answer(false);
  // In full-string mode only the exact text answers.
  if (fullString) return false;
  const int a = std::min(o.lastFittedLength, text.Length());
  // The character that did not fit last time must not fit now either.
  if (a < text.Length() && a < o.lastTextLength && !SameWidthClass(o.lastText.At(a), text.At(a)))
    return false;
  // Draw fills the entries after a miss, so they must be valid and cover the whole fitted prefix.
  // Example: "12:30" cut to "12:" lets "18:45" hit partially, because 1/1, 2/8 and the overflowing
  // 3/4 are each digits.
  if (a > K3DFontOptimize::kEntries || !o.EntriesValid()) return false;
  for (int i = 0; i < a; ++i) {
    if (!SameWidthClass(o.entries[i].character, text.At(i))) return false;
  }
  // Storing this text lets an identical repeat hit fully next time.
  o.lastText = text;
  return answer(true);
}

// A text's glyphs, through its list's cache of blocks when the font is in a
// list. Made once per text: the style is worked out and found only once.
class CachedGlyphs {
 public:
  // Without a list, each glyph comes from the font directly. With a list, the style is built once
  // from its colours and anti-alias settings.
  CachedGlyphs(K3DFont& font, const K3DFontInfo& info) : font_(font), info_(info) {
    if (K3DFonts* fonts = font.Fonts()) {
      cache_ = &fonts->GlyphCache();
      lookup_.emplace(font, K3DGlyphCache::MakeStyle(fonts->Colors(), info,
                                                     fonts->AntiAliasEnable(), fonts->BGLight()));
    }
  }
  bool Glyph(char16_t character, const uint32_t** pixels, K3DSize& size) {
    if (cache_ == nullptr) return font_.Glyph(character, info_, pixels, size);
    return cache_->Glyph(*lookup_, character, info_, pixels, size);
  }

 private:
  K3DFont& font_;
  const K3DFontInfo& info_;
  K3DGlyphCache* cache_ = nullptr;
  std::optional<K3DGlyphCache::Lookup> lookup_;
};

}  // namespace

K3DFont::~K3DFont() {
  // Blocks are kept by font; a font that goes takes its blocks along.
  if (owner_ != nullptr) owner_->GlyphCache().Clear();
}

K3DFonts* K3DFont::Fonts() const {
  return owner_;
}

const KColorTable& K3DFont::Colors() const {
  return owner_ != nullptr ? owner_->Colors() : KColorTable::BuiltIn();
}

// An override of -1 defers to the list's DrawText, or to 0 without a list. Mode 0 draws per
// character and mode 2 draws the full string. Any other mode uses the full string only when some
// character is above 255.
bool K3DFont::UseFullString(const KString& text, const K3DFontInfo& info) {
  int mode = info.TextModeOverride();
  if (mode == -1) {
    const K3DFonts* fonts = Fonts();
    mode = fonts != nullptr ? fonts->DrawTextMode() : 0;
  }
  if (mode == 0) return false;
  if (mode == 2) return true;
  return std::any_of(text.begin(), text.end(), [](char16_t ch) { return ch > 255; });
}

bool K3DFont::ShrinkToFit(const KString&, const K3DFontInfo&, int&) {
  return false;
}

bool K3DFont::Fit(KString& text, const K3DFontInfo& info, int& width, K3DFontOptimize* optimize) {
  const bool fullString = UseFullString(text, info);
  if (optimize != nullptr) {
    bool result = false;
    if (FitFromRecord(text, info, width, fullString, *optimize, result)) return result;
    // On a miss, the record is rekeyed to this call before fitting, and its entries are dropped so
    // Draw refills them.
    optimize->InvalidateEntries();
    optimize->lastAvailable = width;
    optimize->lastTextLength = text.Length();
    optimize->lastInfo = info;
    optimize->lastText = text;
  }
  bool result = true;
  // An empty text or a width below 1 clears the text, sets the width to 0 and still succeeds.
  if (text.IsEmpty() || width < 1) {
    text.Clear();
    width = 0;
  } else if (ShrinkToFit(text, info, width)) {
    result = true;
  } else if (fullString) {
    result = FitFullString(text, info, width);
  } else {
    result = FitCharacters(text, info, width);
  }
  if (optimize != nullptr) {
    optimize->lastCharWidthCache = info.CharWidthCache();
    optimize->lastFittedWidth = width;
    optimize->lastFittedLength = text.Length();
    optimize->lastResult = result;
  }
  return result;
}

bool K3DFont::FitFullString(KString& text, const K3DFontInfo& info, int& width) {
  K3DSize size;
  if (!StringGlyph(text, info, nullptr, size)) return false;
  if (size.width <= width) {
    width = size.width;
    return true;
  }
  // lo always names a prefix that fits (0 trivially) and hi one that does not (the whole text).
  // Example: 10 characters in 100 pixels: mid 5 fits at 80, mid 7 overflows, mid 6 fits at 95, so
  // the text keeps 6 characters and width is 95.
  int lo = 0;
  int hi = text.Length();
  int fitted = 0;
  while (lo < hi - 1) {
    const int mid = lo + (hi - lo) / 2;
    if (!StringGlyph(text.Left(mid), info, nullptr, size)) return false;
    if (size.width > width) {
      hi = mid;
    } else {
      fitted = size.width;
      lo = mid;
    }
  }
  text.Truncate(lo);
  // When nothing fits, the text becomes empty with width 0, yet the call succeeds.
  width = lo == 0 ? 0 : fitted;
  return true;
}

bool K3DFont::FitCharacters(KString& text, const K3DFontInfo& info, int& width) {
  CachedGlyphs glyphs(*this, info);
  int used = 0;
  bool any = false;
  int i = 0;
  for (; i < text.Length(); ++i) {
    K3DSize size;
    // A character without a glyph takes no width and stays in the text.
    if (!glyphs.Glyph(text.At(i), nullptr, size)) continue;
    if (used + size.width > width) break;
    any = true;
    used += size.width;
  }
  text.Truncate(i);
  width = used;
  // False when no glyph fit, even if characters without glyphs remain.
  return any;
}

bool K3DFont::Draw(const KString& text, const K3DFontInfo& info, Sink sink,
                   K3DFontOptimize* optimize) {
  // A full record hit draws nothing and reports success.
  if ((optimize != nullptr && optimize->hit) || text.IsEmpty()) return true;
  if (UseFullString(text, info)) {
    const uint32_t* pixels = nullptr;
    K3DSize size;
    if (!StringGlyph(text, info, &pixels, size) || pixels == nullptr) return false;
    sink(pixels, KRect::FromSize(0, 0, size.width, size.height));
    return true;
  }
  const bool useEntries = optimize != nullptr && text.Length() <= K3DFontOptimize::kEntries;
  const bool skipSame = useEntries && optimize->partialHit;
  bool produced = false;
  CachedGlyphs glyphs(*this, info);
  int x = 0;
  for (int i = 0; i < text.Length(); ++i) {
    const char16_t ch = text.At(i);
    // On a partial hit, a character matching its stored entry only moves x by the stored advance.
    if (skipSame && optimize->entries[i].character == ch && optimize->entries[i].advance >= 0) {
      x += optimize->entries[i].advance;
      produced = true;
      continue;
    }
    const uint32_t* pixels = nullptr;
    K3DSize size;
    if (!glyphs.Glyph(ch, &pixels, size) || pixels == nullptr) {
      // A missing glyph advances nothing and is recorded with advance 0.
      size = K3DSize{};
    } else {
      produced = true;
      if (!sink(pixels, KRect::FromSize(x, 0, size.width, size.height))) {
        // The entries are incomplete after the sink stops, so they are dropped.
        if (useEntries) optimize->InvalidateEntries();
        return true;
      }
    }
    if (useEntries) {
      optimize->entries[i].character = ch;
      // The advance is clamped into the int16 entry range.
      optimize->entries[i].advance = static_cast<int16_t>(std::clamp(size.width, 0, 32767));
    }
    x += size.width;
  }
  return produced;
}

bool K3DFont::Measure(const KString& text, const K3DFontInfo& info, K3DSize& size) {
  size = K3DSize{};
  if (text.IsEmpty()) return true;
  // In full-string mode, the size is that of the one whole-string block.
  if (UseFullString(text, info)) return StringGlyph(text, info, nullptr, size);
  bool any = false;
  CachedGlyphs glyphs(*this, info);
  // Widths add up and the height is the tallest glyph's. The result is false when no character had
  // a glyph.
  for (const char16_t ch : text) {
    K3DSize glyph;
    if (!glyphs.Glyph(ch, nullptr, glyph)) continue;
    any = true;
    size.width += glyph.width;
    size.height = std::max(size.height, glyph.height);
  }
  return any;
}
