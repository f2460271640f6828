#include "layout/t_layout_context.h"

#include <gtest/gtest.h>

#include <string>

#include "config/k_default_settings.h"
#include "config/k_r_int.h"
#include "config/k_r_string.h"
#include "config/k_registry.h"
#include "layout/t_display_host.h"
#include "layout/t_layout.h"
#include "layout/t_text_object.h"
#include "layout/t_trigger.h"
#include "render/k_3d_fonts.h"
#include "render/k_3d_system_font.h"
#include "render/k_memory_surface.h"
#include "render/t_display.h"
#include "sources/t_field.h"
#include "tests/base/temp_dir.h"
#include "tests/support/test_layout_host.h"

namespace {

const std::string kFont = std::string(TELVANE_TEST_DATA) + "/fonts/telvane-test.ttf";

// One run's worth of layout context: its own fonts (the box font, or none),
// clock, settings and a display of 200 x 60 its host draws on.
struct BoardRun {
  explicit BoardRun(bool withFont) : surface(200, 60), display(Settings(settings), surface) {
    if (withFont) fonts.Append(new K3DSystemFont(KString("Box"), kFont));
    context.SetFonts(&fonts);
    context.SetClock([this] { return now; });
    context.SetHost(&host);
    display.SetFonts(&fonts);
    host.SetDisplay(&display);
  }
  static KRegistry& Settings(KRegistry& settings) {
    settings.LookupInt(u"\\Display\\Monitor")->Assign(-1);
    settings.LookupInt(u"\\Display\\Width")->Assign(200);
    settings.LookupInt(u"\\Display\\Height")->Assign(60);
    return settings;
  }
  // A dynamic text in the box font across the display, shown only while
  // the trigger "Go" holds (500 ms once set).
  TTextObject* Board(TLayout& layout) {
    auto* text = static_cast<TTextObject*>(layout.NewObject(TLayoutContext::kText));
    K3DFontInfo info = text->Font();
    info.SetFont(KString("Box"), context.Fonts());
    info.SetSize(40, context.Fonts());
    text->SetFont(info);
    text->SetPosition(0, 10);
    text->SetSize(200, 40);
    text->SetTrigger(KString("Go"));
    text->SetTriggerTime(500);
    return text;
  }
  // Pixels of the text's rectangle unlike its far right corner, where a
  // short text never reaches.
  int Inked() const {
    int inked = 0;
    const uint32_t background = surface.Pixel(199, 49);
    for (int y = 10; y < 50; ++y) {
      for (int x = 0; x < 200; ++x) inked += surface.Pixel(x, y) != background;
    }
    return inked;
  }

  KRegistry settings{KDefaultSettings::Table()};
  KMemorySurface surface;
  TDisplay display;
  K3DFonts fonts;
  TDisplayHost host;
  TLayoutContext context;
  uint32_t now = 1000;
};

void SetValue(TTextObject& text, const char* value) {
  TField field(nullptr);
  field.SetMatch(KString(value).View());
  text.SetValue(&field);
}

class LayoutContextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(K3DFonts::AddFontFile(kFont)); }
};

// Two runs in one process: each layout draws with its own context's fonts
// on its own context's display, and a value in one never reaches the other.
TEST_F(LayoutContextTest, TwoContextsSideBySideDrawIndependently) {
  BoardRun lettered(true);
  BoardRun blank(false);
  TLayout first(lettered.context);
  TLayout second(blank.context);
  TTextObject* one = lettered.Board(first);
  TTextObject* two = blank.Board(second);
  lettered.display.SetLayout(&first, -1);
  blank.display.SetLayout(&second, -1);
  first.OnTrigger(TTrigger(KString("Go"), TTrigger::kOn));
  second.OnTrigger(TTrigger(KString("Go"), TTrigger::kOn));

  SetValue(*one, "LANE 1");
  lettered.display.Refresh();
  blank.display.Refresh();
  EXPECT_GT(lettered.Inked(), 0) << "the box font of the first run draws";
  EXPECT_EQ(blank.Inked(), 0) << "the second run has no font";

  SetValue(*two, "LANE 2");
  blank.display.Refresh();
  EXPECT_EQ(blank.Inked(), 0) << "no font in the second run, so nothing is drawn there";
  EXPECT_EQ(one->Font().Size(), 40);
  EXPECT_EQ(two->Font().Size(), 40);
  lettered.display.SetLayout(nullptr, -1);
  blank.display.SetLayout(nullptr, -1);
}

// Clocks, untitled counters, texts and hosts are each context's own.
TEST_F(LayoutContextTest, ClocksCountersTextsAndHostsAreEachContextsOwn) {
  TestLayoutHost hostA;
  TestLayoutHost hostB;
  TLayoutContext a;
  TLayoutContext b;
  uint32_t nowA = 1000;
  uint32_t nowB = 1000;
  a.SetClock([&] { return nowA; });
  b.SetClock([&] { return nowB; });
  a.SetHost(&hostA);
  b.SetHost(&hostB);
  KRegistry settings(KDefaultSettings::Table());
  settings.LookupString(u"\\Strings\\Layout\\Object\\Info\\Text")->Assign(KString("TEXT"));
  TempDir dir;
  a.ReadSettings(settings, dir.File("telvane"));

  TLayout layoutA(a);
  TLayout layoutB(b);
  auto* textA = static_cast<TTextObject*>(layoutA.NewObject(TLayoutContext::kText));
  auto* textB = static_cast<TTextObject*>(layoutB.NewObject(TLayoutContext::kText));
  for (TTextObject* text : {textA, textB}) {
    text->SetTrigger(KString("Go"));
    text->SetTriggerTime(500);
  }
  layoutA.OnTrigger(TTrigger(KString("Go"), TTrigger::kOn));
  layoutB.OnTrigger(TTrigger(KString("Go"), TTrigger::kOn));
  nowA += 600;
  layoutA.ExpireTriggers();
  layoutB.ExpireTriggers();
  EXPECT_FALSE(textA->IsVisible()) << "the first clock passed the trigger time";
  EXPECT_TRUE(textB->IsVisible()) << "the second clock did not move";

  KString info;
  textA->TypeInfo(info);
  EXPECT_EQ(info.ToUtf8(), "TEXT");
  info.Clear();
  textB->TypeInfo(info);
  EXPECT_EQ(info.ToUtf8(), "TXT");

  ASSERT_EQ(layoutA.MakeUntitled(), 0);
  TLayout againA(a);
  ASSERT_EQ(againA.MakeUntitled(), 0);
  ASSERT_EQ(layoutB.MakeUntitled(), 0);
  KString name;
  againA.File().Name(name);
  EXPECT_EQ(name.ToUtf8(), "Untitled 2.tln");
  layoutB.File().Name(name);
  EXPECT_EQ(name.ToUtf8(), "Untitled 1.tln");

  // Saving shows the wait pointer of its own host only, and asks only it.
  hostA.saveDialog = [&](KString& path) {
    path = dir.File("Heat.tln");
    return true;
  };
  EXPECT_EQ(layoutA.Save(TLayout::kSave), 0);
  EXPECT_EQ(layoutB.Save(TLayout::kSave), 1004) << "cancelled: nobody to ask";
  EXPECT_EQ(hostA.waitShown, 1);
  EXPECT_EQ(hostA.waitDepth, 0);
  EXPECT_EQ(hostB.waitShown, 0);
  EXPECT_EQ(a.LastUsedPath().ToUtf8(), dir.Path() + "/Heat.tln");
  EXPECT_TRUE(b.LastUsedPath().IsEmpty());
}

}  // namespace
