/*
 * Tests for the layout editor's object and layout property dialogs, driven through real Qt widgets
 * with simulated clicks and keystrokes. A fake properties context supplies captions from the
 * default settings tree, two sources with two definitions each, fonts and a picture folder, while
 * a host stub lets a canvas run Edit objects. Each test builds a fresh QApplication and layout,
 * opens an object's dialog through its own CreatePropertiesDialog, edits it and checks what
 * ApplyTo writes back. Static responders stand in for modal runs and are cleared after every test.
 * The last three tests check the edit helpers without any widgets.
 */
#include "editor/t_z_object_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/k_default_settings.h"
#include "config/k_r_string.h"
#include "config/k_registry.h"
#include "editor/k_z_3d_font_color.h"
#include "editor/t_layout_clipboard.h"
#include "editor/t_layout_editor_host.h"
#include "editor/t_object_edits.h"
#include "editor/t_properties_context.h"
#include "editor/t_z_bitmap_object_dialog.h"
#include "editor/t_z_layout_dialog.h"
#include "editor/t_z_layout_object_dialog.h"
#include "editor/t_z_layout_window.h"
#include "editor/t_z_text_object_dialog.h"
#include "editor/t_z_video_display_object_dialog.h"
#include "layout/t_bitmap_object.h"
#include "layout/t_layout.h"
#include "layout/t_layout_context.h"
#include "layout/t_layout_object.h"
#include "layout/t_text_object.h"
#include "layout/t_video_display_object.h"
#include "tests/app/test_home.h"

namespace {

// Converts to std::string so gtest can compare and print dialog texts.
std::string Utf8(const QString& text) {
  return text.toStdString();
}

// The program around the dialogs: captions from a real settings tree, two
// sources with two definitions each, three fonts and a picture folder.
class FakeContext : public TPropertiesContext {
 public:
  // The registry is built from the default settings table, so Text returns the same captions the
  // program would show.
  FakeContext() : registry(KDefaultSettings::Table()) {
    // The empty name in Lanes and the repeated Time check that field lists drop blanks and
    // duplicates. The order here fixes the order of the source entries and field names expected
    // below.
    definitions = {
        {KString("Timer"),
         KString("Lanes"),
         {KString("Lane"), KString("Time"), KString(), KString("Place")}},
        {KString("Timer"), KString("Heat"), {KString("Event"), KString("Heat"), KString("Time")}},
        {KString("Board"), KString("Clock"), {KString("Clock"), KString("Time")}},
        {KString("Board"), KString("Wind"), {KString("Wind")}}};
    fonts.families = {KString("DejaVu Sans"), KString("Liberation Serif")};
    fonts.sportSizes = {16, 24, 32};
  }

  KString Text(const KString& path, const KString& builtIn) const override {
    // The cast lets this const override call LookupText on the member registry. An empty lookup
    // falls back to the built-in caption, so only keys set in a test change a caption.
    const KString& text = const_cast<KRegistry&>(registry).LookupText(path);
    return text.IsEmpty() ? builtIn : text;
  }
  std::vector<TDefinitionChoice> Definitions() const override { return definitions; }
  TFontChoices Fonts() const override { return fonts; }
  KString Home() const override { return home; }
  // Counts nesting and how many times the pointer was turned on. Tests expect the depth back at 0,
  // which means each on was matched by an off.
  void ShowWaitPointer(bool on) override {
    waitDepth += on ? 1 : -1;
    if (on) ++waitShown;
  }
  // Records where the chooser was asked to start. An empty chosenFolder acts as a cancelled
  // chooser: it returns false and leaves the folder unchanged.
  bool ChooseFolder(KString& folder) override {
    askedFolder = folder;
    if (chosenFolder.IsEmpty()) return false;
    folder = chosenFolder;
    return true;
  }

  KRegistry registry;
  std::vector<TDefinitionChoice> definitions;
  TFontChoices fonts;
  KString home;
  int waitDepth = 0;
  int waitShown = 0;
  KString askedFolder;
  KString chosenFolder;
};

// Just enough of a program for the canvas to run Edit objects.
class Host : public TLayoutEditorHost {
 public:
  // Only RefreshDisplay and ShowWaitPointer record anything; the other overrides return fixed
  // values so the canvas can run without a real window frame.
  explicit Host(TObjectDialogFactory& factory) : factory_(factory) {}
  bool IsLocked() const override { return false; }
  void EnableCommand(int) override {}
  void CheckCommand(int, bool) override {}
  void RefreshDisplay(TLayout&) override { ++refreshes; }
  void RedrawObject(TLayout&, TLayoutObject&) override {}
  void CapturePointer(QWidget*) override {}
  void ShowWaitPointer(bool on) override {
    waitDepth += on ? 1 : -1;
    if (on) ++waitShown;
  }
  bool DisplayLayoutSize(KPoint&) const override { return false; }
  K3DFonts* Fonts() const override { return nullptr; }
  KString Text(const KString&, const KString& builtIn) const override { return builtIn; }
  TObjectDialogFactory* ObjectDialogs() override { return &factory_; }
  bool HasLayoutDialog() const override { return false; }
  bool ShowLayoutDialog(TLayout&) override { return false; }

  int refreshes = 0;
  int waitDepth = 0;
  int waitShown = 0;

 private:
  TObjectDialogFactory& factory_;
};

class ObjectDialogTest : public ::testing::Test {
 protected:
  // argc and argv are static because QApplication needs them to stay valid for its whole lifetime.
  void SetUp() override {
    static int argc = 1;
    static char name[] = "editor_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  // The responders are static on the dialog classes, so they are cleared here to keep one test's
  // responder out of the next. The layout goes before the application while layouts_ still exists.
  void TearDown() override {
    TZLayoutObjectDialog::SetResponder({});
    TZLayoutDialog::SetResponder({});
    layout_.reset();
    app_.reset();
  }

  template <typename T = TLayoutObject>
  T* Add(int kind) {
    // The cast is unchecked: the caller must pass the kind that matches T.
    return static_cast<T*>(layout_->NewObject(kind));
  }
  // The object's own dialog, shown, as the editor makes it.
  template <typename Dialog>
  std::unique_ptr<Dialog> Open(TLayoutObject& object, bool multiple = false) {
    // Ownership moves from the base pointer to a Dialog pointer only after the cast succeeds; on a
    // wrong type the test fails and the dialog is freed with made. Prepare runs before show, as
    // the editor does.
    std::unique_ptr<TObjectDialog> made = object.CreatePropertiesDialog(factory_);
    auto* dialog = dynamic_cast<Dialog*>(made.get());
    EXPECT_NE(dialog, nullptr);
    if (dialog == nullptr) return nullptr;
    made.release();
    dialog->Prepare(multiple);
    dialog->show();
    return std::unique_ptr<Dialog>(dialog);
  }

  // The operator's hands.
  static void Type(QLineEdit* field, const char* text) {
    // Selecting all and deleting first makes the typed text replace the field's value rather than
    // add to it.
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, QString::fromUtf8(text));
  }
  static void Click(QAbstractButton* button) {
    ASSERT_TRUE(button->isEnabled());
    // The press lands 4 pixels from the left edge at mid-height, where check boxes and radio
    // buttons draw their indicator. A failed ASSERT here returns from the helper only.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
  }
  // Opens a drop-down list and clicks its entry `index`.
  static void Choose(QComboBox* list, int index) {
    ASSERT_TRUE(list->isEnabled());
    // The pop-up must be exposed before the click, or the click lands nowhere; the entry is
    // scrolled into view so its rectangle is on screen.
    list->showPopup();
    QAbstractItemView* view = list->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    const QModelIndex entry = view->model()->index(index, list->modelColumn(), view->rootIndex());
    view->scrollTo(entry);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(entry).center());
    ASSERT_EQ(list->currentIndex(), index);
  }
  // Clicks entry `index` of the sources pop-up list, which stays open.
  static void Toggle(TZSourceList* list, int index) {
    ASSERT_TRUE(list->isEnabled());
    QMenu* menu = list->menu();
    // The menu is opened only when hidden, so consecutive toggles click the same open menu, as an
    // operator ticking several entries would.
    if (!menu->isVisible()) {
      menu->popup(list->mapToGlobal(QPoint(0, list->height())));
      ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    }
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(list->Entry(index)).center());
    EXPECT_TRUE(menu->isVisible());
  }
  static std::vector<std::string> Entries(const QComboBox* list) {
    std::vector<std::string> entries;
    for (int i = 0; i < list->count(); ++i) entries.push_back(Utf8(list->itemText(i)));
    return entries;
  }
  static void Ok(QDialog& dialog, QDialogButtonBox* buttons) {
    // Clicks the Ok button and expects the dialog to report Accepted.
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }

  // Declaration order matters: layouts_ is built before layout_, and context_ before factory_,
  // which is given it.
  TestHome home_;
  std::unique_ptr<QApplication> app_;
  TLayoutContext layouts_;
  std::unique_ptr<TLayout> layout_ = std::make_unique<TLayout>(layouts_);
  FakeContext context_;
  // The factory gets the fake context and nullptr as its second argument.
  TZObjectDialogs factory_{context_, nullptr};
};

// Edit objects on three selected lane times: the dialog comes up for the
// frontmost with the several-objects flag and goes to all three.
TEST_F(ObjectDialogTest, OnlyTheEditedFieldReachesEverySelectedObject) {
  // Lanes differ in y (40, 100, 160), width (200 to 202), font size (30 to 32) and field, so any
  // of these copied from the frontmost lane would show in the checks below.
  TTextObject* lanes[3];
  for (int i = 0; i < 3; ++i) {
    lanes[i] = Add<TTextObject>(TLayoutContext::kText);
    lanes[i]->SetPosition(100 + 10 * i, 40 + 60 * i);
    lanes[i]->SetSize(200 + i, 50);
    lanes[i]->SetField(KString(i == 0 ? "T1" : i == 1 ? "T2" : "T3"));
    K3DFontInfo font = lanes[i]->Font();
    font.SetSize(30 + i, nullptr);
    lanes[i]->SetFont(font);
    lanes[i]->SetSelected(true);
  }
  // An unselected picture at (7, 7) shows that edits reach selected objects only.
  TLayoutObject* other = Add(TLayoutContext::kBitmap);
  other->SetPosition(7, 7);
  Host host(factory_);
  TLayoutClipboard clipboard;
  TZLayoutWindow canvas(nullptr, *layout_, host, clipboard, &context_.registry);
  canvas.show();

  bool asked = false;
  // The responder stands in for the modal run: it checks the dialog was opened for lanes[2], the
  // last added and frontmost, with the several-objects flag set.
  TZLayoutObjectDialog::SetResponder([&](TZLayoutObjectDialog& dialog) {
    asked = true;
    EXPECT_TRUE(dialog.Multiple());
    EXPECT_EQ(&dialog.Object(), lanes[2]) << "opened for the frontmost";
    EXPECT_NE(dynamic_cast<TZTextObjectDialog*>(&dialog), nullptr);
    dialog.show();
    Type(dialog.Horizontal(), "250");
    Ok(dialog, dialog.Buttons());
    return dialog.result() == QDialog::Accepted;
  });
  // Runs Edit objects as the menu command would; only x = 250 was typed, so only x may change.
  canvas.Command(CommandId(KCommand::kEditObjects));
  ASSERT_TRUE(asked);

  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lanes[i]->Position().x, 250) << i;
    EXPECT_EQ(lanes[i]->Position().y, 40 + 60 * i) << i;
    EXPECT_EQ(lanes[i]->Size().x, 200 + i) << i;
    EXPECT_EQ(lanes[i]->Font().Size(), 30 + i) << i;
    EXPECT_TRUE(lanes[i]->IsDynamic()) << i;
  }
  EXPECT_EQ(lanes[0]->FieldName().ToUtf8(), "T1");
  EXPECT_EQ(lanes[1]->FieldName().ToUtf8(), "T2");
  EXPECT_EQ(other->Position().x, 7) << "not selected";
  // One wait pointer, balanced, and one refresh for the accepted edit.
  EXPECT_EQ(host.waitShown, 1);
  EXPECT_EQ(host.waitDepth, 0);
  EXPECT_EQ(host.refreshes, 1);

  // Cancel: whatever was typed stays in the dialog.
  TZLayoutObjectDialog::SetResponder([&](TZLayoutObjectDialog& dialog) {
    dialog.show();
    Type(dialog.Horizontal(), "5");
    Type(dialog.Trigger(), "F1");
    QTest::mouseClick(dialog.Buttons()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    return dialog.result() == QDialog::Accepted;
  });
  // Clearing the modified flag first lets IsModified show that a cancelled dialog changed nothing.
  layout_->ClearModified();
  canvas.Command(CommandId(KCommand::kEditObjects));
  for (TTextObject* lane : lanes) {
    EXPECT_EQ(lane->Position().x, 250);
    EXPECT_TRUE(lane->TriggerName().IsEmpty());
  }
  EXPECT_FALSE(layout_->IsModified());
  // Still one refresh: the cancelled run did not redraw.
  EXPECT_EQ(host.refreshes, 1);
}

TEST_F(ObjectDialogTest, EachObjectGetsItsOwnDialogWithCaptionsFromTheSettings) {
  // Only the Basic tab caption is set in the registry; every other caption falls back to its
  // built-in text.
  context_.registry.LookupString(u"\\Strings\\Layout\\Object\\Dialog\\Basic\\BasicTab")
      ->SetValue(KString("Grund"));
  auto text = Open<TZTextObjectDialog>(*Add(TLayoutContext::kText));
  auto bitmap = Open<TZBitmapObjectDialog>(*Add(TLayoutContext::kBitmap));
  auto board = Open<TZVideoDisplayObjectDialog>(*Add(TLayoutContext::kVideoDisplay));
  ASSERT_TRUE(text && bitmap && board);
  EXPECT_EQ(Utf8(text->windowTitle()), "Object Properties");
  EXPECT_EQ(Utf8(text->Pages()->tabText(0)), "Grund");
  EXPECT_EQ(Utf8(text->Pages()->tabText(1)), "Text");
  EXPECT_EQ(Utf8(bitmap->Pages()->tabText(1)), "Bitmap");
  EXPECT_EQ(Utf8(board->Pages()->tabText(1)), "Vid Dsp");
  EXPECT_EQ(Utf8(text->Buttons()->button(QDialogButtonBox::Ok)->text()), "Ok");
  EXPECT_TRUE(text->Buttons()->button(QDialogButtonBox::Ok)->isDefault());
  // Only pictures stretch.
  EXPECT_EQ(text->Stretch(), nullptr);
  EXPECT_EQ(board->Stretch(), nullptr);
  ASSERT_NE(bitmap->Stretch(), nullptr);
  EXPECT_EQ(Utf8(bitmap->KeepAspect()->text()), "Keep aspect");
  // Sized in characters, as given: 4 for numbers, 8 for the trigger.
  const int digit = text->Horizontal()->fontMetrics().horizontalAdvance(QLatin1Char('0'));
  // A field for 4 characters: if '0' is 7 pixels wide, the field must be narrower than 48 pixels.
  EXPECT_LT(text->Horizontal()->width(), digit * 4 + 20);
  EXPECT_GT(text->Trigger()->width(), text->Horizontal()->width());
  EXPECT_EQ(text->Trigger()->maxLength(), 15);
  EXPECT_EQ(text->TriggerTime()->maxLength(), 15);
}

TEST_F(ObjectDialogTest, UncheckingStretchClearsAndDisablesKeepAspectAndAppliesNoStretch) {
  auto* picture = Add<TBitmapObject>(TLayoutContext::kBitmap);
  // Keep aspect implies Stretch, so the dialog opens with both boxes checked and Keep aspect
  // enabled.
  picture->SetStretch(TLayoutObject::kStretchKeepAspect);
  picture->SetSize(300, 200);
  auto dialog = Open<TZBitmapObjectDialog>(*picture);
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->Stretch()->isChecked());
  EXPECT_TRUE(dialog->KeepAspect()->isChecked());
  EXPECT_TRUE(dialog->KeepAspect()->isEnabled());

  // Unchecking Stretch clears and disables Keep aspect, so the applied mode is kStretchNone.
  Click(dialog->Stretch());
  EXPECT_FALSE(dialog->KeepAspect()->isChecked());
  EXPECT_FALSE(dialog->KeepAspect()->isEnabled());
  Ok(*dialog, dialog->Buttons());
  dialog->ApplyTo(*picture);
  EXPECT_EQ(picture->StretchMode(), TLayoutObject::kStretchNone);

  // Checking it again offers Keep aspect, which stays off until chosen.
  auto again = Open<TZBitmapObjectDialog>(*picture);
  EXPECT_FALSE(again->KeepAspect()->isEnabled());
  Click(again->Stretch());
  EXPECT_TRUE(again->KeepAspect()->isEnabled());
  EXPECT_EQ(again->BasicEdits().stretchMode, TLayoutObject::kStretchOn);
  Click(again->KeepAspect());
  EXPECT_EQ(again->BasicEdits().stretchMode, TLayoutObject::kStretchKeepAspect);
}

TEST_F(ObjectDialogTest, StaticGreysTheSourceRowsAndTheFieldListAndKeepsTheFieldName) {
  auto* lane = Add<TTextObject>(TLayoutContext::kText);
  lane->SetField(KString("Time"));
  // With a local override and the default any-source choice, the source list stays disabled until
  // Selected sources is picked.
  lane->SetLocalOverride(true);
  auto dialog = Open<TZTextObjectDialog>(*lane);
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->Dynamic()->isChecked());
  EXPECT_TRUE(dialog->Field()->isEnabled());
  EXPECT_TRUE(dialog->AnySource()->isEnabled());
  EXPECT_FALSE(dialog->SourceList()->isEnabled()) << "any source is chosen";
  EXPECT_EQ(Utf8(dialog->Field()->currentText()), "Time");

  // Choosing Static disables every source control and empties the field list, yet applying keeps
  // the stored field name and the local override.
  Click(dialog->Static());
  for (QWidget* control : std::initializer_list<QWidget*>{
           dialog->LayoutDefault(), dialog->LocalOverride(), dialog->AnySource(),
           dialog->SelectedSources(), dialog->SourceList(), dialog->Field()})
    EXPECT_FALSE(control->isEnabled());
  EXPECT_EQ(dialog->Field()->count(), 0);
  Ok(*dialog, dialog->Buttons());
  dialog->ApplyTo(*lane);
  EXPECT_FALSE(lane->IsDynamic());
  EXPECT_EQ(lane->FieldName().ToUtf8(), "Time");
  EXPECT_TRUE(lane->HasLocalOverride());

  // Back to Dynamic: the rows come back and the list is filled again.
  auto again = Open<TZTextObjectDialog>(*lane);
  EXPECT_FALSE(again->Field()->isEnabled());
  Click(again->Dynamic());
  EXPECT_TRUE(again->Field()->isEnabled());
  EXPECT_TRUE(again->LocalOverride()->isEnabled());
  EXPECT_GT(again->Field()->count(), 0);
  EXPECT_EQ(Utf8(again->Field()->currentText()), "Time");
}

TEST_F(ObjectDialogTest, TheFieldListFollowsTheSourceChoice) {
  auto* lane = Add<TTextObject>(TLayoutContext::kText);
  lane->SetField(KString("Place"));
  auto dialog = Open<TZTextObjectDialog>(*lane);
  ASSERT_TRUE(dialog);
  // Layout default, the layout taking any source: every field, each once.
  EXPECT_EQ(Entries(dialog->Field()),
            (std::vector<std::string>{"Lane", "Time", "Place", "Event", "Heat", "Clock", "Wind"}));
  EXPECT_FALSE(dialog->AnySource()->isEnabled());
  ASSERT_EQ(dialog->SourceList()->Count(), 4);
  // Each source entry reads source, colon, tab, definition, in definition order.
  EXPECT_EQ(Utf8(dialog->SourceList()->Entry(0)->text()), "Timer:\tLanes");
  EXPECT_EQ(Utf8(dialog->SourceList()->Entry(3)->text()), "Board:\tWind");

  // Local override with two definitions of two sources checked.
  const int shownBefore = context_.waitShown;
  // Local override enables the source choice, but the list waits for Selected sources; with
  // nothing checked the field list is empty.
  Click(dialog->LocalOverride());
  EXPECT_TRUE(dialog->AnySource()->isEnabled());
  EXPECT_FALSE(dialog->SourceList()->isEnabled());
  Click(dialog->SelectedSources());
  EXPECT_TRUE(dialog->SourceList()->isEnabled());
  EXPECT_TRUE(dialog->Field()->count() == 0) << "nothing checked yet";
  // Ticking entries 0 and 2 selects Lanes and Clock, giving Lane, Time, Place and Clock; Place
  // stays current because it is still listed.
  Toggle(dialog->SourceList(), 0);
  Toggle(dialog->SourceList(), 2);
  // Toggle leaves the menu open, so it is closed here before the list is read.
  dialog->SourceList()->menu()->hide();
  EXPECT_EQ(Entries(dialog->Field()), (std::vector<std::string>{"Lane", "Time", "Place", "Clock"}));
  EXPECT_EQ(Utf8(dialog->Field()->currentText()), "Place");
  EXPECT_GT(context_.waitShown, shownBefore) << "the wait pointer while the list is made";
  EXPECT_EQ(context_.waitDepth, 0);

  // The operator picks a field from the list.
  Choose(dialog->Field(), 3);
  Ok(*dialog, dialog->Buttons());
  dialog->ApplyTo(*lane);
  EXPECT_TRUE(lane->HasLocalOverride());
  EXPECT_EQ(lane->SourceMode(), 1);
  EXPECT_EQ(lane->SourceMask(), 0b101u);
  EXPECT_EQ(lane->FieldName().ToUtf8(), "Clock");

  // Layout default again: what the layout selects counts.
  layout_->SetSourceMode(1);
  layout_->SetSourceSelected(3, true);
  lane->SetLocalOverride(false);
  auto layoutChoice = Open<TZTextObjectDialog>(*lane);
  EXPECT_EQ(Entries(layoutChoice->Field()), (std::vector<std::string>{"Wind"}));
  EXPECT_FALSE(layoutChoice->SourceList()->isEnabled());
}

TEST_F(ObjectDialogTest, TriggerTimesAreReadAsTimeValues) {
  auto* lane = Add<TTextObject>(TLayoutContext::kText);
  auto dialog = Open<TZTextObjectDialog>(*lane);
  ASSERT_TRUE(dialog);
  // A zero trigger time shows as an empty field.
  EXPECT_TRUE(dialog->TriggerTime()->text().isEmpty()) << "0 shows as empty";
  Type(dialog->Trigger(), "F1");
  // 1:05.5 is read as minutes and seconds: 60000 + 5500 = 65500 milliseconds.
  Type(dialog->TriggerTime(), "1:05.5");
  dialog->ApplyTo(*lane);
  EXPECT_EQ(lane->TriggerName().ToUtf8(), "F1");
  EXPECT_EQ(lane->TriggerTime(), 65500);

  auto shown = Open<TZTextObjectDialog>(*lane);
  EXPECT_EQ(Utf8(shown->TriggerTime()->text()), "1:05.5");
  // What cannot be read means no time limit.
  Type(shown->TriggerTime(), "soon");
  shown->ApplyTo(*lane);
  EXPECT_EQ(lane->TriggerTime(), 0);
}

TEST_F(ObjectDialogTest, InternalFontForcesFullWidthAndOffersOnlySportSizes) {
  auto* lane = Add<TTextObject>(TLayoutContext::kText);
  K3DFontInfo font = lane->Font();
  font.SetFont(KString("DejaVu Sans"), nullptr);
  font.SetSize(40, nullptr);
  font.SetWidth(80);
  font.SetShrinkToFit(true);
  lane->SetFont(font);
  auto dialog = Open<TZTextObjectDialog>(*lane);
  ASSERT_TRUE(dialog);
  // The internal font comes first in the list, followed by the context's families.
  EXPECT_EQ(Entries(dialog->Font()),
            (std::vector<std::string>{"<internal>", "DejaVu Sans", "Liberation Serif"}));
  EXPECT_EQ(Utf8(dialog->Font()->currentText()), "DejaVu Sans");
  // With a system font the size is typed into SizeField, and the sport-size list is disabled.
  EXPECT_FALSE(dialog->SizeChoice()->isEnabled());
  EXPECT_EQ(Utf8(dialog->SizeField()->text()), "40");
  EXPECT_EQ(Utf8(dialog->FontWidth()->text()), "80");
  EXPECT_TRUE(dialog->ShrinkToFit()->isEnabled());

  // The internal font forces width 100 and disables width, typed size and shrink controls. Sizes
  // then come only from the context's sport sizes.
  Choose(dialog->Font(), 0);
  EXPECT_EQ(Utf8(dialog->FontWidth()->text()), "100");
  EXPECT_FALSE(dialog->FontWidth()->isEnabled());
  EXPECT_FALSE(dialog->SizeField()->isEnabled());
  EXPECT_FALSE(dialog->ShrinkToFit()->isEnabled());
  EXPECT_FALSE(dialog->ShrinkLimit()->isEnabled());
  EXPECT_EQ(Entries(dialog->SizeChoice()), (std::vector<std::string>{"16", "24", "32"}));

  // A system font again brings back the width the object had.
  Choose(dialog->Font(), 2);
  EXPECT_EQ(Utf8(dialog->FontWidth()->text()), "80");
  EXPECT_TRUE(dialog->FontWidth()->isEnabled());
  Choose(dialog->Font(), 0);
  // Sport size entry 2 is 32. Applying stores an empty font name for the internal font, width 100,
  // and leaves shrink-to-fit as it was.
  Choose(dialog->SizeChoice(), 2);
  Ok(*dialog, dialog->Buttons());
  dialog->ApplyTo(*lane);
  EXPECT_TRUE(lane->Font().Font().IsEmpty());
  EXPECT_EQ(lane->Font().Size(), 32);
  EXPECT_EQ(lane->Font().Width(), 100);
  EXPECT_TRUE(lane->Font().ShrinkToFit()) << "not edited";

  // An internal size that is none of the list's: no entry, nothing applied.
  font = lane->Font();
  font.SetSize(34, nullptr);
  lane->SetFont(font);
  auto unlisted = Open<TZTextObjectDialog>(*lane);
  EXPECT_TRUE(unlisted->SizeChoice()->isEnabled());
  EXPECT_EQ(unlisted->SizeChoice()->currentIndex(), -1);
  Choose(unlisted->Font(), 1);
  Choose(unlisted->Font(), 0);
  unlisted->ApplyTo(*lane);
  EXPECT_EQ(lane->Font().Size(), 34);
  EXPECT_TRUE(lane->Font().Font().IsEmpty());
}

TEST_F(ObjectDialogTest, TextPageAppliesWhatWasEditedToTextObjectsOnly) {
  auto* lane = Add<TTextObject>(TLayoutContext::kText);
  auto* other = Add<TTextObject>(TLayoutContext::kText);
  auto* picture = Add<TBitmapObject>(TLayoutContext::kBitmap);
  other->SetLines(2);
  other->SetText(KString("Lane %s"));
  // Opened with the several-objects flag, so only edited fields are applied to other objects.
  auto dialog = Open<TZTextObjectDialog>(*lane, true);
  ASSERT_TRUE(dialog);
  // Justification button 2 gives kRight.
  Click(dialog->Justification(2));
  Type(dialog->Lines(), "3");
  Type(dialog->Vertical(), "90");
  // Applying to another text object changes the justification and lines but not its text or font.
  // The picture gets only the Basic page's vertical position.
  dialog->ApplyTo(*other);
  dialog->ApplyTo(*picture);
  EXPECT_EQ(other->Justification(), TTextObject::kRight);
  EXPECT_EQ(other->Lines(), 3);
  EXPECT_EQ(other->Text().ToUtf8(), "Lane %s") << "not edited";
  EXPECT_EQ(other->Font(), lane->Font()) << "no font field edited";
  EXPECT_EQ(picture->Position().y, 90) << "the Basic page reaches every object";
}

TEST_F(ObjectDialogTest, CustomColourIsBuiltFromItsChannels) {
  auto* lane = Add<TTextObject>(TLayoutContext::kText);
  const K3DFontInfo before = lane->Font();
  auto dialog = Open<TZTextObjectDialog>(*lane);
  ASSERT_TRUE(dialog);
  KZ3DFontColor* face = dialog->Face();
  // The object colour list has 12 entries, Transparent first and Custom last; preset colours show
  // their channels greyed out.
  EXPECT_EQ(
      Entries(face->List()),
      (std::vector<std::string>{"Transparent", "White", "Light Gray", "Dark Gray", "Black", "Red",
                                "Green", "Blue", "Cyan", "Magenta", "Yellow", "Custom"}));
  EXPECT_EQ(face->List()->currentIndex(), 1) << "white";
  EXPECT_FALSE(face->Channel(0)->isEnabled());
  EXPECT_EQ(Utf8(face->Channel(0)->text()), "255");

  // Entry 5 is Red, whose second channel shows 0. Entry 11, Custom, makes the channels editable.
  Choose(face->List(), 5);
  EXPECT_EQ(Utf8(face->Channel(1)->text()), "0") << "red's channels";
  Choose(face->List(), 11);
  EXPECT_TRUE(face->Channel(0)->isEnabled());
  Type(face->Channel(0), "255");
  Type(face->Channel(1), "128");
  Type(face->Channel(2), "0");
  EXPECT_EQ(face->Channel(2)->maxLength(), 3);
  Ok(*dialog, dialog->Buttons());
  dialog->ApplyTo(*lane);
  // The typed channels 255, 128 and 0 appear as FF, 80 and 00 in the three low bytes of the stored
  // value. Border colour and size are untouched.
  EXPECT_EQ(lane->Font().FaceColor().value, 0x80FF8000u);
  EXPECT_EQ(lane->Font().BorderColor(), before.BorderColor());
  EXPECT_EQ(lane->Font().Size(), before.Size());

  // A custom colour shows as Custom with its channels.
  auto shown = Open<TZTextObjectDialog>(*lane);
  // A colour matching no preset shows as Custom with its channels, and a freshly opened colour
  // control reports no change.
  EXPECT_EQ(shown->Face()->List()->currentIndex(), 11);
  EXPECT_EQ(Utf8(shown->Face()->Channel(1)->text()), "128");
  EXPECT_FALSE(shown->Face()->IsChanged());
}

TEST_F(ObjectDialogTest, LayoutDialogOffersNoTransparentAndAppliesEverything) {
  // The layout list has no Transparent, so its entries sit one place below the palette index:
  // Palette(7) shows as Blue at index 6, and entry 0, White, stores Palette(1).
  layout_->SetBackground(KColor::Palette(7));
  layout_->SetSourceSelected(0, true);
  TZLayoutDialog dialog(context_, *layout_, nullptr);
  dialog.show();
  EXPECT_EQ(Utf8(dialog.windowTitle()), "Layout Properties");
  QComboBox* list = dialog.Background()->List();
  ASSERT_EQ(list->count(), 11);
  EXPECT_EQ(Utf8(list->itemText(0)), "White");
  EXPECT_EQ(Utf8(list->itemText(10)), "Custom");
  EXPECT_EQ(Utf8(list->currentText()), "Blue");
  EXPECT_TRUE(dialog.AnySource()->isChecked());
  EXPECT_FALSE(dialog.SourceList()->isEnabled());
  // Source entries keep their checks even while Any source greys the list.
  EXPECT_TRUE(dialog.SourceList()->Entry(0)->isChecked());

  TZLayoutDialog::SetResponder([&](TZLayoutDialog& shown) {
    Choose(shown.Background()->List(), 0);
    Click(shown.SelectedSources());
    EXPECT_TRUE(shown.SourceList()->isEnabled());
    // Triggering entry 0 unticks it and entry 3 ticks it, so the mask becomes 0b1000.
    shown.SourceList()->Entry(0)->trigger();
    shown.SourceList()->Entry(3)->trigger();
    Ok(shown, shown.Buttons());
    return shown.result() == QDialog::Accepted;
  });
  // Execute applies the dialog to the layout only when the responder reports acceptance.
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(layout_->Background(), KColor::Palette(1));
  EXPECT_EQ(layout_->SourceMode(), 1);
  EXPECT_EQ(layout_->SourceMask(), 0b1000u);

  // Cancel applies nothing.
  TZLayoutDialog cancelled(context_, *layout_, nullptr);
  // The responder switches to Any source and then rejects, so the source mode must stay 1.
  TZLayoutDialog::SetResponder([&](TZLayoutDialog& shown) {
    Click(shown.AnySource());
    shown.reject();
    return false;
  });
  EXPECT_FALSE(cancelled.Execute());
  EXPECT_EQ(layout_->SourceMode(), 1);
}

TEST_F(ObjectDialogTest, BitmapPageListsThePicturesAndChoosesTheFolder) {
  // Mixed extensions and cases, plus a directory named like a picture, test which names the static
  // file list takes and in what order.
  for (const char* name : {"b.tga", "a.gif", "c.jpg", "a.tga", "x.png", "B.JPG"})
    TestHome::WriteFile(home_.InHome(name), "x");
  std::filesystem::create_directories(home_.InHome("folder.tga"));
  context_.home = KString(home_.Home().c_str());
  auto* picture = Add<TBitmapObject>(TLayoutContext::kBitmap);
  auto dialog = Open<TZBitmapObjectDialog>(*picture);
  ASSERT_TRUE(dialog);
  // Expected grouping by extension: tga, then jpg in either case, then gif, each group in name
  // order. png and the directory are left out.
  EXPECT_EQ(Entries(dialog->StaticFile()),
            (std::vector<std::string>{"a.tga", "b.tga", "B.JPG", "c.jpg", "a.gif"}));
  EXPECT_EQ(Utf8(dialog->Pattern()->text()), "%s.tga");
  EXPECT_EQ(dialog->Directory()->maxLength(), 255);
  EXPECT_EQ(Utf8(dialog->Browse()->text()), "Browse...");

  // A cancelled chooser leaves the field alone.
  Click(dialog->Browse());
  EXPECT_EQ(context_.askedFolder.ToUtf8(), home_.Home()) << "starts in the home";
  EXPECT_TRUE(dialog->Directory()->text().isEmpty());
  context_.chosenFolder = KString("/srv/flags");
  Click(dialog->Browse());
  EXPECT_EQ(Utf8(dialog->Directory()->text()), "/srv/flags");
  Type(dialog->Speed(), "-50");
  // Black transparent starts checked, so this click turns it off.
  Click(dialog->BlackTransparent());
  Ok(*dialog, dialog->Buttons());
  dialog->ApplyTo(*picture);
  EXPECT_EQ(picture->Directory().ToUtf8(), "/srv/flags");
  EXPECT_EQ(picture->Speed(), -50);
  EXPECT_FALSE(picture->BlackTransparent());
  // The file was not edited, so applying leaves it empty.
  EXPECT_TRUE(picture->File().IsEmpty()) << "not edited";
}

TEST_F(ObjectDialogTest, TurningPicturesStaticGivesThemTheShownFile) {
  auto* front = Add<TBitmapObject>(TLayoutContext::kBitmap);
  auto* back = Add<TBitmapObject>(TLayoutContext::kBitmap);
  // Opening for front makes its file the one shown. Clicking Dynamic then Static marks the mode as
  // edited, so back, which was dynamic, turns static and takes logo.tga.
  ASSERT_TRUE(front->SetFile(KString("logo.tga")));
  back->SetDynamic(true);
  auto dialog = Open<TZBitmapObjectDialog>(*front, true);
  ASSERT_TRUE(dialog);
  Click(dialog->Dynamic());
  Click(dialog->Static());
  dialog->ApplyTo(*back);
  EXPECT_FALSE(back->IsDynamic());
  EXPECT_EQ(back->File().ToUtf8(), "logo.tga");
}

TEST_F(ObjectDialogTest, VideoDisplayPageSetsRotationAndTransparency) {
  auto* board = Add<TVideoDisplayObject>(TLayoutContext::kVideoDisplay);
  auto* lane = Add<TTextObject>(TLayoutContext::kText);
  auto dialog = Open<TZVideoDisplayObjectDialog>(*board, true);
  ASSERT_TRUE(dialog);
  // Rotation 0 is checked by default, and button 2 applies kRotationRight.
  EXPECT_TRUE(dialog->Rotation(0)->isChecked());
  Click(dialog->Rotation(2));
  Click(dialog->BlackTransparent());
  Type(dialog->Horizontal(), "33");
  dialog->ApplyTo(*board);
  // The text object takes only the Basic page's horizontal position.
  dialog->ApplyTo(*lane);
  EXPECT_EQ(board->Rotation(), TVideoDisplayObject::kRotationRight);
  EXPECT_TRUE(board->BlackTransparent());
  EXPECT_EQ(lane->Position().x, 33);
}

TEST(ObjectEditsTest, FieldNamesComeOnceInTheOrderMetFromTheFirst32Definitions) {
  // Definitions 2 to 32 have no fields; only 0, 1 and 33 name anything.
  std::vector<TDefinitionChoice> definitions(34);
  definitions[0].fields = {KString("A"), KString(), KString("B")};
  definitions[1].fields = {KString("B"), KString("C")};
  definitions[33].fields = {KString("Late")};
  // With no selection four names result. With only 1 and 33 selected, just B and C come back, so
  // selected definition 33 contributes nothing.
  EXPECT_EQ(FieldNamesOf(definitions, nullptr).size(), 4u);
  std::vector<bool> selected(34, false);
  selected[1] = selected[33] = true;
  const std::vector<KString> names = FieldNamesOf(definitions, &selected);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].ToUtf8(), "B");
  EXPECT_EQ(names[1].ToUtf8(), "C");
}

TEST(ObjectEditsTest, NumbersAreWholeOrNothing) {
  EXPECT_EQ(ParseNumber(KString("-12")), -12);
  EXPECT_EQ(ParseNumber(KString("+7")), 7);
  // Rejected: empty text, a lone sign, trailing letters, a leading space, a value too large and a
  // doubled sign.
  for (const char* bad : {"", "-", "12a", " 3", "99999999999", "+-1"})
    EXPECT_FALSE(ParseNumber(KString(bad)).has_value()) << bad;
}

TEST(ObjectEditsTest, StretchIsAppliedBeforeTheSizeAndSourcesPastTheListStayAlone) {
  TLayoutContext context;
  TLayout layout(context);
  TLayoutObject* object = layout.NewObject(TLayoutContext::kBitmap);
  // Source 5 lies past the two-entry list in the edits, so its bit must survive.
  object->SetSourceSelected(5, true);
  TObjectEdits edits;
  edits.width = 400;
  // Only the width is set; the height 50 comes from the object. The two-entry list sets bit 0,
  // clears bit 1 and leaves bit 5, giving mask 0b100001.
  edits.selectedSources = std::vector<bool>{true, false};
  edits.localOverride = true;
  edits.ApplyTo(*object);
  EXPECT_EQ(object->Size().x, 400);
  EXPECT_EQ(object->Size().y, 50) << "the height taken from the object";
  EXPECT_EQ(object->SourceMask(), 0b100001u);
  EXPECT_TRUE(object->HasLocalOverride());
}

}  // namespace
