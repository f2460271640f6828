/*
 * Draws text from a scalable font file, found through fontconfig when only a family name is given,
 * rasterised by FreeType and shaped by HarfBuzz. Generate works out the block layout from the
 * description (size, border, shadow, character width), measures one character by its outline or a
 * string by shaping, and renders coverage into the fonts object's surface; Make then colours it
 * through a ramp. The face is opened on first use, and a failed open is remembered. loaded_ names
 * the glyph still in the FreeType slot, so that Render can reuse the outline MeasureGlyph just
 * loaded; every call that may load another glyph resets it. ShrinkToFit searches for the widest
 * character width at which a text fits.
 */
#include "render/k_3d_system_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <climits>

#include "base/k_log.h"
#include "render/k_3d_color_ramp.h"
#include "render/k_3d_fonts.h"
#include "render/k_color_table.h"

namespace {

// Beyond this a block would not fit any display; refusing it keeps a
// 4095-character text at size 999 from asking for gigabytes.
constexpr int64_t kMaxBlockPixels = int64_t{1} << 26;

// Logs the message and returns false, so callers can return its result directly.
bool Fail(const char* what) {
  KString text("K3DSystemFont::Glyphs: ");
  text.Append(KString(what));
  KLog::Log(text, KLog::kError);
  return false;
}

// These convert 26.6 fixed point to whole pixels: Round26(96), which is 1.5 pixels, gives 2;
// Floor26(-1) gives -1; Ceil26(65) gives 2.
int Round26(long v) {
  return static_cast<int>((v + 32) >> 6);
}
int Floor26(long v) {
  return static_cast<int>(v >> 6);  // arithmetic shift floors
}
int Ceil26(long v) {
  return static_cast<int>((v + 63) >> 6);
}

bool IsDigit(char16_t ch) {
  return ch >= u'0' && ch <= u'9';
}

}  // namespace

// With no file given and matched_ set, OpenFace asks fontconfig for the family's file on first
// use.
K3DSystemFont::K3DSystemFont(const std::string& family)
    : K3DFont(KString(std::string_view(family))), family_(family), matched_(true) {}

K3DSystemFont::K3DSystemFont(const KString& name, const std::string& file, int faceIndex)
    : K3DFont(name), family_(name.ToUtf8()), file_(file), faceIndex_(faceIndex) {}

// The HarfBuzz objects are destroyed before the face they were created from.
K3DSystemFont::~K3DSystemFont() {
  if (hbBuffer_) hb_buffer_destroy(hbBuffer_);
  if (hbFont_) hb_font_destroy(hbFont_);
  if (face_) FT_Done_Face(face_);
}

bool K3DSystemFont::HasCharacter(char16_t character) {
  // Glyph index 0 is the font's missing glyph, so it counts as absent.
  return OpenFace() && FT_Get_Char_Index(face_, character) != 0;
}

int K3DSystemFont::LoadFlags() const {
  // Light hinting snaps only vertically, so shapes and spacing keep their
  // designed widths (and edge pixels their partial coverage).
  return FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP;
}

bool K3DSystemFont::OpenFace() {
  if (face_) return true;
  if (faceFailed_) return false;
  K3DFonts* fonts = Fonts();
  // Returns without setting faceFailed_ here, so the open is tried again on a later call.
  if (!fonts || !fonts->FreeType()) return false;
  if (file_.empty() && matched_) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family_.c_str()));
    // Asks for a bold, upright face of the family; fontconfig returns its closest match.
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match) {
      FcChar8* file = nullptr;
      int index = 0;
      int weight = FC_WEIGHT_BOLD;
      if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        file_ = reinterpret_cast<const char*>(file);
      }
      if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) faceIndex_ = index;
      // A family without a bold face is made bold, as the platform would.
      if (FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch)
        embolden_ = weight < FC_WEIGHT_DEMIBOLD;
      FcPatternDestroy(match);
    }
  }
  // A failed open, including a face that is not scalable, sets faceFailed_, so later calls return
  // false at once.
  if (file_.empty() || FT_New_Face(fonts->FreeType(), file_.c_str(), faceIndex_, &face_) != 0 ||
      !FT_IS_SCALABLE(face_)) {
    if (face_) FT_Done_Face(face_);
    face_ = nullptr;
    faceFailed_ = true;
    return false;
  }
  // The HarfBuzz font and buffer exist only once a face has opened; Shape and Render depend on
  // them.
  hbFont_ = hb_ft_font_create_referenced(face_);
  hb_ft_font_set_load_flags(hbFont_, LoadFlags());
  hbBuffer_ = hb_buffer_create();
  return true;
}

// The cell (ascent plus descent, as the platform measures a font's height)
// becomes `height` pixels; `charWidth` pixels is the average character width,
// 0 keeping the proportions.
bool K3DSystemFont::SetScale(int height, int charWidth) {
  // Resizing makes any loaded outline stale.
  loaded_ = -1;
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
  long ascender = face_->ascender;
  long descender = -face_->descender;
  // The Windows ascent and descent are used when present, since the cell is defined as the height
  // the platform measures.
  if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
    ascender = os2->usWinAscent;
    descender = os2->usWinDescent;
  }
  const long cell = ascender + descender;
  if (cell <= 0 || height <= 0) return false;
  Scale scale;
  // FT_DivFix yields a 16.16 ratio of pixels times 64 to font units: at height 40 and a cell of
  // 2048 units, the whole cell scales to 40 pixels.
  scale.y = FT_DivFix(long{height} * 64, cell);
  scale.x = scale.y;
  if (charWidth > 0) {
    long average = os2 ? os2->xAvgCharWidth : 0;
    // Without an OS/2 average width, half the em stands in for it.
    if (average <= 0) average = face_->units_per_EM / 2;
    scale.x = FT_DivFix(long{charWidth} * 64, average);
  }
  if (scale.x <= 0 || scale.y <= 0) return false;
  // The size is requested only when the scale has changed, and HarfBuzz is told so that its
  // metrics follow.
  if (scale.x != scale_.x || scale.y != scale_.y) {
    FT_Size_RequestRec request = {};
    request.type = FT_SIZE_REQUEST_TYPE_SCALES;
    request.width = scale.x;
    request.height = scale.y;
    if (FT_Request_Size(face_, &request) != 0) return false;
    scale_ = scale;
    hb_ft_font_changed(hbFont_);
  }
  const long yScale = face_->size->metrics.y_scale;
  ascent_ = Round26(FT_MulFix(ascender, yScale));
  descent_ = Round26(FT_MulFix(descender, yScale));
  return true;
}

bool K3DSystemFont::MeasureGlyph(uint32_t glyph, Ink& ink) {
  // loaded_ is set only after a successful load, so a failure leaves no glyph marked as reusable.
  loaded_ = -1;
  if (FT_Load_Glyph(face_, glyph, LoadFlags()) != 0) return false;
  FT_GlyphSlot slot = face_->glyph;
  if (embolden_) FT_GlyphSlot_Embolden(slot);
  loaded_ = static_cast<long>(glyph);
  ink.advance = Round26(slot->advance.x);
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0) {
    ink.a = 0;
    ink.b = 0;
  } else {
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    // a is the left bearing, b the ink width and c what remains of the advance: an advance of 20
    // with ink from 2 to 17.3 pixels gives a = 2, b = 18 - 2 = 16 and c = 2. A glyph with no
    // outline has a = b = 0 and c equal to the advance.
    ink.a = Floor26(box.xMin);
    ink.b = Ceil26(box.xMax) - ink.a;
  }
  ink.c = ink.advance - ink.a - ink.b;
  return true;
}

bool K3DSystemFont::DigitInk(int& minA, int& minC) {
  // The smallest bearings over the ten digits are kept per scale, so every digit is trimmed by the
  // same amount and digits of equal advance give equal widths. A failure leaves digitValid_ as it
  // was, so the next call measures again.
  if (!digitValid_ || digitScale_.x != scale_.x || digitScale_.y != scale_.y) {
    digitMinA_ = INT_MAX;
    digitMinC_ = INT_MAX;
    for (char16_t ch = u'0'; ch <= u'9'; ++ch) {
      Ink ink;
      if (!MeasureGlyph(FT_Get_Char_Index(face_, ch), ink)) return false;
      digitMinA_ = std::min(digitMinA_, ink.a);
      digitMinC_ = std::min(digitMinC_, ink.c);
    }
    digitScale_ = scale_;
    digitValid_ = true;
  }
  minA = digitMinA_;
  minC = digitMinC_;
  return true;
}

bool K3DSystemFont::Shape(std::u16string_view text, long& advance) {
  // Shape leaves its glyphs in hbBuffer_, where Render reads them for a whole string, so Render
  // must come after Shape on the same text.
  loaded_ = -1;  // shaping loads glyphs into the slot too
  hb_buffer_reset(hbBuffer_);
  hb_buffer_add_utf16(hbBuffer_, reinterpret_cast<const uint16_t*>(text.data()),
                      static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
  hb_buffer_guess_segment_properties(hbBuffer_);
  hb_shape(hbFont_, hbBuffer_, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(hbBuffer_, &count);
  if (count > 0 && positions == nullptr) return false;
  advance = 0;
  for (unsigned i = 0; i < count; ++i) advance += positions[i].x_advance;
  return true;
}

void K3DSystemFont::BlitGlyph(int x, int y, uint8_t* surface, int stride, int width,
                              int height) const {
  const FT_Bitmap& bitmap = face_->glyph->bitmap;
  // Only top-down 8-bit grey bitmaps are copied. Taking the maximum keeps the strongest coverage
  // where glyphs overlap, and pixels outside the surface are dropped.
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.pitch < 0) return;
  const int rows = static_cast<int>(bitmap.rows);
  const int columns = static_cast<int>(bitmap.width);
  for (int row = 0; row < rows; ++row) {
    const int sy = y + row;
    if (sy < 0 || sy >= height) continue;
    const uint8_t* from = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
    uint8_t* to = surface + static_cast<ptrdiff_t>(sy) * stride;
    for (int column = 0; column < columns; ++column) {
      const int sx = x + column;
      if (sx < 0 || sx >= width) continue;
      to[sx] = std::max(to[sx], from[column]);
    }
  }
}

// Draws white on black: coverage into the surface, the pen starting at
// `penX` pixels on the baseline `baseline`.
bool K3DSystemFont::Render(std::u16string_view text, bool singleCharacter, int penX, int baseline,
                           uint8_t* surface, int stride, int width, int height) {
  auto drawGlyph = [&](uint32_t glyph, long x26, long y26) {
    FT_GlyphSlot slot = face_->glyph;
    // A single character was measured just before: its outline is still loaded.
    if (loaded_ != static_cast<long>(glyph)) {
      if (FT_Load_Glyph(face_, glyph, LoadFlags()) != 0) return;
      if (embolden_) FT_GlyphSlot_Embolden(slot);
    }
    loaded_ = -1;
    const long fracX = x26 & 63;
    const long fracY = y26 & 63;
    // The fractional part of the pen is applied to the outline before rendering, so sub-pixel
    // positions show in the coverage. y is negated because FreeType's y axis points up.
    if ((fracX || fracY) && slot->format == FT_GLYPH_FORMAT_OUTLINE)
      FT_Outline_Translate(&slot->outline, fracX, -fracY);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return;
    BlitGlyph(Floor26(x26) + slot->bitmap_left, baseline - Floor26(y26) - slot->bitmap_top, surface,
              stride, width, height);
  };
  if (singleCharacter) {
    // A single character is drawn on its own at penX, without shaping.
    drawGlyph(FT_Get_Char_Index(face_, text.empty() ? 0 : text[0]), long{penX} * 64, 0);
    return true;
  }
  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(hbBuffer_, &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(hbBuffer_, &count);
  long x = long{penX} * 64;
  long y = 0;
  // The pen advances in 26.6 units, with each glyph's offset applied only to that glyph.
  for (unsigned i = 0; i < count; ++i) {
    drawGlyph(infos[i].codepoint, x + positions[i].x_offset, y + positions[i].y_offset);
    x += positions[i].x_advance;
    y += positions[i].y_advance;
  }
  return true;
}

bool K3DSystemFont::Generate(std::u16string_view text, const K3DFontInfo& info,
                             bool singleCharacter, Raster& r, bool wantLevels, int* average) {
  if (text.size() > kMaxText) text = text.substr(0, kMaxText);
  K3DFonts* fonts = Fonts();
  if (!fonts || !fonts->FreeType()) return Fail("hDC NULL");

  // Border b is 1 when any border is asked for. Shadow d is s / 40 clamped to 2 to 6, or a smaller
  // override. At s = 100: d = 2 and h = 100 - 2 - 2 = 96; at s = 300, d would be 7 and is capped
  // at 6.
  const int s = std::clamp(info.Size(), K3DFontInfo::kMinSize, K3DFontInfo::kMaxSize);
  const int b = info.BorderSizeOverride() == 0 ? 0 : 1;
  int d = std::clamp(s / 40, 2, 6);
  if (info.ShadowSizeOverride() >= 0 && info.ShadowSizeOverride() < d)
    d = info.ShadowSizeOverride();
  int h = s - 2 * b - d;

  if (!OpenFace()) return Fail("font NULL");
  // A negative cache means no character width has been worked out. For a width other than 100
  // percent, it is that percentage of the average width at this height: an average of 20 pixels at
  // Width 80 gives 16. A width of 100 stores 0, keeping the face's proportions.
  if (info.CharWidthCache() < 0) {
    if (info.Width() != 100) {
      if (!SetScale(h, 0)) return Fail("font NULL");
      const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
      if (!os2 || os2->xAvgCharWidth <= 0) return Fail("GetTextMetrics failed");
      const int normal = Round26(FT_MulFix(os2->xAvgCharWidth, face_->size->metrics.x_scale));
      info.SetCharWidthCache(std::max(1, info.Width() * normal / 100));
    }
    if (info.CharWidthCache() < 0) info.SetCharWidthCache(0);
  }
  if (!SetScale(h, info.CharWidthCache())) return Fail("font NULL");

  // A caller that asks for the average width gets it without any measuring or rendering.
  if (average) {
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
    if (!os2 || os2->xAvgCharWidth <= 0) return Fail("GetTextMetrics failed");
    *average = Round26(FT_MulFix(os2->xAvgCharWidth, face_->size->metrics.x_scale));
    return true;
  }

  int wt = 0;
  int a = 0;
  if (singleCharacter) {
    const char16_t ch = text.empty() ? u'\0' : text[0];
    Ink ink;
    if (!MeasureGlyph(FT_Get_Char_Index(face_, ch), ink))
      return Fail("GetTextExtentPoint32 failed");
    wt = ink.advance;
    // Digits are trimmed by the shared digit bearings; any other character whose ink is wider than
    // 1 pixel is trimmed to its own ink. Example: advance 20 with minA 2 and minC 1 gives wt = 20
    // - 1 - 2 = 17.
    if (IsDigit(ch)) {
      int minA = 0;
      int minC = 0;
      if (DigitInk(minA, minC)) {
        a = minA;
        wt -= minC;
      }
    } else if (ink.b > 1) {
      a = ink.a;
      wt -= ink.c;
    }
  } else {
    long advance = 0;
    if (!Shape(text, advance)) return Fail("GetTextExtentPoint32 failed");
    wt = Round26(advance);
  }
  // The ink height is limited to the rendered cell, since rounding may make the cell smaller than
  // h.
  h = std::min(h, ascent_ + descent_);
  wt = std::max(0, wt - a);

  r.inkWidth = wt;
  r.inkHeight = std::max(0, h);
  r.border = b;
  r.shadow = d;
  // The block adds the border on both sides and the shadow once to the width, while its height is
  // the full size s.
  r.width = wt + 2 * b + d;
  r.height = s;
  r.levels = nullptr;
  r.stride = 0;
  if (!wantLevels) return true;

  if (int64_t{r.width} * r.height > kMaxBlockPixels) return Fail("BmpAlloc failed");
  int stride = 0;
  // The surface covers only the ink area. Drawing with the pen at -a puts the first ink column at
  // 0, and ascent_ places the baseline.
  uint8_t* surface = fonts->Surface(std::max(1, wt), std::max(1, r.inkHeight), stride);
  if (!surface) return Fail("BmpAlloc failed");
  Render(text, singleCharacter, -a, ascent_, surface, stride, wt, r.inkHeight);
  r.levels = surface;
  r.stride = stride;
  return true;
}

bool K3DSystemFont::Glyph(char16_t character, const K3DFontInfo& info, const uint32_t** pixels,
                          K3DSize& size) {
  return Make(std::u16string_view(&character, 1), info, true, pixels, size);
}

bool K3DSystemFont::StringGlyph(const KString& text, const K3DFontInfo& info,
                                const uint32_t** pixels, K3DSize& size) {
  return Make(text.View(), info, false, pixels, size);
}

bool K3DSystemFont::Make(std::u16string_view text, const K3DFontInfo& info, bool singleCharacter,
                         const uint32_t** pixels, K3DSize& size) {
  Raster r;
  if (!Generate(text, info, singleCharacter, r, pixels != nullptr)) return false;
  size = K3DSize{r.width, r.height};
  if (pixels == nullptr) return true;
  K3DFonts* fonts = Fonts();
  uint32_t* out = fonts->GlyphBuffer(static_cast<size_t>(r.width) * r.height);
  if (out == nullptr) return Fail("GlyphAlloc failed");
  K3DColorRamp ramp;
  const KColorTable& colors = fonts->Colors();
  ramp.Build(colors, info.FaceColor(), info.BorderColor(), fonts->AntiAliasEnable(),
             fonts->BGLight());
  // Coverage goes through the ramp for the face; border, shadow and background take their table
  // pixels.
  Compose<uint32_t>(r, ramp.Threshold(), ramp.Data(), colors.Pixel(info.BorderColor()),
                    colors.Pixel(info.ShadowColor()), colors.Pixel(info.BackgroundColor()), out);
  *pixels = out;
  return true;
}

bool K3DSystemFont::ShrinkToFit(const KString& text, const K3DFontInfo& info, int& width) {
  if (!info.ShrinkToFit()) return false;
  // A width of 0 makes Generate use the face's proportions, so the average it returns is the
  // natural one.
  info.SetCharWidthCache(0);
  Raster r;
  int average = 0;
  if (!Generate(std::u16string_view(), info, false, r, false, &average) || average == 0) {
    info.SetCharWidthCache(-1);
    return false;
  }
  const int normal = std::max(1, average * info.Width() / 100);
  const int narrowest = std::max(1, normal * info.ShrinkLimit() / 100);
  // When the shrink limit leaves no narrower width, no search is made and the cache goes back to
  // unset.
  if (narrowest >= normal) {
    info.SetCharWidthCache(-1);
    return false;
  }
  info.SetCharWidthCache(normal);
  K3DSize size;
  if (!Measure(text, info, size)) {
    info.SetCharWidthCache(-1);
    return false;
  }
  // A text that fits at its normal width keeps that width.
  if (size.width <= width) {
    width = size.width;
    return true;
  }
  // hi is always a width known to be too wide, while lo rises only to widths that fit. Example:
  // narrowest 10, normal 20: 15 fits so lo = 15, 17 does not so hi = 17, 16 fits so lo = 16, and
  // the search stops with the cache at 16.
  int lo = narrowest;
  int hi = normal;
  int fitted = -1;
  do {
    const int mid = lo + (hi - lo) / 2;
    info.SetCharWidthCache(mid);
    if (!Measure(text, info, size)) {
      info.SetCharWidthCache(-1);
      return false;
    }
    if (size.width > width) {
      hi = mid;
    } else {
      fitted = size.width;
      lo = mid;
    }
  } while (lo < hi - 1);
  info.SetCharWidthCache(lo);
  if (fitted < 0) return false;
  width = fitted;
  return true;
}
