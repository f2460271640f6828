// The stored form of layouts: the bytes written, every accepted version,
// and damaged input.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/k_memory_stream.h"
#include "base/k_record.h"
#include "base/k_x.h"
#include "layout/t_bitmap_object.h"
#include "layout/t_layout.h"
#include "layout/t_text_object.h"
#include "layout/t_trigger.h"
#include "layout/t_video_display_object.h"
#include "render/k_3d_fonts.h"
#include "render/k_3d_system_font.h"
#include "tests/layout/layout_fixture.h"
#include "tests/render/display_fixture.h"

namespace {

// Builds records field by field, for versions the writer no longer makes.
class Bytes {
 public:
  // Appends one 32-bit word; each builder call returns the builder so that a whole record can be
  // written as one chain.
  Bytes& Int(int32_t value) {
    stream_.WriteInt32(value);
    return *this;
  }
  // Goes through the real string writer, which tags the string 0x10010005 and stores 16-bit
  // characters, as StringsAreWrittenWide checks.
  Bytes& Str(const char* text) {
    KRecord::StoreString(stream_, KString(text));
    return *this;
  }
  // Writes the 8-bit string form by hand: tag 0x10005, the length, then one byte per character
  // with no terminator, for records that predate wide strings.
  Bytes& Str8(const char* text) {
    stream_.WriteInt32(0x10005);
    stream_.WriteInt32(static_cast<int32_t>(std::strlen(text)));
    for (const char* at = text; *at; ++at) stream_.WriteByte(static_cast<uint8_t>(*at));
    return *this;
  }
  // A colour is stored as a tag word followed by the value; the tag defaults to 0x1000A, and
  // Version34 also passes 0x30006.
  Bytes& Color(uint32_t value, int32_t tag = 0x1000A) {
    return Int(tag).Int(static_cast<int32_t>(value));
  }
  // A common record of the given version for an object at (1, 2), 30 x 40.
  Bytes& Common(int32_t version, int32_t id, int32_t flags, int32_t legacyDynamic,
                const char* field) {
    // The fields in order: version, id, flags, x 1, y 2, width 30, height 40, the legacy dynamic
    // word and the field name.
    Int(version).Int(id).Int(flags).Int(1).Int(2).Int(30).Int(40).Int(legacyDynamic).Str(field);
    return *this;
  }
  Bytes& Font() {
    // A font record opening with tag 0x1000F and size 20; Version33 reads the 20 back through
    // Font().Size().
    Int(0x1000F).Int(20).Color(1).Color(4).Color(4).Str("").Color(0).Int(0).Int(50).Int(100);
    return *this;
  }
  std::vector<uint8_t> Data() const { return stream_.Bytes(); }

 private:
  KMemoryStream stream_;
};

// Returns LoadContent's code unchanged: the tests expect 0 on success, 3009 for refused versions,
// 3010 for unknown classes and 3004 for cut input.
int Load(TLayout& layout, const std::vector<uint8_t>& bytes) {
  KMemoryStream stream(bytes);
  return layout.LoadContent(stream);
}

std::vector<uint8_t> Store(const TLayout& layout) {
  KMemoryStream stream;
  layout.StoreContent(stream);
  return stream.Bytes();
}

// A layout with every kind of object and every stored property set away
// from its default.
void Fill(TLayout& layout) {
  layout.SetBackground(KColor::Rgb(0x12, 0x34, 0x56));
  layout.SetSourceMode(1);
  layout.SetSourceSelected(0, true);
  // Selecting sources 0 and 31 sets the lowest and highest bits, so the reloaded mask is
  // 0x80000001.
  layout.SetSourceSelected(31, true);
  layout.SetReservedWord(77);

  auto* text = static_cast<TTextObject*>(layout.NewObject(TLayoutServices::kText));
  K3DFontInfo font;
  font.SetFont(KString(u"Liberation Sans"));
  font.SetSize(48);
  font.SetWidth(80);
  font.SetShrinkToFit(true);
  font.SetShrinkLimit(30);
  font.SetFaceColor(KColor::Palette(10));
  font.SetBorderColor(KColor::Rgb(1, 2, 3));
  font.SetShadowColor(KColor::Palette(0));
  font.SetBackgroundColor(KColor::Palette(5));
  text->SetFont(font);
  text->SetJustification(TTextObject::kCentre);
  text->SetLines(2);
  text->SetLineSpacing(-4);
  text->SetText(KString(u"Lane %s \u00e9\u4e2d"));
  text->SetTrigger(KString(u"Results"));
  text->SetTriggerTime(2500);
  text->SetLocalOverride(true);
  text->SetSourceMode(1);
  text->SetSourceSelected(5, true);
  text->SetField(KString(u"Lane"));
  text->SetPosition(-20, 300);

  auto* bitmap = static_cast<TBitmapObject*>(layout.NewObject(TLayoutServices::kBitmap));
  bitmap->SetFile(KString(u"logo.tga"));
  bitmap->SetStretch(TLayoutObject::kStretchKeepAspect);
  bitmap->SetDynamic(true);
  bitmap->SetField(KString(u"Flag"));
  bitmap->SetPattern(KString(u"flags/%s.gif"));
  bitmap->SetDirectory(KString(u"/srv/pictures"));
  bitmap->SetBlackTransparent(false);
  bitmap->SetSpeed(-150);
  bitmap->SetSelected(true);
  bitmap->SetSize(640, 12);

  auto* video = static_cast<TVideoDisplayObject*>(layout.NewObject(TLayoutServices::kVideoDisplay));
  video->SetRotation(TVideoDisplayObject::kRotationRight);
  video->SetBlackTransparent(true);
  video->SetPosition(0, 0);
  // Creating and deleting a fourth object moves the id counter to 4 while three objects remain,
  // which checks that the counter is stored on its own rather than taken from the object count.
  layout.DeleteObject(layout.NewObject(TLayoutServices::kText));  // the counter runs ahead
}

using LayoutFormatTest = LayoutTest;

const std::string kBoxFont = std::string(TELVANE_TEST_DATA) + "/fonts/telvane-test.ttf";

TEST_F(LayoutFormatTest, AnEmptyLayoutIsNineWords) {
  TLayout layout;
  const std::vector<uint8_t> bytes = Store(layout);
  // An empty layout stores nine 32-bit words: version 0x30005, two header words, the object list
  // tag 0x10007 with count 0, the background as colour tag 0x1000A with value 7, and two trailing
  // words.
  ASSERT_EQ(bytes.size(), 36u);
  const std::vector<int32_t> expected = {0x30005, 0, 0, 0x10007, 0, 0x1000A, 7, 0, 0};
  std::vector<int32_t> words(9);
  // The bytes are copied into native words, so the comparison matches only where the host's byte
  // order is the one the writer uses.
  std::memcpy(words.data(), bytes.data(), 36);
  EXPECT_EQ(words, expected);
}

TEST_F(LayoutFormatTest, EveryKindRoundTripsByteForByte) {
  TLayout layout;
  Fill(layout);
  const std::vector<uint8_t> first = Store(layout);
  TLayout reloaded;
  ASSERT_EQ(Load(reloaded, first), 0);
  EXPECT_EQ(reloaded.LoadedVersion(), 0x30005);
  // Storing the reloaded layout must give the same bytes as the first store, so every field the
  // writer emits has to be read back in full.
  EXPECT_EQ(Store(reloaded), first);

  EXPECT_EQ(reloaded.IdCounter(), 4);
  EXPECT_EQ(reloaded.ReservedWord(), 77);
  EXPECT_EQ(reloaded.Background(), KColor::Rgb(0x12, 0x34, 0x56));
  EXPECT_EQ(reloaded.SourceMask(), 0x80000001u);
  ASSERT_EQ(reloaded.ObjectCount(), 3);
  auto* text = static_cast<TTextObject*>(reloaded.NextObject(nullptr));
  EXPECT_EQ(text->Font().Font(), KString(u"Liberation Sans"));
  EXPECT_EQ(text->Text(), KString(u"Lane %s \u00e9\u4e2d"));
  EXPECT_EQ(text->TriggerName(), KString(u"Results"));
  // A stored trigger starts hidden.
  EXPECT_FALSE(text->IsVisible());
  // Ids after loading do not collide with stored ones.
  EXPECT_EQ(reloaded.NewObject(TLayoutServices::kText)->Id(), 5);
}

TEST_F(LayoutFormatTest, StringsAreWrittenWide) {
  TLayout layout;
  layout.NewObject(TLayoutServices::kText);
  const std::vector<uint8_t> bytes = Store(layout);
  // The class name follows the list header, with the 16-bit string tag.
  int32_t words[3];
  // The class name begins at byte 20, right after the five words of the header and list head.
  std::memcpy(words, bytes.data() + 20, sizeof words);
  EXPECT_EQ(words[0], 0x10010005);
  // 11 is the character count of "TTextObject"; bytes 28 and 29 are its first character, with the
  // low byte first.
  EXPECT_EQ(words[1], 11);
  EXPECT_EQ(bytes[28], 'T');
  EXPECT_EQ(bytes[29], 0);
}

TEST_F(LayoutFormatTest, Version33HasNoBackgroundOrSources) {
  TLayout layout;
  // This background is set before loading so the test can show that a version 0x30003 file, which
  // has no background, resets it to palette 7 instead of keeping the old value.
  layout.SetBackground(KColor::Palette(2));
  const auto bytes = Bytes()
                         .Int(0x30003)
                         .Int(5)
                         .Int(0)
                         .Int(0x10007)
                         .Int(1)
                         .Str("TTextObject")
                         .Common(0x30004, 5, 0, 1, "Time")
                         .Int(0x30007)
                         .Font()
                         .Int(2)
                         .Str("%s")
                         .Str("12.3")
                         .Data();
  ASSERT_EQ(Load(layout, bytes), 0);
  // Version 0x30003 is accepted even though the writer only produces 0x30005.
  EXPECT_EQ(layout.LoadedVersion(), 0x30003);
  EXPECT_EQ(layout.Background(), KColor::Palette(7));
  EXPECT_EQ(layout.SourceMode(), 0);
  // The object takes its id, 5, from the record, so FindById finds it under that number.
  auto* text = static_cast<TTextObject*>(layout.FindById(5));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Value(), KString(u"12.3"));
  // The remaining values come from the old records: size 20 from Font(), position (1, 2) from
  // Common, and a line count of 1 that no 0x30007 text record stores.
  EXPECT_EQ(text->Font().Size(), 20);
  EXPECT_EQ(text->Lines(), 1);
  EXPECT_EQ(text->Position(), (KPoint{1, 2}));
}

TEST_F(LayoutFormatTest, Version34ReadsTheBackgroundUnderEitherTag) {
  // A version 0x30004 background loads the same under either colour tag.
  for (const int32_t tag : {0x1000A, 0x30006}) {
    TLayout layout;
    const auto bytes =
        Bytes().Int(0x30004).Int(0).Int(0).Int(0x10007).Int(0).Color(3, tag).Int(1).Data();
    ASSERT_EQ(Load(layout, bytes), 0) << tag;
    EXPECT_EQ(layout.Background(), KColor::Palette(3));
    EXPECT_EQ(layout.SourceMode(), 0);  // the trailing word is not read
  }
}

// In a 0x30004 common record the legacy word alone sets dynamic and the flags are ignored (word 1
// gives dynamic, flags 1 with word 0 does not); from 0x30005 on the flags decide and the word is
// ignored.
TEST_F(LayoutFormatTest, TheLegacyDynamicWordDecidesIn34Only) {
  const auto layoutWith = [](int32_t version, int32_t flags, int32_t word) {
    Bytes bytes;
    bytes.Int(0x30005).Int(1).Int(0).Int(0x10007).Int(1).Str("TVideoDisplayObject");
    bytes.Common(version, 1, flags, word, "Data");
    // Later common versions carry extra fields: two words from 0x30005, and a string and a word
    // from 0x30006. The builder adds them so that the video record that follows lines up.
    if (version >= 0x30005) bytes.Int(0).Int(0);
    if (version >= 0x30006) bytes.Str("").Int(0);
    bytes.Int(0x30009).Int(0).Int(0).Color(7).Int(0).Int(0);
    return bytes.Data();
  };
  const auto dynamic = [&](int32_t version, int32_t flags, int32_t word) {
    TLayout layout;
    EXPECT_EQ(Load(layout, layoutWith(version, flags, word)), 0);
    return layout.NextObject(nullptr)->IsDynamic();
  };
  EXPECT_TRUE(dynamic(0x30004, 0, 1));
  EXPECT_FALSE(dynamic(0x30004, 1, 0));
  EXPECT_FALSE(dynamic(0x30005, 0, 1));
  EXPECT_TRUE(dynamic(0x30006, 1, 0));
}

// Written with 8-bit strings and bitmap record version 0x30008, which carries no pattern,
// directory, transparency or speed, so those are expected to keep the values shown below.
TEST_F(LayoutFormatTest, OldBitmapRecordsKeepTheirDefaults) {
  TLayout layout;
  const auto bytes = Bytes()
                         .Int(0x30005)
                         .Int(1)
                         .Int(0)
                         .Int(0x10007)
                         .Int(1)
                         .Str8("TBitmapObject")
                         .Common(0x30006, 1, 0, 0, "")
                         .Int(0)
                         .Int(0)
                         .Str8("F1")
                         .Int(0)
                         .Int(0x30008)
                         .Str8("logo.tga")
                         .Color(7)
                         .Int(0)
                         .Int(0)
                         .Data();
  ASSERT_EQ(Load(layout, bytes), 0);
  auto* bitmap = static_cast<TBitmapObject*>(layout.NextObject(nullptr));
  EXPECT_EQ(bitmap->File(), KString(u"logo.tga"));
  EXPECT_EQ(bitmap->Pattern(), KString(u"%s.tga"));
  EXPECT_TRUE(bitmap->Directory().IsEmpty());
  EXPECT_TRUE(bitmap->BlackTransparent());
  EXPECT_EQ(bitmap->Speed(), 100);
  EXPECT_EQ(bitmap->TriggerName(), KString(u"F1"));
  // Having a trigger, F1 here, makes the loaded object start hidden.
  EXPECT_FALSE(bitmap->IsVisible());
}

// A text object restored at the far edge of the coordinates and as large
// as a file can say: held where drawing arithmetic stays in range, and
// drawn without overflow.
TEST_F(LayoutFormatTest, SizesAndPlacesFromAFileAreHeldWithinReach) {
  // The system font file must be registered before a K3DSystemFont can draw from it; the ASSERT
  // stops the test if that fails.
  ASSERT_TRUE(K3DFonts::AddFontFile(kBoxFont));
  K3DFonts fonts;
  fonts.Append(new K3DSystemFont(KString("Box"), kBoxFont));
  const auto textRecord = [](int32_t x, int32_t y, int32_t width, int32_t height, int32_t lines,
                             int32_t spacing) {
    Bytes bytes;
    bytes.Int(0x30005).Int(1).Int(0).Int(0x10007).Int(1).Str8("TTextObject");
    bytes.Int(0x30006).Int(1).Int(0).Int(x).Int(y).Int(width).Int(height).Int(0).Str("");
    bytes.Int(0).Int(0).Str("").Int(0);
    // The font names "Box", the registered test font, so that a redraw really lays out glyphs
    // rather than skipping the text.
    bytes.Int(0x30008).Int(0x1000F).Int(20).Color(1).Color(4).Color(4).Str("Box").Color(0);
    bytes.Int(0).Int(50).Int(100);
    // The line count and line spacing come from the case, so extreme values go through the same
    // arithmetic that drawing uses.
    bytes.Int(2).Str("I I I I").Str("").Int(lines).Int(spacing);
    bytes.Color(3).Int(0).Int(0);
    return bytes.Data();
  };
  const int32_t kMax = INT32_MAX;
  const int32_t kMin = INT32_MIN;
  const struct {
    int32_t x, y, width, height, lines, spacing;
  } cases[] = {
      {0, 0, 60, kMax, 1, 0},         {0, 0, 60, kMax, 3, kMax},      {0, 0, kMax, kMax, 25, kMin},
      {kMin, kMin, kMax, kMax, 2, 0}, {kMax, kMax, kMax, kMax, 3, 0}, {-5, kMax - 1, 60, 40, 2, 0},
  };
  for (const auto& c : cases) {
    TLayout layout;
    ASSERT_EQ(Load(layout, textRecord(c.x, c.y, c.width, c.height, c.lines, c.spacing)), 0);
    const TLayoutObject* text = layout.NextObject(nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_LE(text->Size().x, TLayoutObject::kMaxSide);
    EXPECT_LE(text->Size().y, TLayoutObject::kMaxSide);
    // std::abs is applied only after loading has held the position within kMaxCoordinate, which
    // the EXPECT checks.
    EXPECT_LE(std::abs(text->Position().x), TLayoutObject::kMaxCoordinate);
    EXPECT_LE(std::abs(text->Position().y), TLayoutObject::kMaxCoordinate);
    DisplayFixture f(64, 48);
    f.display.SetFonts(&fonts);
    f.display.SetLayout(&layout, -1);
    f.display.Redraw();
    // The layout is detached before it goes out of scope at the end of each pass, so the display
    // never keeps a pointer to a destroyed layout.
    f.display.SetLayout(nullptr, -1);
  }
  // Held, not refused: the object near the origin still shows its text.
  TLayout layout;
  ASSERT_EQ(Load(layout, textRecord(0, 0, 60, kMax, 1, 0)), 0);
  // Only the height is held (kMax becomes kMaxSide); the width of 60 is within range and is kept
  // as stored.
  EXPECT_EQ(layout.NextObject(nullptr)->Size(), (KPoint{60, TLayoutObject::kMaxSide}));
  DisplayFixture f(64, 48);
  f.display.SetFonts(&fonts);
  f.display.SetLayout(&layout, -1);
  f.display.Redraw();
  int inked = 0;
  for (int y = 0; y < 48; ++y) {
    // A pixel counts as ink when it differs from the bottom-right corner, which a 60-wide text at
    // the origin never reaches on a 64 x 48 display.
    for (int x = 0; x < 64; ++x) inked += f.surface.Pixel(x, y) != f.surface.Pixel(63, 47);
  }
  EXPECT_GT(inked, 0);
  f.display.SetLayout(nullptr, -1);
}

// One object entry with its kind record version changed.
std::vector<uint8_t> WithKindVersion(const char* className, int32_t version) {
  Bytes bytes;
  bytes.Int(0x30005).Int(1).Int(0).Int(0x10007).Int(1).Str(className);
  bytes.Common(0x30006, 1, 0, 0, "").Int(0).Int(0).Str("").Int(0);
  // The kind record version under test; the one layout is reused across loads because each is
  // expected to fail or replace its content.
  bytes.Int(version);
  // Enough of any kind record to be read if the version were accepted.
  bytes.Font().Int(0).Str("").Str("").Int(1).Int(0).Int(0).Int(0).Int(0).Int(0);
  bytes.Color(7).Int(0).Int(0);
  return bytes.Data();
}

TEST_F(LayoutFormatTest, VersionsOutsideTheirRangesAreRefused) {
  // Layout versions 0x30002, 0x30006, 0x40005 and -1 are each refused with 3009, while 0x30003 to
  // 0x30005 load elsewhere in this file.
  for (const int32_t version : {0x30002, 0x30006, 0x40005, -1}) {
    TLayout layout;
    EXPECT_EQ(Load(layout, Bytes().Int(version).Int(0).Int(0).Int(0x10007).Int(0).Data()), 3009);
  }
  TLayout layout;
  // A list tag of 0x10008 instead of 0x10007 is refused with the same code.
  EXPECT_EQ(Load(layout, Bytes().Int(0x30005).Int(0).Int(0).Int(0x10008).Int(0).Data()), 3009);
  for (const int32_t version : {0x30008, 0x3000A, 0x30010})
    EXPECT_EQ(Load(layout, WithKindVersion("TVideoDisplayObject", version)), 3009) << version;
  // For video objects only kind version 0x30009 is accepted, since the versions just below and
  // above it are refused.
  EXPECT_EQ(Load(layout, WithKindVersion("TVideoDisplayObject", 0x30009)), 0);
  EXPECT_EQ(Load(layout, WithKindVersion("TTextObject", 0x30006)), 3009);
  EXPECT_EQ(Load(layout, WithKindVersion("TTextObject", 0x30009)), 3009);
  // The bitmap kind versions 0x30007 and 0x3000D lie just outside what this file loads; text
  // versions 0x30006 and 0x30009 are refused the same way.
  EXPECT_EQ(Load(layout, WithKindVersion("TBitmapObject", 0x30007)), 3009);
  EXPECT_EQ(Load(layout, WithKindVersion("TBitmapObject", 0x3000D)), 3009);
  // Common records before 3.4 or after 3.6.
  for (const int32_t version : {0x30003, 0x30007}) {
    const auto bytes = Bytes()
                           .Int(0x30005)
                           .Int(1)
                           .Int(0)
                           .Int(0x10007)
                           .Int(1)
                           .Str("TTextObject")
                           .Common(version, 1, 0, 0, "")
                           .Int(0)
                           .Int(0)
                           .Str("")
                           .Int(0)
                           .Data();
    EXPECT_EQ(Load(layout, bytes), 3009);
  }
}

TEST_F(LayoutFormatTest, UnknownClassesStopTheLoadWithoutAnObject) {
  TLayout layout;
  layout.NewObject(TLayoutServices::kText);
  // The base class, a different case, an added suffix and an empty name are all unknown, so the
  // class is matched exactly.
  for (const char* name : {"TLayoutObject", "ttextobject", "TTextObjectX", ""}) {
    const auto bytes = Bytes()
                           .Int(0x30005)
                           .Int(9)
                           .Int(0)
                           .Int(0x10007)
                           .Int(1)
                           .Str(name)
                           .Common(0x30006, 1, 0, 0, "")
                           .Data();
    // The header claims an id counter of 9, yet both the counter and the object count stay as they
    // were, so a failed load changes nothing in the layout in use.
    EXPECT_EQ(Load(layout, bytes), 3010) << name;
    // The layout in use is untouched.
    EXPECT_EQ(layout.ObjectCount(), 1);
    EXPECT_EQ(layout.IdCounter(), 1);
  }
}

TEST_F(LayoutFormatTest, LongNamesAreCutAndFullyConsumed) {
  TLayout layout;
  // A 300-character trigger must be cut to 15 characters, and the whole string must still be read,
  // or the fields after it would be read from the wrong bytes.
  const std::string longTrigger(300, 'x');
  const auto bytes = Bytes()
                         .Int(0x30005)
                         .Int(1)
                         .Int(0)
                         .Int(0x10007)
                         .Int(1)
                         .Str("TTextObject")
                         .Common(0x30006, 1, 0, 0, "")
                         .Int(0)
                         .Int(0)
                         .Str(longTrigger.c_str())
                         .Int(0)
                         .Int(0x30008)
                         .Font()
                         .Int(0)
                         .Str("%s")
                         .Str("")
                         .Int(1)
                         .Int(0)
                         .Color(2)
                         .Int(0)
                         .Int(0)
                         .Data();
  ASSERT_EQ(Load(layout, bytes), 0);
  EXPECT_EQ(layout.NextObject(nullptr)->TriggerName().Length(), 15);
  // The background after the object reads as palette 2 only if the long string was consumed in
  // full.
  EXPECT_EQ(layout.Background(), KColor::Palette(2));
}

TEST_F(LayoutFormatTest, EveryTruncationFailsCleanlyAndKeepsTheLayout) {
  TLayout full;
  Fill(full);
  const std::vector<uint8_t> bytes = Store(full);
  TLayout layout;
  layout.NewObject(TLayoutServices::kVideoDisplay)->SetPosition(3, 4);
  const std::vector<uint8_t> before = Store(layout);
  redraws.clear();
  // Every prefix shorter than the full file, including the empty one, must fail with 3004.
  for (size_t size = 0; size < bytes.size(); ++size) {
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(size));
    ASSERT_EQ(Load(layout, cut), 3004) << size;
  }
  // After all these failures the layout stores exactly as before, with its single video object at
  // (3, 4).
  EXPECT_EQ(Store(layout), before);
  // Objects of a state that is never used ask for no redraws.
  EXPECT_TRUE(redraws.empty());
}

}  // namespace
