/*
 * Interprets the display command stream and draws it onto an in-memory canvas. Feed hands each
 * character to PutChar, which collects a name and an argument between DC2 and DC4; Execute then
 * finds the name in kCommands and calls that member with the raw argument. The commands parse
 * their arguments with Arguments, set up the cell grid, move the current window and change the
 * text and image setups. The draw commands turn cells into pixels and write through Store, which
 * maps logical pixels into the stored, possibly rotated canvas. LayoutFlush copies the canvas to
 * the shown buffer and raises a flag for TakeFlush. SetCanvas and SetContext must come before Feed
 * can draw, and LayoutSetup sets up the grid.
 */
#include "layout/k_video_display.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>

#include "base/k_buffered_file.h"
#include "base/k_file.h"
#include "base/k_number.h"
#include "base/k_x.h"
#include "layout/t_layout_context.h"
#include "render/k_3d_fonts.h"
#include "render/k_bitmap.h"
#include "render/k_bitmaps.h"
#include "render/k_color_table.h"

namespace {

// Cell and pixel arithmetic runs in 64 bits and is kept well inside the
// int range, so that any numbers a sender puts into a window stay harmless.
constexpr int64_t kCoordinateLimit = int64_t{1} << 30;

// Clamps into ±2^30: a cell product near 2^40 becomes 1073741824, so later pixel sums still fit in
// int.
int32_t Saturate(int64_t value) {
  return static_cast<int32_t>(std::clamp(value, -kCoordinateLimit, kCoordinateLimit));
}

}  // namespace

// Reads the arguments of one command from the left. Once one cannot be
// read, neither can any that follow.
class KVideoDisplay::Arguments {
 public:
  // kRead consumed a number; kAbsent found no text left; kBad is sticky, and every later read also
  // reports it.
  enum Result { kRead, kAbsent, kBad };

  explicit Arguments(const KString& text) : text_(text.View()) {}

  // The number must end at a comma or at the end of the text. For "12,5", 12 is read and the comma
  // skipped, then 5, then kAbsent. For "12x,5", every call is kBad.
  Result Number(int32_t& value) {
    if (bad_) return kBad;
    if (pos_ >= text_.size()) return kAbsent;
    size_t at = pos_;
    int32_t number = 0;
    if (!KNumber::ParseInt(text_, at, number) || (at < text_.size() && text_[at] != u',')) {
      bad_ = true;
      return kBad;
    }
    pos_ = at < text_.size() ? at + 1 : at;
    value = number;
    return kRead;
  }

  // The index of the keyword (compared ignoring case with the text up to
  // the next comma), or -1.
  template <size_t N>
  int Keyword(const std::u16string_view (&keywords)[N]) {
    // Unlike Number, a keyword that is missing at the end counts as bad.
    if (bad_ || pos_ >= text_.size()) {
      bad_ = true;
      return -1;
    }
    // The word runs to the next comma, or to the end when there is none.
    const size_t comma = std::min(text_.find(u',', pos_), text_.size());
    const KString word = KString::MakeView(text_.substr(pos_, comma - pos_));
    for (size_t i = 0; i < N; ++i) {
      if (word.EqualsNoCase(keywords[i])) {
        pos_ = comma < text_.size() ? comma + 1 : comma;
        return static_cast<int>(i);
      }
    }
    // An unknown word poisons the reader, so that later arguments are not read from the wrong
    // place.
    bad_ = true;
    return -1;
  }

  // A palette keyword, or R,G,B from the low byte of each number.
  bool Color(KColor& color) {
    // Index i of these names is palette entry i.
    static constexpr std::u16string_view kNames[] = {
        u"Background", u"White", u"LightGray", u"DarkGray", u"Black", u"Red",
        u"Green",      u"Blue",  u"Cyan",      u"Magenta",  u"Yellow"};
    if (bad_ || pos_ >= text_.size()) return false;
    const size_t start = pos_;
    const int index = Keyword(kNames);
    if (index >= 0) {
      color = KColor::Palette(index);
      return true;
    }
    // Only Keyword's own failure is undone here, because a reader that was already bad returned
    // above. The same text is then read again as three numbers.
    bad_ = false;
    pos_ = start;
    int32_t r = 0;
    int32_t g = 0;
    int32_t b = 0;
    if (Number(r) != kRead || Number(g) != kRead || Number(b) != kRead) return false;
    // Only the low byte is kept, so 300 gives 44 and -1 gives 255.
    color = KColor::Rgb(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
    return true;
  }

  // A justification keyword: Left, Center, Right, Top, Bottom.
  bool Justification(int& justification) {
    static constexpr std::u16string_view kNames[] = {u"Left", u"Center", u"Right", u"Top",
                                                     u"Bottom"};
    // Top shares Left's value and Bottom shares Right's, so one reader serves both axes.
    static constexpr int kValues[] = {kLeft, kCenter, kRight, kTop, kBottom};
    const int index = Keyword(kNames);
    if (index < 0) return false;
    justification = kValues[index];
    return true;
  }

 private:
  std::u16string_view text_;
  size_t pos_ = 0;
  bool bad_ = false;
};

// The lookup table for Execute, with names compared ignoring case. Two members end in "Command"
// because a member named TextOptimize or ImageStretch would clash with the nested type of that
// name.
const KVideoDisplay::CommandName KVideoDisplay::kCommands[] = {
    {u"LayoutSetup", &KVideoDisplay::LayoutSetup},
    {u"LayoutBackColor", &KVideoDisplay::LayoutBackColor},
    {u"LayoutFlush", &KVideoDisplay::LayoutFlush},
    {u"Blank", &KVideoDisplay::Blank},
    {u"TextSetup", &KVideoDisplay::TextSetup},
    {u"TextDraw", &KVideoDisplay::TextDraw},
    {u"TextJustify", &KVideoDisplay::TextJustify},
    {u"TextMargins", &KVideoDisplay::TextMargins},
    {u"TextHandling", &KVideoDisplay::TextHandling},
    {u"TextOptimize", &KVideoDisplay::TextOptimizeCommand},
    {u"FontName", &KVideoDisplay::FontName},
    {u"FontSize", &KVideoDisplay::FontSize},
    {u"FontWidth", &KVideoDisplay::FontWidth},
    {u"FontFaceColor", &KVideoDisplay::FontFaceColor},
    {u"FontBorderColor", &KVideoDisplay::FontBorderColor},
    {u"FontShadowColor", &KVideoDisplay::FontShadowColor},
    {u"FontBackColor", &KVideoDisplay::FontBackColor},
    {u"FontBorderSize", &KVideoDisplay::FontBorderSize},
    {u"FontShadowSize", &KVideoDisplay::FontShadowSize},
    {u"ImageSetup", &KVideoDisplay::ImageSetup},
    {u"ImageDraw", &KVideoDisplay::ImageDraw},
    {u"ImageJustify", &KVideoDisplay::ImageJustify},
    {u"ImageStretch", &KVideoDisplay::ImageStretchCommand},
    {u"ImageMargins", &KVideoDisplay::ImageMargins},
};

// An empty window and lastFittedLength -1 mark the slot as holding nothing. Touched skips such
// slots, and DrawText sees a placement mismatch and starts fresh.
void KVideoDisplay::TextOptimize::Invalidate() {
  window = KRect{};
  leftMargin = rightMargin = justification = 0;
  optimize.lastFittedLength = -1;
  optimize.InvalidateEntries();
}

// No context is set yet, so Reset gives the default font a null font list.
KVideoDisplay::KVideoDisplay() {
  Reset();
}

KVideoDisplay::~KVideoDisplay() = default;

bool KVideoDisplay::SetCanvas(int width, int height, int rotation) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;
  // An unknown rotation is treated as none. A board of 800×600 with rotation 1 gives a logical
  // canvas 600 wide and 800 high.
  if (rotation < kRotationOff || rotation > kRotationRight) rotation = kRotationOff;
  const int logicalWidth = rotation == kRotationOff ? width : height;
  const int logicalHeight = rotation == kRotationOff ? height : width;
  if (logicalWidth == width_ && logicalHeight == height_ && rotation == rotation_) return true;
  width_ = logicalWidth;
  height_ = logicalHeight;
  rotation_ = rotation;
  // The pixels are made on first use: copies of a layout kept for undo
  // never draw and should not hold a canvas each.
  pixels_ = {};
  // The cache slots describe glyphs on the old pixels, so they are emptied too.
  shown_ = {};
  for (TextOptimize& slot : caches_) slot.Invalidate();
  return true;
}

// Without a canvas, HasCanvas is false and Feed refuses until the next SetCanvas. The grid and
// setups are kept.
void KVideoDisplay::Release() {
  width_ = height_ = 0;
  rotation_ = kRotationOff;
  pixels_ = {};
  shown_ = {};
  cachesUsed_ = cachesUsedBefore_ = 0;
  for (TextOptimize& slot : caches_) slot.Invalidate();
}

// The pixel count is width × height, which is the same in either orientation. When the size
// already matches, the pixels are kept. If allocation fails, the whole canvas is dropped, so every
// later call fails until SetCanvas.
bool KVideoDisplay::EnsurePixels() {
  if (!HasCanvas()) return false;
  const size_t count = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  if (pixels_.size() == count) return true;
  try {
    pixels_.assign(count, 0);
  } catch (const std::bad_alloc&) {
    Release();
    return false;
  }
  return true;
}

const uint32_t* KVideoDisplay::Pixels() {
  return EnsurePixels() ? pixels_.data() : nullptr;
}

// A failed allocation here returns null but leaves the canvas in place, unlike EnsurePixels.
const uint32_t* KVideoDisplay::ShownPixels() {
  if (!HasCanvas()) return nullptr;
  const size_t count = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  if (shown_.size() != count) {
    try {
      shown_.assign(count, 0);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  return shown_.data();
}

// Coordinates are logical and go through Index. The result is 0 until the pixels have been made.
uint32_t KVideoDisplay::PixelAt(int x, int y) const {
  if (!Canvas().Contains(KPoint{x, y}) || pixels_.empty()) return 0;
  return pixels_[Index(x, y)];
}

uint32_t KVideoDisplay::ShownPixelAt(int x, int y) const {
  if (!Canvas().Contains(KPoint{x, y}) || shown_.empty()) return 0;
  return shown_[Index(x, y)];
}

// Nothing is consumed when this fails, so the caller may feed the same text again later.
bool KVideoDisplay::Feed(std::u16string_view text) {
  if (!HasCanvas() || Fonts() == nullptr || !EnsurePixels()) return false;
  for (const char16_t ch : text) PutChar(ch);
  return true;
}

// state_ is 0 outside a command, 1 while reading the name and 2 after "=". DC2 at any point starts
// over and drops a partial command. DC4 runs whatever was collected, even a name without "=",
// which gets an empty argument. Characters outside a command are dropped, and further "=" signs
// become part of the argument. For example, DC2 "TextDraw=Hi" DC4 draws "Hi".
void KVideoDisplay::PutChar(char16_t ch) {
  switch (ch) {
    case kStart:
      name_.Clear();
      argument_.Clear();
      state_ = 1;
      return;
    case kEnd:
      if (state_ != 0) Execute();
      state_ = 0;
      return;
    default:
      break;
  }
  if (state_ == 1 && ch == u'=') {
    state_ = 2;
  } else if (state_ == 1) {
    name_.Append(ch);  // a fixed string: what does not fit is dropped
  } else if (state_ == 2) {
    argument_.Append(ch);
  }
}

// Reading clears the flag, so each flush is reported once.
bool KVideoDisplay::TakeFlush() {
  const bool flush = flush_;
  flush_ = false;
  return flush;
}

// Store writes without any check, so no command runs without pixels. Unknown names are ignored.
void KVideoDisplay::Execute() {
  if (!EnsurePixels()) return;
  for (const CommandName& command : kCommands) {
    if (name_.EqualsNoCase(command.name)) {
      (this->*command.command)(argument_);
      return;
    }
  }
}

K3DFonts* KVideoDisplay::Fonts() const {
  return context_ != nullptr ? context_->Fonts() : nullptr;
}

// The window goes back to cell 0,0 with both far edges unset. The default text is white on the
// "Background" palette entry, with black border and shadow, text mode 1 ("Auto" in TextHandling)
// and a size of one cell's height. So LayoutSetup must compute the grid before calling this. Both
// one-shot setups are dropped.
void KVideoDisplay::Reset() {
  window_ = Window{};
  layoutBackground_ = KColor::Palette(4);
  TextInfo text;
  text.font.SetFont(KString(u"Arial"), Fonts());
  text.font.SetSize(cellHeight_, Fonts());
  text.font.SetWidth(100);
  text.font.SetShrinkToFit(false);
  text.font.SetShrinkLimit(100);
  text.font.SetFaceColor(KColor::Palette(1));
  text.font.SetBorderColor(KColor::Palette(4));
  text.font.SetShadowColor(KColor::Palette(4));
  text.font.SetBackgroundColor(KColor::Palette(0));
  text.font.SetBorderSizeOverride(-1);
  text.font.SetShadowSizeOverride(-1);
  text.font.SetTextModeOverride(1);
  baseText_ = text;
  textSetup_ = false;
  // This page's slot count becomes the previous one, so that the next page's TextDraws can reuse
  // slots 0 to n-1 in the same order.
  cachesUsedBefore_ = cachesUsed_;
  cachesUsed_ = 0;
  baseImage_ = ImageInfo{};
  imageSetup_ = false;
}

// Take logical width 3 and height 2. Rotated left, logical (0,0) goes to (3-1-0)*2+0 = 4, which is
// row 2, column 0 of the 2-wide stored canvas. Rotated right, it goes to 0*2+(2-1-0) = 1.
// Unrotated, it goes to y*3+x.
size_t KVideoDisplay::Index(int x, int y) const {
  switch (rotation_) {
    case kRotationLeft:
      return static_cast<size_t>(width_ - 1 - x) * static_cast<size_t>(height_) +
             static_cast<size_t>(y);
    case kRotationRight:
      return static_cast<size_t>(x) * static_cast<size_t>(height_) +
             static_cast<size_t>(height_ - 1 - y);
    default:
      return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
  }
}

// With width 10 and 3 columns, cellWidth_ is 3 and extraWidth_ is 1. Columns 0 to 3 then start at
// 0, 4, 7 and 10, so column 0 is 4 pixels wide.
int64_t KVideoDisplay::ColumnStart(int64_t column) const {
  return column * cellWidth_ + std::min<int64_t>(column, extraWidth_);
}

KRect KVideoDisplay::WindowRect(const Window& window) const {
  // A window with an unset far edge covers no pixels.
  if (window.right == kUnset || window.bottom == kUnset) return KRect{};
  // The first EW columns are a pixel wider; the EH rows left at the bottom
  // are never used.
  return KRect{Saturate(ColumnStart(window.left)), Saturate(int64_t{window.top} * cellHeight_),
               Saturate(ColumnStart(int64_t{window.right} + 1) - 1),
               Saturate((int64_t{window.bottom} + 1) * cellHeight_ - 1)};
}

// Column and row count only after both sizes have been read, and row only after column. A width
// read on its own still sets the right edge. Sizes are measured from the new left and top, or from
// the current ones. A negative size leaves that edge as it was, and a size of 0 makes the window
// empty. For "4,2,10,3", left is 10, top 3, right 13 and bottom 4.
void KVideoDisplay::PlaceWindow(const KString& argument, bool oneCell) {
  Arguments in(argument);
  int32_t width = -1;
  int32_t height = -1;
  int32_t column = 0;
  int32_t row = 0;
  if (in.Number(width) == Arguments::kRead && in.Number(height) == Arguments::kRead) {
    if (in.Number(column) == Arguments::kRead) {
      window_.left = column;
      if (in.Number(row) == Arguments::kRead) window_.top = row;
    }
  }
  if (width >= 0) window_.right = Saturate(int64_t{window_.left} + width - 1);
  if (height >= 0) window_.bottom = Saturate(int64_t{window_.top} + height - 1);
  // A Blank with no size given covers exactly one cell.
  if (oneCell && window_.right == kUnset) window_.right = window_.left;
  if (oneCell && window_.bottom == kUnset) window_.bottom = window_.top;
}

// Moves to the cell after the window's right edge on its top row. Past the last column, it wraps
// to column 0 under the window's bottom row: with 8 columns, a window over columns 6 and 7 and
// rows 2 and 3 leads to column 0, row 4. Rows are not bounded; windows below the canvas clip to
// empty in the draw commands.
void KVideoDisplay::Advance() {
  const int32_t right = window_.right == kUnset ? window_.left : window_.right;
  const int32_t bottom = window_.bottom == kUnset ? window_.top : window_.bottom;
  window_.left = Saturate(int64_t{right} + 1);
  if (window_.left >= columns_) {
    window_.left = 0;
    window_.top = Saturate(int64_t{bottom} + 1);
  }
  window_.right = kUnset;
  window_.bottom = kUnset;
}

// The rectangle is inclusive and clipped to the canvas, so a rectangle with right < left writes
// nothing.
void KVideoDisplay::FillRect(const KRect& rect, uint32_t pixel) {
  const KRect area = rect.Intersect(Canvas());
  for (int y = area.top; y <= area.bottom; ++y) {
    for (int x = area.left; x <= area.right; ++x) Store(x, y, pixel);
  }
}

// Bitmap pixels are read relative to (left, top), and only the part inside both the clip and the
// canvas is written.
void KVideoDisplay::CopyImage(const KBitmap& image, int left, int top, const KRect& clip) {
  const KRect area =
      KRect::FromSize(left, top, image.Width(), image.Height()).Intersect(clip).Intersect(Canvas());
  for (int y = area.top; y <= area.bottom; ++y) {
    for (int x = area.left; x <= area.right; ++x) {
      uint8_t r = 0;
      uint8_t g = 0;
      uint8_t b = 0;
      image.GetPixel(x - left, y - top, r, g, b);
      Store(x, y, KColorTable::PixelOf(KColorTable::Rgb{r, g, b}));
    }
  }
}

// The drawing slot and empty slots are skipped. Any other slot whose window overlaps the drawn
// area is emptied, since its glyphs no longer match the canvas.
void KVideoDisplay::Touched(const KRect& rect, const TextOptimize* drawer) {
  for (TextOptimize& slot : caches_) {
    if (&slot == drawer || slot.optimize.lastFittedLength < 0) continue;
    if (!slot.window.Intersect(rect).IsEmpty()) slot.Invalidate();
  }
}

// The block is inclusive and relative to origin, and its pixels are rows of block width. The rows
// start from dest.top, so clipped rows are skipped correctly. Transparent pixels leave the canvas
// as it was.
void KVideoDisplay::PlaceGlyph(KPoint origin, const uint32_t* pixels, const KRect& block) {
  const KRect dest{origin.x + block.left, origin.y + block.top, origin.x + block.right,
                   origin.y + block.bottom};
  const KRect area = dest.Intersect(Canvas());
  const int stride = block.Width();
  for (int y = area.top; y <= area.bottom; ++y) {
    const uint32_t* row = pixels + static_cast<size_t>(y - dest.top) * static_cast<size_t>(stride);
    for (int x = area.left; x <= area.right; ++x) {
      const uint32_t pixel = row[x - dest.left];
      if (pixel != KColorTable::kTransparentPixel) Store(x, y, pixel);
    }
  }
}

// The font is always sized to the window's pixel height.
void KVideoDisplay::DrawText(const KRect& rect, const KString& text, const TextInfo& setup,
                             TextOptimize* slot) {
  K3DFonts* fonts = Fonts();
  if (fonts == nullptr) return;
  K3DFontInfo font = setup.font;
  font.SetSize(rect.Height(), fonts);
  // Transparent parts of the text take the board's background.
  if (font.FaceColor().IsTransparent()) font.SetFaceColor(layoutBackground_);
  if (font.BorderColor().IsTransparent()) font.SetBorderColor(layoutBackground_);
  if (font.ShadowColor().IsTransparent()) font.SetShadowColor(layoutBackground_);
  if (font.BackgroundColor().IsTransparent()) font.SetBackgroundColor(layoutBackground_);

  const int width = rect.Width();
  // Margins never exceed the width: width 3 with margins 2 and 2 gives left 2, right 1 and nothing
  // available.
  int leftMargin = std::min(setup.leftMargin, width);
  int rightMargin = std::min(setup.rightMargin, width - leftMargin);
  const int available = width - leftMargin - rightMargin;
  K3DFontOptimize* optimize = nullptr;
  // A slot last drawn with another placement is emptied before the new placement is recorded. Its
  // flags are cleared so that hit and partialHit describe this draw only.
  if (slot != nullptr) {
    if (!(slot->window == rect) || slot->leftMargin != leftMargin ||
        slot->rightMargin != rightMargin || slot->justification != setup.justification) {
      slot->Invalidate();
    }
    slot->window = rect;
    slot->leftMargin = leftMargin;
    slot->rightMargin = rightMargin;
    slot->justification = setup.justification;
    optimize = &slot->optimize;
    optimize->ClearFlags();
  }

  // Fit gets a copy of the text and the available width in `used`, and leaves the width it takes
  // there. Empty text or a failed fit counts as 0, so the whole width is slack.
  KString fitted = text;
  int used = available;
  if (text.IsEmpty() || !fonts->Fit(fitted, font, used, optimize)) used = 0;
  // With 20 available and 15 used, Center adds 2 left and 3 right, Right adds 5 left, and anything
  // else adds 5 right.
  const int slack = available - used;
  if (setup.justification == kCenter) {
    leftMargin += slack / 2;
    rightMargin += slack - slack / 2;
  } else if (setup.justification == kRight) {
    leftMargin += slack;
  } else {
    rightMargin += slack;
  }
  if (used > 0) {
    const KPoint origin{rect.left + leftMargin, rect.top};
    fonts->Draw(
        fitted, font,
        [this, origin](const uint32_t* pixels, const KRect& block) {
          PlaceGlyph(origin, pixels, block);
          return true;
        },
        optimize);
  }
  // When the glyphs were reused, the margins are not refilled. Only a full hit leaves the canvas
  // as it was, so only then are other slots left alone.
  lastTextReused_ = optimize != nullptr && (optimize->hit || optimize->partialHit);
  if (!lastTextReused_ && !font.BackgroundColor().IsTransparent()) {
    const uint32_t pixel = fonts->Colors().Pixel(font.BackgroundColor());
    FillRect(KRect{rect.left, rect.top, rect.left + leftMargin - 1, rect.bottom}, pixel);
    FillRect(KRect{rect.right - rightMargin + 1, rect.top, rect.right, rect.bottom}, pixel);
  }
  if (optimize == nullptr || !optimize->hit) Touched(rect, slot);
}

void KVideoDisplay::DrawImage(const KRect& rect, const KString& file, const ImageInfo& setup) {
  std::unique_ptr<KBitmaps> frames;
  const KBitmap* image = nullptr;
  KString path;
  // The name comes from the feed: it is read inside the home only.
  if (file.Length() > 4 && context_ != nullptr &&
      context_->FeedPicturePath(file, KString(), path, refusedPicture_)) {
    KBufferedFile in(path, kImageBufferBytes);
    try {
      frames =
          std::make_unique<KBitmaps>(KBitmap::kDisplayFormat, KBitmap::kHeap, context_->Settings());
      in.Open(KFile::kRead, KFile::kOpenExisting);
      frames->Load(in);
      in.Close();
      const KBitmap* first = frames->First();
      if (first != nullptr && first->HasPixels() && first->Width() >= 1 && first->Height() >= 1)
        image = first;
    } catch (const KX&) {
      if (in.OpenFailure() == KFile::kNotRegularFile)
        TLayoutContext::LogUnreadablePicture(path, refusedPicture_);
      image = nullptr;
    } catch (const std::bad_alloc&) {
      image = nullptr;
    }
  }
  // Without fonts, the built-in color table still gives a background pixel.
  const KColorTable& colors = Fonts() != nullptr ? Fonts()->Colors() : KColorTable::BuiltIn();
  const uint32_t background = colors.Pixel(layoutBackground_);
  // Every image draw, even a background-only one, empties the text slots it overlaps.
  Touched(rect, nullptr);
  if (image == nullptr) {
    FillRect(rect, background);
    return;
  }
  // Negative margins are ignored. Margins that swallow the window leave only the background.
  KRect area = rect;
  if (setup.leftMargin > 0) area.left = Saturate(int64_t{area.left} + setup.leftMargin);
  if (setup.rightMargin > 0) area.right = Saturate(int64_t{area.right} - setup.rightMargin);
  if (setup.topMargin > 0) area.top = Saturate(int64_t{area.top} + setup.topMargin);
  if (setup.bottomMargin > 0) area.bottom = Saturate(int64_t{area.bottom} - setup.bottomMargin);
  if (area.IsEmpty()) {
    FillRect(rect, background);
    return;
  }
  const int areaWidth = area.Width();
  const int areaHeight = area.Height();
  std::unique_ptr<KBitmap> scaled;
  if (setup.stretch != kStretchOff &&
      (image->Width() != areaWidth || image->Height() != areaHeight)) {
    int64_t targetWidth = areaWidth;
    int64_t targetHeight = areaHeight;
    // A 100×50 image in a 60×60 area: byHeight 120 is not below 60, byWidth 30 is, so the target
    // is 60×30. A 50×100 image gives 30×60. Stretch On takes the area's size as it is.
    if (setup.stretch == kStretchKeepAspect) {
      const int64_t byHeight = int64_t{image->Width()} * areaHeight / image->Height();
      const int64_t byWidth = int64_t{image->Height()} * areaWidth / image->Width();
      if (byHeight < areaWidth) {
        targetWidth = byHeight;
      } else if (byWidth < areaHeight) {
        targetHeight = byWidth;
      }
    }
    // A target the scaler refuses (a side of 0 or above 16384) keeps the
    // picture as it is.
    if (targetWidth >= 1 && targetHeight >= 1 && targetWidth <= KBitmap::kMaxSide &&
        targetHeight <= KBitmap::kMaxSide) {
      scaled = image->Scale(static_cast<int>(targetWidth), static_cast<int>(targetHeight));
      // A failed scale keeps the unscaled picture.
      if (scaled) image = scaled.get();
    }
  }
  // The background is filled first when margins or a smaller picture leave part of the window
  // uncovered. A larger picture is clipped to the area by CopyImage.
  if (!(area == rect) || image->Width() < areaWidth || image->Height() < areaHeight)
    FillRect(rect, background);
  // Left and Top keep the area's start. With area width 60 and image width 30, Center adds 15 and
  // Right starts at area.right-29. A picture larger than the area gets a negative Center offset
  // and is cut on both sides.
  int left = area.left;
  if (setup.horizontal == kCenter) left += (areaWidth - image->Width()) / 2;
  if (setup.horizontal == kRight) left = area.right - image->Width() + 1;
  int top = area.top;
  if (setup.vertical == kCenter) top += (areaHeight - image->Height()) / 2;
  if (setup.vertical == kBottom) top = area.bottom - image->Height() + 1;
  CopyImage(*image, left, top, area);
}

// The commands.

void KVideoDisplay::LayoutSetup(const KString& argument) {
  // Columns are clamped to 1 to the width and rows to 1 to the height. Rows are read only after
  // columns, and a value not given keeps the previous one. The cells are always recomputed from
  // the current canvas: height 25 with 4 rows gives cells 6 high with 1 row of pixels left over.
  // Reset must follow so the default font takes the new cell height.
  Arguments in(argument);
  int32_t columns = 0;
  int32_t rows = 0;
  if (in.Number(columns) == Arguments::kRead) {
    columns_ = std::clamp(columns, 1, std::max(width_, 1));
    if (in.Number(rows) == Arguments::kRead) rows_ = std::clamp(rows, 1, std::max(height_, 1));
  }
  cellWidth_ = width_ / columns_;
  cellHeight_ = height_ / rows_;
  extraWidth_ = width_ - cellWidth_ * columns_;
  extraHeight_ = height_ - cellHeight_ * rows_;
  Reset();
}

void KVideoDisplay::LayoutBackColor(const KString& argument) {
  Arguments in(argument);
  KColor color;
  // A color that cannot be read leaves the background unchanged.
  if (in.Color(color)) layoutBackground_ = color;
}

void KVideoDisplay::LayoutFlush(const KString& /*argument*/) {
  // What is shown is the canvas as it stands now; later commands of the
  // same packet wait for the next flush.
  if (ShownPixels() != nullptr) shown_ = pixels_;
  // The flag is raised even when no shown copy could be made.
  flush_ = true;
}

void KVideoDisplay::Blank(const KString& argument) {
  // Moves past one cell, or the given size, without drawing.
  PlaceWindow(argument, true);
  Advance();
}

// The base setup is copied, so that Text and Font commands up to the next TextDraw change only
// that one draw. Without a TextSetup, they change the base setup until the next Reset.
void KVideoDisplay::TextSetup(const KString& argument) {
  PlaceWindow(argument, false);
  tempText_ = baseText_;
  textSetup_ = true;
}

void KVideoDisplay::TextDraw(const KString& argument) {
  // With no width given, the window is one cell per character: "Hello" at column 2 covers columns
  // 2 to 6. Empty text leaves right at left-1, so nothing is drawn and Advance stays in place.
  if (window_.right == kUnset)
    window_.right = Saturate(int64_t{window_.left} + argument.Length() - 1);
  if (window_.bottom == kUnset) window_.bottom = window_.top;
  const TextInfo& setup = Text();
  TextOptimize* slot = nullptr;
  // The n-th optimizing TextDraw since the last Reset gets slot n, so reuse works when a page
  // repeats the same order of draws. Past 128 draws, nothing is cached.
  if (setup.optimize && cachesUsed_ < kTextCaches) {
    slot = &caches_[static_cast<size_t>(cachesUsed_)];
    // Past the slots of the previous page the slot holds something older.
    if (cachesUsed_ >= cachesUsedBefore_) slot->Invalidate();
    ++cachesUsed_;
  }
  lastTextReused_ = false;
  // A window reaching beyond the canvas is cut to it first: otherwise a
  // sender's stray numbers would have glyphs and pictures made at sizes no
  // board shows.
  const KRect rect = WindowRect(window_).Intersect(Canvas());
  if (!rect.IsEmpty()) DrawText(rect, argument, setup, slot);
  // The one-shot setup applies to this draw only.
  textSetup_ = false;
  Advance();
}

void KVideoDisplay::TextJustify(const KString& argument) {
  Arguments in(argument);
  int justification = 0;
  // Only one keyword is read, and Top or Bottom are accepted with Left's and Right's values.
  if (in.Justification(justification)) Text().justification = justification;
}

// Negative margins are ignored, and the right margin is optional.
void KVideoDisplay::TextMargins(const KString& argument) {
  Arguments in(argument);
  int32_t left = 0;
  int32_t right = 0;
  if (in.Number(left) != Arguments::kRead) return;
  if (left >= 0) Text().leftMargin = left;
  if (in.Number(right) == Arguments::kRead && right >= 0) Text().rightMargin = right;
}

void KVideoDisplay::TextHandling(const KString& argument) {
  static constexpr std::u16string_view kModes[] = {u"Character", u"Auto", u"String"};
  Arguments in(argument);
  // The keyword's index, 0 to 2, is the mode itself.
  const int mode = in.Keyword(kModes);
  if (mode >= 0) Text().font.SetTextModeOverride(mode);
}

void KVideoDisplay::TextOptimizeCommand(const KString& argument) {
  static constexpr std::u16string_view kSwitch[] = {u"Off", u"On"};
  Arguments in(argument);
  const int on = in.Keyword(kSwitch);
  if (on >= 0) Text().optimize = on == 1;
}

// The whole argument is the name, commas included, and only fonts in the list are taken.
void KVideoDisplay::FontName(const KString& argument) {
  const K3DFonts* fonts = Fonts();
  if (fonts != nullptr && fonts->Find(argument) != nullptr) Text().font.SetFont(argument, fonts);
}

void KVideoDisplay::FontSize(const KString& argument) {
  Arguments in(argument);
  int32_t size = 0;
  if (in.Number(size) == Arguments::kRead) Text().font.SetSize(size, Fonts());
}

// A width alone turns shrinking off. A width and a limit turn it on with that limit. A bad second
// value keeps the shrink settings but the new width.
void KVideoDisplay::FontWidth(const KString& argument) {
  Arguments in(argument);
  int32_t width = 0;
  int32_t limit = 0;
  if (in.Number(width) != Arguments::kRead) return;
  K3DFontInfo& font = Text().font;
  font.SetWidth(width);
  switch (in.Number(limit)) {
    case Arguments::kRead:
      font.SetShrinkToFit(true);
      font.SetShrinkLimit(limit);
      break;
    case Arguments::kAbsent:
      font.SetShrinkToFit(false);
      break;
    case Arguments::kBad:
      break;
  }
}

void KVideoDisplay::FontFaceColor(const KString& argument) {
  Arguments in(argument);
  KColor color;
  if (in.Color(color)) Text().font.SetFaceColor(color);
}

void KVideoDisplay::FontBorderColor(const KString& argument) {
  Arguments in(argument);
  KColor color;
  if (in.Color(color)) Text().font.SetBorderColor(color);
}

void KVideoDisplay::FontShadowColor(const KString& argument) {
  Arguments in(argument);
  KColor color;
  if (in.Color(color)) Text().font.SetShadowColor(color);
}

void KVideoDisplay::FontBackColor(const KString& argument) {
  Arguments in(argument);
  KColor color;
  if (in.Color(color)) Text().font.SetBackgroundColor(color);
}

void KVideoDisplay::FontBorderSize(const KString& argument) {
  Arguments in(argument);
  int32_t size = 0;
  if (in.Number(size) == Arguments::kRead) Text().font.SetBorderSizeOverride(size);
}

void KVideoDisplay::FontShadowSize(const KString& argument) {
  Arguments in(argument);
  int32_t size = 0;
  if (in.Number(size) == Arguments::kRead) Text().font.SetShadowSizeOverride(size);
}

void KVideoDisplay::ImageSetup(const KString& argument) {
  // Same as TextSetup: the copy serves the next ImageDraw only.
  PlaceWindow(argument, false);
  tempImage_ = baseImage_;
  imageSetup_ = true;
}

void KVideoDisplay::ImageDraw(const KString& argument) {
  // Without a size, the picture fills one cell. The whole argument is the file name.
  if (window_.right == kUnset) window_.right = window_.left;
  if (window_.bottom == kUnset) window_.bottom = window_.top;
  const KRect rect = WindowRect(window_).Intersect(Canvas());
  if (!rect.IsEmpty()) DrawImage(rect, argument, Image());
  imageSetup_ = false;
  Advance();
}

void KVideoDisplay::ImageJustify(const KString& argument) {
  Arguments in(argument);
  int horizontal = 0;
  int vertical = 0;
  // Keywords are not checked per axis, so "Top" given for horizontal means Left.
  if (!in.Justification(horizontal)) return;
  Image().horizontal = horizontal;
  if (in.Justification(vertical)) Image().vertical = vertical;
}

void KVideoDisplay::ImageStretchCommand(const KString& argument) {
  static constexpr std::u16string_view kModes[] = {u"Off", u"On", u"OnKA"};
  Arguments in(argument);
  const int mode = in.Keyword(kModes);
  // The keyword's index, 0 to 2, matches ImageStretch.
  if (mode >= 0) Image().stretch = mode;
}

void KVideoDisplay::ImageMargins(const KString& argument) {
  Arguments in(argument);
  int32_t margin = 0;
  int ImageInfo::*const kMargins[] = {&ImageInfo::leftMargin, &ImageInfo::rightMargin,
                                      &ImageInfo::topMargin, &ImageInfo::bottomMargin};
  // Read in the order left, right, top, bottom, stopping at the first value that is missing or
  // bad. A negative value skips only its field: "5,-1,3" sets left 5 and top 3.
  for (int ImageInfo::*const field : kMargins) {
    if (in.Number(margin) != Arguments::kRead) return;
    if (margin >= 0) Image().*field = margin;
  }
}
