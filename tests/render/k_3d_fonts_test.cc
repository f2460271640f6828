/*
 * Exercises the font list against real font files, with the bundled test family registered once
 * per suite. A list built from default settings and a home folder puts the home's sport font first
 * and the system families after it by name. Lookup by name falls back through case, fontconfig and
 * metric-compatible substitutes. Settings come from the registry on each query, and a glyph buffer
 * owned by the list is reused by a system font's Glyph and only grows.
 */
#include "render/k_3d_fonts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "config/k_default_settings.h"
#include "config/k_r_int.h"
#include "config/k_r_string.h"
#include "config/k_registry.h"
#include "render/k_3d_sport_font.h"
#include "render/k_3d_system_font.h"
#include "render/k_color_table.h"
#include "tests/base/temp_dir.h"

namespace {

// TELVANE_TEST_DATA must be defined at build time; the suite setup asserts that this file
// registers.
const std::string kTestFont = std::string(TELVANE_TEST_DATA) + "/fonts/telvane-test.ttf";

class K3DFontsTest : public ::testing::Test {
 protected:
  // Registered before any list is built, so the family scan of each list can see it.
  static void SetUpTestSuite() { ASSERT_TRUE(K3DFonts::AddFontFile(kTestFont)); }
};

TEST_F(K3DFontsTest, SportFontFirstThenFamiliesByName) {
  TempDir home;
  {
    // One sport font size in the home.
    std::ofstream out(home.Path() + "/s12.fnt", std::ios::binary);
    // A minimal size file of one space record and its pixel bytes, which the list is expected to
    // read as size 12.
    const char space[] = {' ', 0, 0, 0, 0, 0, 0, 11, 0};
    out.write(space, sizeof space);
    out << std::string(12, ' ');
  }
  KRegistry registry(KDefaultSettings::Table());
  // Given a registry and a home folder, the list loads sport sizes from the home as well as the
  // installed families.
  K3DFonts fonts(&registry, KString(home.Path()));
  const auto* first = static_cast<const K3DFont*>(fonts.Fonts().First());
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->Name().IsEmpty());
  EXPECT_TRUE(first->IsBitmapFont());
  EXPECT_EQ(first->SizeCount(), 1);
  EXPECT_EQ(first->SizeAt(0), 12);
  // The rest ascend by name, ignoring case, and include the bundled family.
  const K3DFont* previous = nullptr;
  bool sawTestFont = false;
  for (const auto* font : fonts.Fonts().Items<K3DFont>()) {
    if (font == first) continue;
    EXPECT_FALSE(font->IsBitmapFont());
    if (previous) {
      // The second argument of Compare asks for a case-insensitive comparison, so neighbouring
      // names must not descend.
      EXPECT_LE(previous->Name().Compare(font->Name().View(), true), 0);
    }
    sawTestFont |= font->Name() == KString("Telvane Test");
    previous = font;
  }
  EXPECT_TRUE(sawTestFont);
  // A description without a font name is the sport font's, with its size.
  K3DFontInfo info(fonts);
  EXPECT_EQ(info.Size(), 12);
}

TEST_F(K3DFontsTest, FindExactNamesThenSubstitutes) {
  KRegistry registry(KDefaultSettings::Table());
  TempDir home;
  K3DFonts fonts(&registry, KString(home.Path()));
  K3DFont* box = fonts.Find(KString("Telvane Test"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(fonts.Find(KString("Telvane Test")), box);  // from the one-entry cache
  // Even the empty name resolves to some font.
  EXPECT_NE(fonts.Find(KString()), nullptr);
  // Another case is no exact name, but fontconfig still knows the family.
  EXPECT_EQ(fonts.Find(KString("telvane test")), box);
  // A family fontconfig would only meet with its generic default stays unknown.
  EXPECT_EQ(fonts.Find(KString("Xyzzy Nonesuch Grotesk")), nullptr);
  // Layouts made elsewhere name Windows fonts: their metric-compatible stand-ins.
  if (fonts.Find(KString("Liberation Sans")) == nullptr) GTEST_SKIP() << "no Liberation fonts";
  // Only reached when Liberation Sans is installed, because these substitutes are looked up by
  // that name.
  const K3DFont* arial = fonts.Find(KString("Arial"));
  ASSERT_NE(arial, nullptr);
  EXPECT_EQ(arial->Name(), KString("Liberation Sans"));
  const K3DFont* times = fonts.Find(KString("Times New Roman"));
  ASSERT_NE(times, nullptr);
  EXPECT_EQ(times->Name(), KString("Liberation Serif"));
  // A face fontconfig knows without a metric twin takes its preferred stand-in.
  if (fonts.Find(KString("DejaVu Sans")) != nullptr) {
    const K3DFont* tahoma = fonts.Find(KString("Tahoma"));
    ASSERT_NE(tahoma, nullptr);
    // Which face stands in for Tahoma depends on the installed fonts, so only a non-empty name is
    // checked.
    EXPECT_FALSE(tahoma->Name().IsEmpty());
  }
  // And they draw.
  K3DFontInfo info;
  info.SetFont(KString("Arial"), &fonts);
  info.SetSize(34, &fonts);
  EXPECT_GT(fonts.MeasureWidth(KString("12:34"), info), 0);
  info.SetFont(KString("Xyzzy Nonesuch Grotesk"), &fonts);
  // A description naming an unknown font measures as zero and cannot be fitted.
  EXPECT_EQ(fonts.MeasureWidth(KString("12:34"), info), 0);
  KString text("12");
  int width = 100;
  EXPECT_FALSE(fonts.Fit(text, info, width));
}

TEST_F(K3DFontsTest, SettingsAreReadLive) {
  KRegistry registry(KDefaultSettings::Table());
  // Colour entries are stored as comma-separated decimal channels; 250, 240 and 230 become 0xFA,
  // 0xF0 and 0xE6 in the pixel.
  registry.LookupString(u"\\Display\\Colors\\1")->SetValue(KString("250,240,230"));
  K3DFonts fonts;
  fonts.UseSettings(registry);
  EXPECT_EQ(fonts.Colors().Pixel(KColor::Palette(1)), 0x00FAF0E6u);
  EXPECT_EQ(KColorTable::BuiltIn().Pixel(KColor::Palette(1)), 0x00FFFFFFu)
      << "the settings of one list change no other";
  // The defaults from the settings table: text mode 1, enable 75, BGLight 128.
  EXPECT_EQ(fonts.DrawTextMode(), 1);
  EXPECT_EQ(fonts.AntiAliasEnable(), 75);
  EXPECT_EQ(fonts.BGLight(), 128);
  // These values change after UseSettings, and the queries below still see them without another
  // hookup.
  registry.LookupInt(u"\\Display\\DrawText")->SetValue(2);
  registry.LookupInt(u"\\Display\\AntiAlias\\Enable")->SetValue(-20);
  EXPECT_EQ(fonts.DrawTextMode(), 2);
  EXPECT_EQ(fonts.AntiAliasEnable(), -20);
  // Without settings: character mode, the fixed threshold, BGLight 0.
  K3DFonts bare;
  EXPECT_EQ(bare.DrawTextMode(), 0);
  EXPECT_EQ(bare.AntiAliasEnable(), std::nullopt);
  EXPECT_EQ(bare.BGLight(), 0);
}

TEST_F(K3DFontsTest, GlyphBufferGrowsOnlyWhenNeeded) {
  K3DFonts fonts;
  auto* box = new K3DSystemFont(KString("Box"), kTestFont);
  fonts.Append(box);
  K3DFontInfo info;
  info.SetFont(KString("Box"), &fonts);
  info.SetSize(100, &fonts);
  const uint32_t* pixels = nullptr;
  K3DSize size;
  ASSERT_TRUE(box->Glyph(u'W', info, &pixels, size));
  // At size 100 the buffer grows to exactly the pixel count of the W glyph.
  const size_t grown = fonts.GlyphBufferCapacity();
  EXPECT_EQ(grown, static_cast<size_t>(size.width) * size.height);
  const uint32_t* first = pixels;
  info.SetSize(30, &fonts);
  ASSERT_TRUE(box->Glyph(u'I', info, &pixels, size));
  EXPECT_EQ(fonts.GlyphBufferCapacity(), grown);
  // A smaller glyph fits in the existing buffer, so the same storage comes back.
  EXPECT_EQ(pixels, first);
  info.SetSize(200, &fonts);
  ASSERT_TRUE(box->Glyph(u'W', info, &pixels, size));
  // A glyph larger than the current capacity forces the buffer to grow.
  EXPECT_GT(fonts.GlyphBufferCapacity(), grown);
}

}  // namespace
