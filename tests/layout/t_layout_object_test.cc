/*
 * Exercises the layout object model through the fixture's context. Each test makes objects from a
 * TLayout, changes them through setters, triggers and packets, then checks the flags, the modified
 * and snapshot marks, the redraw requests and the values that follow. The fixture supplies the
 * shared context, its hand-driven tick counter now and the redraws list, which tests clear before
 * counting. Packets come from the local Packet helper and reach objects through TLayout::OnPacket
 * with a definition index, which the source choice of the layout or of the object filters.
 */
#include "layout/t_layout_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "layout/t_bitmap_object.h"
#include "layout/t_layout.h"
#include "layout/t_object_editor.h"
#include "layout/t_object_editor_window.h"
#include "layout/t_text_object.h"
#include "layout/t_trigger.h"
#include "layout/t_video_display_object.h"
#include "sources/t_field_string_processor.h"
#include "sources/t_fields.h"
#include "tests/layout/layout_fixture.h"

namespace {

// A packet definition holding fields with fixed values, as a completed
// packet leaves them.
class Packet {
 public:
  explicit Packet(std::vector<std::pair<std::u16string, std::string>> fields)
      : definition_(nullptr, processor_, 64) {
    for (const auto& [name, value] : fields) {
      definition_.AddField(KString(name)).SetMatch(KString(value.c_str()).View());
    }
  }
  // Returned as TFields so tests can hand it straight to OnPacket. It is only valid while this
  // Packet lives, which is why temporaries are used within a single statement.
  const TFields& Fields() const { return definition_; }

 private:
  // Declared before definition_, so it is constructed first: members initialise in declaration
  // order, and definition_ is given processor_ in its initializer.
  TFieldStringProcessor processor_;
  TFields definition_;
};

// Precondition: object must be a TTextObject, because the static_cast does no check. The value is
// returned as UTF-8 so tests can compare it with plain string literals.
std::string Value(const TLayoutObject* object) {
  return static_cast<const TTextObject*>(object)->Value().ToUtf8();
}

using LayoutObjectTest = LayoutTest;

TEST_F(LayoutObjectTest, SettersClampAndReportChanges) {
  TLayout layout(context);
  TLayoutObject* object = layout.NewObject(TLayoutContext::kBitmap);
  // Clears the mark so that the checks below see only what the setters do.
  layout.ClearModified();
  // A width of 5 is raised to 10 while the height of 200 is kept, so the call reports a change.
  EXPECT_TRUE(object->SetSize(5, 200));
  EXPECT_EQ(object->Size(), (KPoint{10, 200}));
  // The same size again is no change, so the call returns false.
  EXPECT_FALSE(object->SetSize(10, 200));
  // -3 is also raised to 10, which equals the current width, so this reports no change either.
  EXPECT_FALSE(object->SetSize(-3, 200));
  EXPECT_TRUE(layout.IsModified());
  layout.ClearModified();
  // Each of these sets a value the object already holds or an index out of range (source 32 lies
  // past the 32 selectable definitions). All return false and the layout stays unmodified.
  EXPECT_FALSE(object->SetPosition(10, 10));
  EXPECT_FALSE(object->SetDynamic(false));
  EXPECT_FALSE(object->SetSourceSelected(32, true));
  EXPECT_FALSE(object->SetField(KString()));
  EXPECT_FALSE(layout.IsModified());
  // Selecting changes the flags but is no edit of the layout.
  layout.ClearSnapshotPending();
  EXPECT_TRUE(object->SetSelected(true));
  EXPECT_FALSE(layout.IsModified());
  EXPECT_FALSE(layout.IsSnapshotPending());
  EXPECT_TRUE(object->SetLocalOverride(true));
  // Selected and local override together give 6, which is bits 1 and 2, so a fresh bitmap carries
  // no other flag bit.
  EXPECT_EQ(object->Flags(), 6u);
  // Stretching is the bitmap's: low two bits into flag bits 3 and 4.
  EXPECT_TRUE(object->SetStretch(7));
  // Only the low two bits of 7 are kept: 7 & 3 = 3.
  EXPECT_EQ(object->StretchMode(), 3);
  TLayoutObject* text = layout.NewObject(TLayoutContext::kText);
  // A text object does not stretch: the call reports no change and the mode stays 0.
  EXPECT_FALSE(text->SetStretch(1));
  EXPECT_EQ(text->StretchMode(), 0);
}

TEST_F(LayoutObjectTest, EditorWindowIsRefreshedForItsOwnChangesOnly) {
  // Counts refreshes so the test can tell which changes reach this window.
  struct Window : TObjectEditorWindow {
    void Refresh() override { ++refreshes; }
    int refreshes = 0;
  };
  struct Editor : TObjectEditor {
    // Records the window being replaced and hands out a new one on each call. The editor owns the
    // windows, so the pointers stay valid for the checks.
    TObjectEditorWindow* NewObjectWindow(TLayoutObject&, TObjectEditorWindow* previous) override {
      replaced = previous;
      windows.push_back(std::make_unique<Window>());
      return windows.back().get();
    }
    std::vector<std::unique_ptr<Window>> windows;
    TObjectEditorWindow* replaced = nullptr;
  } editor;
  TLayout layout(context);
  TLayoutObject* a = layout.NewObject(TLayoutContext::kText);
  TLayoutObject* b = layout.NewObject(TLayoutContext::kText);
  a->CreateEditorWindow(editor);
  // A second window for the same object: the first window is passed in as previous, and the object
  // keeps the new one.
  a->CreateEditorWindow(editor);
  EXPECT_EQ(editor.replaced, editor.windows[0].get());
  a->SetPosition(1, 2);
  // Neither another object's move nor a layout setting refreshes a's window, so the count checked
  // below is the single refresh from a's own move.
  b->SetPosition(3, 4);
  layout.SetBackground(KColor::Palette(2));
  EXPECT_EQ(editor.windows[1]->refreshes, 1);
  EXPECT_EQ(a->EditorWindow(), editor.windows[1].get());
}

TEST_F(LayoutObjectTest, TriggerNamesIgnoreCaseAndToggle) {
  TLayout layout(context);
  TLayoutObject* object = layout.NewObject(TLayoutContext::kText);
  EXPECT_TRUE(object->IsVisible());
  // A trigger that never fires leaves a triggerless object alone.
  object->OnTrigger(TTrigger(KString(u"F1"), TTrigger::kOff));
  EXPECT_TRUE(object->IsVisible());

  redraws.clear();
  // Matching ignores case, so triggers named F1 and f1 both reach this object.
  ASSERT_TRUE(object->SetTrigger(KString(u"f1")));
  EXPECT_FALSE(object->IsVisible());  // starts hidden
  // Hiding the object queues exactly one redraw, tagged with the object's id.
  ASSERT_EQ(redraws.size(), 1u);
  EXPECT_EQ(redraws[0].second, object->Id());
  // A different name leaves the object hidden.
  object->OnTrigger(TTrigger(KString(u"F2"), TTrigger::kOn));
  EXPECT_FALSE(object->IsVisible());
  object->OnTrigger(TTrigger(KString(u"F1"), TTrigger::kOn));
  EXPECT_TRUE(object->IsVisible());
  // An untimed On still leaves a nonzero deadline (1), which marks the object as triggered.
  EXPECT_EQ(object->TriggerDeadline(), 1u);
  object->OnTrigger(TTrigger(KString(u"F1"), TTrigger::kToggle));
  EXPECT_FALSE(object->IsVisible());
  object->OnTrigger(TTrigger(KString(u"f1"), TTrigger::kToggle));
  EXPECT_TRUE(object->IsVisible());
  object->OnTrigger(TTrigger(KString(u"F1"), 7));  // anything else is off
  EXPECT_FALSE(object->IsVisible());
  // There is one redraw per visibility change: SetTrigger, On, Toggle, Toggle and the final off.
  // The F2 trigger changed nothing and drew nothing.
  EXPECT_EQ(redraws.size(), 5u);
  // The name holds 15 characters.
  object->SetTrigger(KString(u"ABCDEFGHIJKLMNOPQRS"));
  // Nineteen letters go in and fifteen are kept.
  EXPECT_EQ(object->TriggerName(), KString(u"ABCDEFGHIJKLMNO"));
  // Untimed triggers never expire.
  object->OnTrigger(TTrigger(KString(u"abcdefghijklmno"), TTrigger::kOn));
  now += 1000000;
  layout.ExpireTriggers();
  EXPECT_TRUE(object->IsVisible());
}

TEST_F(LayoutObjectTest, TimedTriggersExpireAndRestart) {
  TLayout layout(context);
  TLayoutObject* object = layout.NewObject(TLayoutContext::kText);
  object->SetTrigger(KString(u"Go"));
  object->SetTriggerTime(3000);
  const TTrigger go(KString(u"go"), TTrigger::kOn);
  object->OnTrigger(go);
  EXPECT_TRUE(object->IsVisible());
  // One tick short of the 3000, so the object is still shown.
  now += 2999;
  layout.ExpireTriggers();
  EXPECT_TRUE(object->IsVisible());
  object->OnTrigger(go);  // restarts the 3000 ms
  // Counted from the restart, 2999 ticks have passed, so the object is still shown. One more tick
  // reaches the deadline and hides it.
  now += 2999;
  layout.ExpireTriggers();
  EXPECT_TRUE(object->IsVisible());
  now += 1;
  layout.ExpireTriggers();
  EXPECT_FALSE(object->IsVisible());
  // Toggle of a running timed trigger switches it off.
  object->OnTrigger(TTrigger(KString(u"Go"), TTrigger::kToggle));
  // A hidden object is switched on by Toggle.
  EXPECT_TRUE(object->IsVisible());
  object->OnTrigger(TTrigger(KString(u"Go"), TTrigger::kToggle));
  EXPECT_FALSE(object->IsVisible());
  // Changing the time drops a pending deadline.
  object->OnTrigger(go);
  object->SetTriggerTime(5000);
  // The object is hidden at once, not when the old 3000 would have run out.
  EXPECT_FALSE(object->IsVisible());
}

TEST_F(LayoutObjectTest, TimedTriggersSurviveTheTickWrap) {
  TLayout layout(context);
  TLayoutObject* object = layout.NewObject(TLayoutContext::kText);
  object->SetTrigger(KString(u"Go"));
  object->SetTriggerTime(3000);
  now = 0xFFFFFFFFu - 1000;
  object->OnTrigger(TTrigger(KString(u"Go"), TTrigger::kOn));
  // 0xFFFFFFFF - 1000 + 3000 wraps past 2^32 to 1999.
  EXPECT_EQ(object->TriggerDeadline(), 1999u);
  now = 0xFFFFFFFFu;
  layout.ExpireTriggers();
  // The tick is numerically larger than 1999, yet the trigger has not expired: expiry is judged
  // across the wrap, not by plain magnitude.
  EXPECT_TRUE(object->IsVisible());
  now = 1998;
  layout.ExpireTriggers();
  EXPECT_TRUE(object->IsVisible());
  now = 1999;
  layout.ExpireTriggers();
  // Reaching the deadline tick itself expires the trigger.
  EXPECT_FALSE(object->IsVisible());
  // A deadline landing on 0 would read as "not triggered": it becomes 1.
  now = 0xFFFFFFFFu - 2999;
  object->OnTrigger(TTrigger(KString(u"Go"), TTrigger::kOn));
  // 0xFFFFFFFF - 2999 + 3000 wraps to exactly 0.
  EXPECT_EQ(object->TriggerDeadline(), 1u);
  EXPECT_TRUE(object->IsVisible());
}

TEST_F(LayoutObjectTest, KeyTriggerNames) {
  TTrigger trigger;
  // A default trigger switches on.
  EXPECT_EQ(trigger.Action(), TTrigger::kOn);
  ASSERT_TRUE(TTrigger::ForCharacter(u'a', false, false, false, trigger));
  EXPECT_EQ(trigger.Name(), KString(u"a"));
  // Triggers made from keys toggle.
  EXPECT_EQ(trigger.Action(), TTrigger::kToggle);
  ASSERT_TRUE(TTrigger::ForCharacter(u'X', true, true, true, trigger));
  // Modifiers prefix the name in the fixed order S, C, A, each followed by +.
  EXPECT_EQ(trigger.Name(), KString(u"S+C+A+X"));
  ASSERT_TRUE(TTrigger::ForFunctionKey(12, false, true, false, trigger));
  EXPECT_EQ(trigger.Name(), KString(u"C+F12"));
  ASSERT_TRUE(TTrigger::ForFunctionKey(24, true, false, true, trigger));
  EXPECT_EQ(trigger.Name(), KString(u"S+A+F24"));
  // Characters 0x1f and 0x80 are refused, as are function keys 0 and 25, while 12 and 24 pass
  // above. A refused call returns false.
  EXPECT_FALSE(TTrigger::ForCharacter(u'\x1f', false, false, false, trigger));
  EXPECT_FALSE(TTrigger::ForCharacter(u'\x80', false, false, false, trigger));
  EXPECT_FALSE(TTrigger::ForFunctionKey(0, false, false, false, trigger));
  EXPECT_FALSE(TTrigger::ForFunctionKey(25, false, false, false, trigger));
}

TEST_F(LayoutObjectTest, PacketsFollowTheSourceChoice) {
  TLayout layout(context);
  TLayoutObject* object = layout.NewObject(TLayoutContext::kText);
  // A text object is dynamic from the start, so binding a field is enough for it to take values.
  object->SetField(KString(u"Name"));
  const Packet ada({{u"Lane", "4"}, {u"Name", "Ada"}});
  const Packet lena({{u"Name", "Lena"}});

  // In the layout's starting mode the packet from definition 3 goes through.
  layout.OnPacket(ada.Fields(), 3);
  EXPECT_EQ(Value(object), "Ada");
  // The layout's choice: definition 3 is not selected.
  layout.SetSourceMode(1);
  layout.OnPacket(lena.Fields(), 3);
  EXPECT_EQ(Value(object), "Ada");
  // Selecting bit 3 lets the same packet in.
  layout.SetSourceSelected(3, true);
  layout.OnPacket(lena.Fields(), 3);
  EXPECT_EQ(Value(object), "Lena");
  // Definitions beyond the first 32 cannot be selected.
  layout.OnPacket(ada.Fields(), 35);
  // -1 is refused as well.
  layout.OnPacket(ada.Fields(), -1);
  EXPECT_EQ(Value(object), "Lena");
  // Mode 2 does not take definition 3, even though it is selected.
  layout.SetSourceMode(2);
  layout.OnPacket(ada.Fields(), 3);
  EXPECT_EQ(Value(object), "Lena");

  // The object's own choice overrides the layout's.
  object->SetLocalOverride(true);
  // Under the override, the object's starting mode lets definition 0 in, although the layout in
  // mode 2 just kept definition 3 out.
  layout.OnPacket(ada.Fields(), 0);
  EXPECT_EQ(Value(object), "Ada");
  object->SetSourceMode(1);
  layout.OnPacket(lena.Fields(), 3);
  EXPECT_EQ(Value(object), "Ada");  // empty mask
  object->SetSourceSelected(3, true);
  layout.OnPacket(lena.Fields(), 3);
  EXPECT_EQ(Value(object), "Lena");

  // A packet without the field, a differently spelt field, or a static
  // object: nothing changes.
  const Packet other({{u"Lane", "5"}, {u"name", "lower"}});
  // Field names are matched with case, so name does not fill Name.
  layout.OnPacket(other.Fields(), 3);
  EXPECT_EQ(Value(object), "Lena");
  object->SetDynamic(false);
  layout.OnPacket(ada.Fields(), 3);
  // A static object keeps its value through both the packet and ClearValues.
  layout.ClearValues();
  EXPECT_EQ(Value(object), "Lena");
  object->SetDynamic(true);
  // Once the object is dynamic again, ClearValues empties it.
  layout.ClearValues();
  EXPECT_EQ(Value(object), "");
}

TEST_F(LayoutObjectTest, AnObjectWithoutALayoutTakesNoPackets) {
  TTextObject loose;
  loose.SetField(KString(u"Name"));
  // The temporary Packet lives until the end of this statement, which is long enough for OnPacket.
  loose.OnPacket(Packet({{u"Name", "Ada"}}).Fields(), 0);
  // With no parent layout the object never fills its field.
  EXPECT_EQ(loose.Value().ToUtf8(), "");
}

TEST_F(LayoutObjectTest, ClonesCopyPropertiesButNotIdOrPendingTrigger) {
  TLayout layout(context);
  auto* original = static_cast<TBitmapObject*>(layout.NewObject(TLayoutContext::kBitmap));
  original->SetPosition(-7, 33);
  original->SetSize(70, 80);
  original->SetStretch(1);
  original->SetLocalOverride(true);
  original->SetSourceMode(1);
  original->SetSourceSelected(9, true);
  original->SetField(KString(u"Logo"));
  original->SetTrigger(KString(u"T"));
  original->SetTriggerTime(500);
  original->SetFile(KString(u"logo.tga"));
  original->SetPattern(KString(u"flag-%s.gif"));
  original->SetDirectory(KString(u"/pictures"));
  original->SetBlackTransparent(false);
  original->SetSpeed(-50);
  // Starts a timed trigger so that the original holds a pending deadline.
  original->OnTrigger(TTrigger(KString(u"T"), TTrigger::kOn));
  ASSERT_NE(original->TriggerDeadline(), 0u);

  // AddObject clones into the layout with the next id from the counter: 2, after the original's 1.
  auto* copy = static_cast<TBitmapObject*>(layout.AddObject(*original));
  EXPECT_EQ(copy->Id(), 2);
  EXPECT_EQ(copy->Flags(), original->Flags());
  EXPECT_EQ(copy->Position(), original->Position());
  EXPECT_EQ(copy->Size(), original->Size());
  EXPECT_EQ(copy->SourceMode(), 1);
  EXPECT_EQ(copy->SourceMask(), 1u << 9);
  EXPECT_EQ(copy->FieldName(), KString(u"Logo"));
  EXPECT_EQ(copy->TriggerName(), KString(u"T"));
  EXPECT_EQ(copy->TriggerTime(), 500);
  // The running deadline stays with the original, and the copy starts untriggered.
  EXPECT_EQ(copy->TriggerDeadline(), 0u);
  EXPECT_EQ(copy->File(), KString(u"logo.tga"));
  EXPECT_EQ(copy->Pattern(), KString(u"flag-%s.gif"));
  EXPECT_EQ(copy->Directory(), KString(u"/pictures"));
  EXPECT_FALSE(copy->BlackTransparent());
  EXPECT_EQ(copy->Speed(), -50);

  // Copying between kinds takes the common part only.
  TTextObject text;
  // Only the common object part is copied; the text object keeps its own text, %s.
  text.CopyFrom(*original);
  EXPECT_EQ(text.Position(), original->Position());
  EXPECT_EQ(text.Text(), KString(u"%s"));
}

TEST_F(LayoutObjectTest, DynamicBitmapFileFollowsPatternAndValue) {
  TLayout layout(context);
  auto* bitmap = static_cast<TBitmapObject*>(layout.NewObject(TLayoutContext::kBitmap));
  // A static bitmap takes a file name directly.
  EXPECT_TRUE(bitmap->SetFile(KString(u"static.tga")));
  bitmap->SetDynamic(true);
  bitmap->SetField(KString(u"Lane"));
  // Once the bitmap is dynamic and bound to a field, its file name can no longer be set by hand.
  EXPECT_FALSE(bitmap->SetFile(KString(u"refused.tga")));
  // The name is now built from the pattern with no value yet, which gives .tga.
  EXPECT_EQ(bitmap->File(), KString(u".tga"));
  redraws.clear();
  // The value 12 turns the name into 12.tga and asks for one redraw.
  layout.OnPacket(Packet({{u"Lane", "12"}}).Fields(), 0);
  EXPECT_EQ(bitmap->File(), KString(u"12.tga"));
  EXPECT_EQ(redraws.size(), 1u);
  // The same value again builds the same name, so there is no redraw.
  layout.OnPacket(Packet({{u"Lane", "12"}}).Fields(), 0);
  EXPECT_EQ(redraws.size(), 1u);
  // Every %s takes the value, and %d is left as it stands.
  bitmap->SetPattern(KString(u"%s-%s.%d"));
  EXPECT_EQ(bitmap->File(), KString(u"12-12.%d"));
}

TEST_F(LayoutObjectTest, InfoLineAndLabels) {
  TLayout layout(context);
  TLayoutObject* text = layout.NewObject(TLayoutContext::kText);
  // A trigger and the override add their tags after the kind tag; the text object shows DYN
  // because it is dynamic by default.
  text->SetTrigger(KString(u"F1"));
  text->SetLocalOverride(true);
  KString info;
  text->Info(info);
  EXPECT_EQ(info.ToUtf8(), "DYN | TXT | TRG \"F1\" | OVR");

  auto* bitmap = static_cast<TBitmapObject*>(layout.NewObject(TLayoutContext::kBitmap));
  bitmap->SetFile(KString(u"logo.tga"));
  info.Clear();
  bitmap->Info(info);
  // A static bitmap with no trigger or override shows just two tags.
  EXPECT_EQ(info.ToUtf8(), "STA | BMP");
  KString label;
  // For a static bitmap, the label is its file name.
  EXPECT_TRUE(bitmap->FieldLabel(label));
  EXPECT_EQ(label.ToUtf8(), "logo.tga");

  TLayoutObject* video = layout.NewObject(TLayoutContext::kVideoDisplay);
  info.Clear();
  video->Info(info);
  EXPECT_EQ(info.ToUtf8(), "DYN | VID");
  label.Clear();
  // The video display is dynamic from the start, and its label is its field name.
  EXPECT_TRUE(video->FieldLabel(label));
  EXPECT_EQ(label.ToUtf8(), "Video Display Data");
  video->SetDynamic(false);
  // Once static, it has no label and the call returns false.
  EXPECT_FALSE(video->FieldLabel(label));
}

}  // namespace
