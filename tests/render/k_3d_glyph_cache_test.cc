// The cache of single-character blocks: what makes a new block, what is
// kept, and that its bounds hold.
#include "render/k_3d_glyph_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config/k_default_settings.h"
#include "config/k_r_int.h"
#include "config/k_registry.h"
#include "render/k_3d_fonts.h"
#include "render/k_color_table.h"

namespace {

// Blocks of `side` x `side` pixels, each pixel the font's tag in the high
// half and the character in the low half; 'x' has no glyph.
class StampFont : public K3DFont {
 public:
  StampFont(const char* name, uint32_t tag) : K3DFont(KString(name)), tag_(tag) {}

  bool Glyph(char16_t ch, const K3DFontInfo&, const uint32_t** pixels, K3DSize& size) override {
    ++made;
    if (ch == u'x') return false;
    size = K3DSize{side, side};
    if (pixels != nullptr) {
      buffer.assign(static_cast<size_t>(side) * side, tag_ << 16 | ch);
      *pixels = buffer.data();
    }
    return true;
  }

  int side = 4;
  int made = 0;
  std::vector<uint32_t> buffer;

 private:
  uint32_t tag_;
};

class K3DGlyphCacheTest : public ::testing::Test {
 protected:
  K3DGlyphCacheTest() {
    fonts.Append(font);
    fonts.Append(twin);
    info.SetFont(KString("Stamp"), &fonts);
    info.SetTextModeOverride(0);
  }

  K3DGlyphCache& Cache() { return fonts.GlyphCache(); }
  K3DGlyphCache::Style StyleOf(const K3DFontInfo& of) {
    return K3DGlyphCache::MakeStyle(fonts.Colors(), of, fonts.AntiAliasEnable(), fonts.BGLight());
  }
  // The first pixel of the character's block, through a fresh lookup.
  uint32_t Stamp(StampFont& of, char16_t ch, const K3DGlyphCache::Style& style) {
    K3DGlyphCache::Lookup lookup(of, style);
    const uint32_t* pixels = nullptr;
    K3DSize size;
    if (!Cache().Glyph(lookup, ch, info, &pixels, size) || pixels == nullptr) return 0;
    return pixels[0];
  }

  K3DFonts fonts;
  StampFont* font = new StampFont("Stamp", 1);
  StampFont* twin = new StampFont("Twin", 2);
  K3DFontInfo info;
};

TEST_F(K3DGlyphCacheTest, CharactersBelowAndAbove255AreKeptApart) {
  const auto style = StyleOf(info);
  // Each pair shares its low byte, so a table indexed by it alone would mix
  // them up.
  const std::u16string characters = {u'A',      u'\u0141', u'\u00FF', u'\u01FF',
                                     u'\u20AC', u'\u2041', u'\uFFFF', u'\0'};
  for (const char16_t ch : characters) EXPECT_EQ(Stamp(*font, ch, style), 1u << 16 | ch);
  EXPECT_EQ(font->made, static_cast<int>(characters.size()));
  for (const char16_t ch : characters) EXPECT_EQ(Stamp(*font, ch, style), 1u << 16 | ch);
  EXPECT_EQ(font->made, static_cast<int>(characters.size())) << "all kept";
  EXPECT_EQ(Cache().Entries(), characters.size());
  EXPECT_EQ(Cache().Styles(), 1u);

  // A size asked for first makes the pixels later, once; a missing glyph is
  // remembered as missing.
  K3DGlyphCache::Lookup lookup(*font, style);
  K3DSize size;
  for (const char16_t ch : {u'B', u'\u0142'}) {
    const int made = font->made;
    EXPECT_TRUE(Cache().Glyph(lookup, ch, info, nullptr, size));
    EXPECT_EQ(size, (K3DSize{4, 4}));
    const uint32_t* pixels = nullptr;
    EXPECT_TRUE(Cache().Glyph(lookup, ch, info, &pixels, size));
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels[15], 1u << 16 | ch);
    EXPECT_TRUE(Cache().Glyph(lookup, ch, info, &pixels, size));
    EXPECT_EQ(font->made, made + 2);
  }
  const int made = font->made;
  const uint32_t* pixels = nullptr;
  EXPECT_FALSE(Cache().Glyph(lookup, u'x', info, &pixels, size));
  EXPECT_FALSE(Cache().Glyph(lookup, u'x', info, &pixels, size));
  EXPECT_EQ(font->made, made + 1);
}

TEST_F(K3DGlyphCacheTest, EveryStyleFieldMakesNewBlocks) {
  const auto base = StyleOf(info);
  const std::vector<std::function<void(K3DGlyphCache::Style&)>> changes = {
      [](auto& s) { ++s.size; },       [](auto& s) { ++s.width; },
      [](auto& s) { ++s.charWidth; },  [](auto& s) { ++s.borderSize; },
      [](auto& s) { ++s.shadowSize; }, [](auto& s) { ++s.face; },
      [](auto& s) { ++s.border; },     [](auto& s) { ++s.shadow; },
      [](auto& s) { ++s.background; }, [](auto& s) { ++s.enable; },
      [](auto& s) { ++s.bgLight; },
  };
  Stamp(*font, u'7', base);
  Stamp(*font, u'\u2007', base);
  for (size_t i = 0; i < changes.size(); ++i) {
    auto style = base;
    changes[i](style);
    const int made = font->made;
    Stamp(*font, u'7', style);
    Stamp(*font, u'\u2007', style);
    EXPECT_EQ(font->made, made + 2) << "field " << i;
  }
  // The unchanged style still finds its own blocks.
  const int made = font->made;
  Stamp(*font, u'7', base);
  Stamp(*font, u'\u2007', base);
  EXPECT_EQ(font->made, made);
}

TEST_F(K3DGlyphCacheTest, DescriptionColoursAndLiveSettingsReachTheStyle) {
  const auto base = StyleOf(info);
  auto differs = [&](auto change) {
    K3DFontInfo other = info;
    change(other);
    return !(StyleOf(other) == base);
  };
  EXPECT_TRUE(differs([&](K3DFontInfo& i) { i.SetSize(i.Size() + 1, &fonts); }));
  EXPECT_TRUE(differs([](K3DFontInfo& i) { i.SetWidth(50); }));
  EXPECT_TRUE(differs([](K3DFontInfo& i) { i.SetCharWidthCache(12); }));
  EXPECT_TRUE(differs([](K3DFontInfo& i) { i.SetBorderSizeOverride(3); }));
  EXPECT_TRUE(differs([](K3DFontInfo& i) { i.SetShadowSizeOverride(5); }));
  EXPECT_TRUE(differs([](K3DFontInfo& i) { i.SetFaceColor(KColor::Palette(5)); }));
  EXPECT_TRUE(differs([](K3DFontInfo& i) { i.SetBorderColor(KColor::Palette(5)); }));
  EXPECT_TRUE(differs([](K3DFontInfo& i) { i.SetShadowColor(KColor::Palette(5)); }));
  EXPECT_TRUE(differs([](K3DFontInfo& i) { i.SetBackgroundColor(KColor::Palette(5)); }));

  // A new colour behind the same palette index.
  KColorTable changed = fonts.Colors();
  changed.SetEntry(1, KColorTable::Rgb{1, 2, 3});
  fonts.SetColors(changed);
  EXPECT_FALSE(StyleOf(info) == base);

  // The anti-aliasing settings, read live. A missing Enable differs from
  // every value, the most negative too (which draws otherwise).
  KRegistry registry(KDefaultSettings::Table());
  K3DFonts live;
  auto liveStyle = [&] {
    return K3DGlyphCache::MakeStyle(live.Colors(), info, live.AntiAliasEnable(), live.BGLight());
  };
  const auto missing = liveStyle();
  live.UseSettings(registry);
  live.SetColors(KColorTable::BuiltIn());
  registry.LookupInt(u"\\Display\\AntiAlias\\BGLight")->SetValue(0);
  for (const int enable : {75, INT32_MIN}) {
    registry.LookupInt(u"\\Display\\AntiAlias\\Enable")->SetValue(enable);
    EXPECT_FALSE(liveStyle() == missing) << enable;
  }
  const auto enabled = liveStyle();
  registry.LookupInt(u"\\Display\\AntiAlias\\BGLight")->SetValue(3);
  EXPECT_FALSE(liveStyle() == enabled);
}

TEST_F(K3DGlyphCacheTest, TwoFontsWithEqualStylesKeepTheirOwnBlocks) {
  const auto style = StyleOf(info);
  EXPECT_EQ(Stamp(*font, u'5', style), 1u << 16 | u'5');
  EXPECT_EQ(Stamp(*twin, u'5', style), 2u << 16 | u'5');
  EXPECT_EQ(Stamp(*font, u'\u0105', style), 1u << 16 | u'\u0105');
  EXPECT_EQ(Stamp(*twin, u'\u0105', style), 2u << 16 | u'\u0105');
  EXPECT_EQ(Stamp(*font, u'5', style), 1u << 16 | u'5');
  EXPECT_EQ(font->made, 2);
  EXPECT_EQ(twin->made, 2);
  EXPECT_EQ(Cache().Styles(), 2u);
}

TEST_F(K3DGlyphCacheTest, PixelBoundDropsEverythingAndKeepsTheNewBlock) {
  const auto style = StyleOf(info);
  // 1 MiPixel blocks: four fill the cache, the fifth starts it again.
  font->side = 1024;
  for (char16_t ch = u'a'; ch < u'a' + 4; ++ch) Stamp(*font, ch, style);
  EXPECT_EQ(Cache().Pixels(), K3DGlyphCache::kMaxPixels);
  K3DGlyphCache::Lookup lookup(*font, style);
  const uint32_t* pixels = nullptr;
  K3DSize size;
  ASSERT_TRUE(Cache().Glyph(lookup, u'\u0105', info, &pixels, size));
  EXPECT_EQ(Cache().Pixels(), size_t{1024} * 1024);
  EXPECT_EQ(Cache().Entries(), 1u);
  // The block handed over is the kept one, valid as the same lookup goes on.
  font->buffer.assign(font->buffer.size(), 0);
  EXPECT_EQ(pixels[1024 * 1024 - 1], 1u << 16 | u'\u0105');
  const int made = font->made;
  Stamp(*font, u'\u0105', style);
  EXPECT_EQ(font->made, made);
  // The lookup held across the clear finds its blocks again.
  ASSERT_TRUE(Cache().Glyph(lookup, u'a', info, &pixels, size));
  EXPECT_EQ(pixels[0], 1u << 16 | u'a');
  ASSERT_TRUE(Cache().Glyph(lookup, u'\u0105', info, &pixels, size));
  EXPECT_EQ(font->made, made + 1);

  // A block bigger than the whole cache is handed over, not kept.
  font->side = 2049;
  const size_t before = Cache().Pixels();
  EXPECT_EQ(Stamp(*font, u'b', style), 1u << 16 | u'b');
  EXPECT_EQ(Cache().Pixels(), before);
  Stamp(*font, u'b', style);
  EXPECT_EQ(font->made, made + 3);
}

TEST_F(K3DGlyphCacheTest, StyleBoundAndClearDropEverything) {
  auto style = StyleOf(info);
  K3DGlyphCache::Lookup held(*font, style);
  const uint32_t* pixels = nullptr;
  K3DSize size;
  ASSERT_TRUE(Cache().Glyph(held, u'1', info, &pixels, size));
  for (size_t i = 1; i < K3DGlyphCache::kMaxStyles; ++i) {
    ++style.face;
    Stamp(*font, u'1', style);
  }
  EXPECT_EQ(Cache().Styles(), K3DGlyphCache::kMaxStyles);
  ++style.face;
  EXPECT_EQ(Stamp(*font, u'1', style), 1u << 16 | u'1');
  EXPECT_EQ(Cache().Styles(), 1u);
  EXPECT_EQ(Cache().Entries(), 1u);
  // Sizes alone keep a style too.
  const int made = font->made;
  ASSERT_TRUE(Cache().Glyph(held, u'1', info, &pixels, size));
  EXPECT_EQ(pixels[0], 1u << 16 | u'1');
  EXPECT_EQ(font->made, made + 1);

  Cache().Clear();
  EXPECT_EQ(Cache().Styles(), 0u);
  EXPECT_EQ(Cache().Entries(), 0u);
  EXPECT_EQ(Cache().Pixels(), 0u);
  ASSERT_TRUE(Cache().Glyph(held, u'1', info, &pixels, size));
  EXPECT_EQ(pixels[0], 1u << 16 | u'1');
  EXPECT_EQ(font->made, made + 2);
  // A font leaving the list takes every block along.
  fonts.Append(new StampFont("Third", 3));
  EXPECT_EQ(Cache().Entries(), 0u);
}

}  // namespace
