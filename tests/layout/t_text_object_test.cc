/*
 * Tests the layout's text object: its defaults, how line count, line spacing and font size set its
 * height, how a format string takes a value, which calls ask for redraws or mark the layout
 * modified, rescaling and cloning. The first group uses the shared LayoutTest fixture and its
 * redraws list. The second group, TextChangeTest, loads a bundled font so glyph widths are known,
 * and checks that a new value reports only the rectangle of the characters that changed, or the
 * whole object when the text moves. Its Set helper feeds a value through a TField and returns the
 * last area reported, which the tests compare with rectangles built from Width.
 */
#include "layout/t_text_object.h"

#include <gtest/gtest.h>

#include <string>

#include "layout/t_layout.h"
#include "layout/t_trigger.h"
#include "render/k_3d_fonts.h"
#include "render/k_3d_system_font.h"
#include "sources/t_field.h"
#include "tests/layout/layout_fixture.h"

namespace {

using TextObjectTest = LayoutTest;

// Runs the static formatter on UTF-8 arguments and converts the result back, so the cases below
// can be written as plain string literals.
std::string Format(const char* format, const char* value) {
  return TLayoutObject::FormatValue(KString(format), KString(value)).ToUtf8();
}

// A bare object outside any layout starts with the plain "%s" format, so it shows its value
// unchanged.
TEST_F(TextObjectTest, NewTextObjectsShowTheirValue) {
  TTextObject text;
  EXPECT_TRUE(text.IsDynamic());
  EXPECT_EQ(text.Text(), KString(u"%s"));
  EXPECT_EQ(text.Lines(), 1);
  EXPECT_EQ(text.Size(), (KPoint{150, 50}));
  EXPECT_EQ(text.Font().Size(), K3DFontInfo::kFallbackSize);
}

TEST_F(TextObjectTest, LinesAreClampedAndDecideTheHeight) {
  TLayout layout(context);
  auto* text = static_cast<TTextObject*>(layout.NewObject(TLayoutContext::kText));
  // 0 is raised to 1, which is already the count, so nothing changes and the call reports false.
  EXPECT_FALSE(text->SetLines(0));
  EXPECT_EQ(text->Lines(), 1);
  EXPECT_TRUE(text->SetLines(40));
  // 40 is cut to the ceiling of 25; the count still changed from 1, so the call reports true.
  EXPECT_EQ(text->Lines(), 25);

  K3DFontInfo font = text->Font();
  font.SetSize(34, nullptr);
  text->SetFont(font);
  text->SetLines(3);
  text->SetLineSpacing(6);
  // Three lines of 34 with two gaps of 6: 3 × 34 + 2 × 6 = 114.
  EXPECT_EQ(text->Size().y, 114);
  text->SetLineSpacing(-40);  // counts as -34
  // With each gap limited to minus one line height: 3 × 34 + 2 × (−34) = 34.
  EXPECT_EQ(text->Size().y, 34);
  // The asked height is ignored; the width is kept.
  text->SetSize(300, 999);
  EXPECT_EQ(text->Size(), (KPoint{300, 34}));
  text->SetLines(1);
  text->SetLineSpacing(0);
  font.SetSize(10, nullptr);
  EXPECT_TRUE(text->SetFont(font));
  // The second call passes the same font, so it reports no change.
  EXPECT_FALSE(text->SetFont(font));
  // One line of 10 with no spacing gives a height of exactly 10.
  EXPECT_EQ(text->Size().y, 10);
}

TEST_F(TextObjectTest, FontChangesIncludeTheOverrides) {
  TLayout layout(context);
  auto* text = static_cast<TTextObject*>(layout.NewObject(TLayoutContext::kText));
  K3DFontInfo font = text->Font();
  layout.ClearModified();
  // Setting an equal font changes nothing, so the layout stays unmodified; only the text mode
  // override on the next call differs, and that alone counts as a change.
  EXPECT_FALSE(text->SetFont(font));
  EXPECT_FALSE(layout.IsModified());
  font.SetTextModeOverride(2);
  EXPECT_TRUE(text->SetFont(font));
  EXPECT_TRUE(layout.IsModified());
}

TEST_F(TextObjectTest, FormattingPutsTheValueInAndReadsNothingElse) {
  EXPECT_EQ(Format("Lane %s", "4"), "Lane 4");
  EXPECT_EQ(Format("Results", "4"), "Results");
  EXPECT_EQ(Format("100%% %s", "done"), "100% done");
  // Every %s takes the same single value.
  EXPECT_EQ(Format("%s-%s", "x"), "x-x");
  // Other conversions stay as written: nothing beyond the one value is read.
  EXPECT_EQ(Format("%d %5s %n %", "7"), "%d %5s %n %");
  EXPECT_EQ(Format("", "7"), "");

  // Longer results are cut at the buffer's end.
  const std::string longValue(5000, 'v');
  // "%s%s" with 5000 characters would give 10000, which is cut to kFormatLength.
  const KString& cut = TLayoutObject::FormatValue(KString("%s%s"), KString(longValue.c_str()));
  EXPECT_EQ(cut.Length(), TLayoutObject::kFormatLength);
  const std::string manyPercent(10000, '%');
  // 10000 percent signs pair into 5000 literal signs, more than fit, so the result stops at 4096.
  EXPECT_EQ(TLayoutObject::FormatValue(KString(manyPercent.c_str()), KString()).Length(), 4096);
}

TEST_F(TextObjectTest, ValuesRedrawEveryTimeAndHiddenTextsShowNothing) {
  TLayout layout(context);
  auto* text = static_cast<TTextObject*>(layout.NewObject(TLayoutContext::kText));
  text->SetText(KString(u"Lane %s"));
  layout.ClearModified();
  redraws.clear();
  // A null value formats as empty, leaving "Lane " with its trailing space.
  text->SetValue(nullptr);
  text->SetValue(nullptr);
  // Each SetValue asks for one redraw even when the value is unchanged.
  EXPECT_EQ(redraws.size(), 2u);
  // A value is not an edit.
  EXPECT_FALSE(layout.IsModified());
  EXPECT_EQ(text->DisplayText().ToUtf8(), "Lane ");
  text->SetTrigger(KString(u"Show"));
  // Once a trigger is set, the text shows nothing until that trigger is on; "SHOW" turning it on
  // shows the trigger name is matched without regard to case.
  EXPECT_EQ(text->DisplayText().ToUtf8(), "");
  layout.OnTrigger(TTrigger(KString(u"SHOW"), TTrigger::kOn));
  EXPECT_EQ(text->DisplayText().ToUtf8(), "Lane ");
}

TEST_F(TextObjectTest, RescaleScalesTheFontWithTheHeight) {
  TLayout layout(context);
  auto* big = static_cast<TTextObject*>(layout.NewObject(TLayoutContext::kText));
  auto* small = static_cast<TTextObject*>(layout.NewObject(TLayoutContext::kText));
  K3DFontInfo font = big->Font();
  font.SetSize(60, nullptr);
  big->SetFont(font);
  font.SetSize(16, nullptr);
  small->SetFont(font);
  // Only the height halves, from 480 to 240, so the big font and its one-line height go from 60 to
  // 30, and the small font's 8 is raised to the floor of 10.
  ASSERT_TRUE(layout.Rescale({640, 480}, {640, 240}));
  EXPECT_EQ(big->Font().Size(), 30);
  EXPECT_EQ(big->Size().y, 30);
  EXPECT_EQ(small->Font().Size(), 10);  // never below 10
  EXPECT_EQ(big->Position(), (KPoint{10, 5}));
}

TEST_F(TextObjectTest, CopiesCarryEveryTextProperty) {
  TTextObject original;
  K3DFontInfo font;
  font.SetFont(KString(u"DejaVu Sans"), nullptr);
  font.SetFaceColor(KColor::Rgb(9, 8, 7));
  original.SetFont(font);
  original.SetJustification(TTextObject::kRight);
  original.SetLines(2);
  original.SetLineSpacing(-3);
  original.SetText(KString(u"Time %s"));
  original.SetValue(nullptr);
  // The second argument becomes the copy's id.
  std::unique_ptr<TLayoutObject> copy = original.Clone(nullptr, 9);
  auto* text = static_cast<TTextObject*>(copy.get());
  EXPECT_EQ(text->Id(), 9);
  EXPECT_EQ(text->Font(), font);
  // kRight compares equal to 2.
  EXPECT_EQ(text->Justification(), 2);
  EXPECT_EQ(text->Lines(), 2);
  EXPECT_EQ(text->LineSpacing(), -3);
  EXPECT_EQ(text->Text(), KString(u"Time %s"));
  EXPECT_EQ(text->Size(), original.Size());
}

}  // namespace

namespace {

// With the bundled box font, a value that only changes some characters
// redraws just their blocks; anything that moves the text redraws it all.
class TextChangeTest : public LayoutTest {
 protected:
  // The font file is registered once for the whole suite; each test then adds it to its own font
  // list under the name "Box".
  static void SetUpTestSuite() { ASSERT_TRUE(K3DFonts::AddFontFile(kFont)); }
  void SetUp() override {
    LayoutTest::SetUp();
    fonts_.Append(new K3DSystemFont(KString("Box"), kFont));
    context.SetFonts(&fonts_);
    text_ = static_cast<TTextObject*>(layout_.NewObject(TLayoutContext::kText));
    K3DFontInfo info;
    info.SetFont(KString("Box"), &fonts_);
    info.SetSize(40, &fonts_);
    text_->SetFont(info);
    text_->SetPosition(100, 20);
    // A 400 × 40 box at (100, 20) gives every redraw rectangle a top of 20 and an inclusive bottom
    // of 20 + 40 − 1 = 59.
    text_->SetSize(400, 40);
  }
  // Clears areas first, so the returned rectangle comes from this value alone; an empty rectangle
  // means nothing was reported.
  KRect Set(const char* value) {
    TField field(nullptr);
    field.SetMatch(KString(value).View());
    areas.clear();
    text_->SetValue(&field);
    return areas.empty() ? KRect{} : areas.back();
  }
  // Measures with the object's own font, so widths match the ones the object lays out.
  int Width(const char* text) { return fonts_.MeasureWidth(KString(text), text_->Font()); }

  static inline const std::string kFont =
      std::string(TELVANE_TEST_DATA) + "/fonts/telvane-test.ttf";
  K3DFonts fonts_;
  TLayout layout_{context};
  TTextObject* text_ = nullptr;
};

TEST_F(TextChangeTest, ARunningClockRedrawsOnlyItsChangedDigits) {
  Set("1:23.45");
  const KRect last = Set("1:23.46");
  // From "1:23.45" only the last digit changed: the area starts after the width of the kept
  // "1:23.4" and ends one pixel before the end of the whole text.
  EXPECT_EQ(last, (KRect{100 + Width("1:23.4"), 20, 100 + Width("1:23.46") - 1, 59}));
  const KRect two = Set("1:23.57");
  // Two digits changed, so the kept prefix is "1:23.".
  EXPECT_EQ(two.left, 100 + Width("1:23."));
  EXPECT_EQ(two.right, 100 + Width("1:23.57") - 1);
  // The same value again still reports a change, of nothing.
  EXPECT_TRUE(Set("1:23.57").IsEmpty());
  EXPECT_EQ(areas.size(), 1u);
  // Centred, the blocks sit where the centred text puts them.
  text_->SetJustification(TTextObject::kCentre);
  // Centred text starts at half the free width, and the changed block is shifted by that same
  // offset.
  const int offset = (400 - Width("1:23.57")) / 2;
  EXPECT_EQ(Set("1:23.58"),
            (KRect{100 + offset + Width("1:23.5"), 20, 100 + offset + Width("1:23.58") - 1, 59}));
}

TEST_F(TextChangeTest, LongAndRightJustifiedTextsRedrawOnlyTheirChange) {
  // Longer than the 63 characters a short text is fitted in.
  text_->SetSize(4000, 40);
  // 70 eights and ":23.45" make 76 characters, longer than the 63 a short text is fitted in.
  std::string line = std::string(70, '8') + ":23.45";
  ASSERT_LT(Width(line.c_str()), 4000);
  Set(line.c_str());
  line.back() = '6';
  const std::string kept = line.substr(0, line.size() - 1);
  EXPECT_EQ(Set(line.c_str()),
            (KRect{100 + Width(kept.c_str()), 20, 100 + Width(line.c_str()) - 1, 59}));
  // Too long for the object: no part of it can be kept.
  text_->SetSize(400, 40);
  line.back() = '7';
  // At a width of 400 the text overflows, so the whole object rectangle is reported.
  EXPECT_EQ(Set(line.c_str()), text_->Rect());
  // Right justified, as a board's times are.
  text_->SetJustification(TTextObject::kRight);
  Set("1:23.45");
  // Right-justified text starts at the free width, 400 minus the text's width.
  const int offset = 400 - Width("1:23.46");
  EXPECT_EQ(Set("1:23.46"),
            (KRect{100 + offset + Width("1:23.4"), 20, 100 + offset + Width("1:23.46") - 1, 59}));
}

TEST_F(TextChangeTest, TextsThatMoveRedrawTheWholeObject) {
  Set("1:23.45");
  // Any change in length, total width or line count moves glyphs, so each of these values redraws
  // the whole rectangle.
  EXPECT_EQ(Set("1:23.456"), text_->Rect());  // another length
  EXPECT_EQ(Set("1:2W.456"), text_->Rect());  // another width
  text_->SetLines(2);
  EXPECT_EQ(Set("1:2W.457"), text_->Rect());  // several lines
}

}  // namespace
