/*
 * Widget tests of TZLayoutWindow, a canvas that shows each layout object as a child box
 * (TZLayoutObjectWindow) at the editor scale. The canvas takes mouse drags on a box's top band and
 * corner handle, arrow and page keys, and commands sent through Command. It reports back through
 * TLayoutEditorHost. FakeHost records each call the canvas makes, and the fake dialog factory logs
 * which dialogs run and what they apply. CanvasTest builds a fresh QApplication, settings and
 * layout for each test, and Open places the canvas over them. PreviewTest adds a test font and
 * checks the canvas's preview underlay against what TDisplay renders for the same layout.
 */
#include "editor/t_z_layout_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QTest>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/k_color.h"
#include "config/k_default_settings.h"
#include "config/k_r_int.h"
#include "config/k_registry.h"
#include "editor/t_layout_clipboard.h"
#include "editor/t_layout_editor_host.h"
#include "editor/t_z_layout_object_window.h"
#include "editor/t_z_resize_dialog.h"
#include "layout/t_layout.h"
#include "layout/t_layout_context.h"
#include "layout/t_layout_object.h"
#include "layout/t_object_dialog.h"
#include "layout/t_object_dialog_factory.h"
#include "layout/t_text_object.h"
#include "render/k_3d_font_info.h"
#include "render/k_3d_fonts.h"
#include "render/k_3d_system_font.h"
#include "render/k_memory_surface.h"
#include "render/t_display.h"
#include "sources/t_field.h"
#include "tests/app/test_home.h"

namespace {

// A properties dialog that says Ok and records what it was given.
class FakeDialog : public TObjectDialog {
 public:
  // Holds a reference to the factory's log, so a dialog must not outlive that vector.
  explicit FakeDialog(std::vector<std::string>& log) : log_(log) {}
  // Always answers Ok and logs whether the canvas asked for a dialog covering several objects.
  bool Execute(bool multiple) override {
    log_.push_back(multiple ? "execute many" : "execute one");
    return true;
  }
  // Logs the id and sets a visible field, so tests can see the order of application and that the
  // values arrived.
  void ApplyTo(TLayoutObject& object) override {
    log_.push_back("apply " + std::to_string(object.Id()));
    object.SetField(KString("Applied"));
  }

 private:
  std::vector<std::string>& log_;
};

// Each kind of object gets a FakeDialog writing to the one shared log, so calls for different
// objects form a single ordered list.
class FakeFactory : public TObjectDialogFactory {
 public:
  std::unique_ptr<TObjectDialog> Basic(TLayoutObject&) override { return Make(); }
  std::unique_ptr<TObjectDialog> Text(TTextObject&) override { return Make(); }
  std::unique_ptr<TObjectDialog> Bitmap(TBitmapObject&) override { return Make(); }
  std::unique_ptr<TObjectDialog> VideoDisplay(TVideoDisplayObject&) override { return Make(); }
  std::vector<std::string> log;

 private:
  std::unique_ptr<TObjectDialog> Make() { return std::make_unique<FakeDialog>(log); }
};

// The program around the canvas, as far as the canvas can tell.
class FakeHost : public TLayoutEditorHost {
 public:
  // Tests set locked to true to make the canvas refuse pointer, key and command input.
  bool IsLocked() const override { return locked; }
  void EnableCommand(int command) override { enabled.insert(command); }
  // Keeps only the commands currently checked, so unchecking removes them, as the preview toggle
  // needs.
  void CheckCommand(int command, bool on) override {
    if (on)
      checked.insert(command);
    else
      checked.erase(command);
  }
  // Nudge tests expect one refresh for each key press.
  void RefreshDisplay(TLayout&) override { ++refreshes; }
  void RedrawObject(TLayout&, TLayoutObject& object) override { redrawn.push_back(object.Id()); }
  // A null window releases the capture. captures counts only grabs, so one drag gives 1 and leaves
  // captured null.
  void CapturePointer(QWidget* window) override {
    captured = window;
    if (window) ++captures;
  }
  // Rises when the wait pointer is shown and falls when it is hidden; zero after a balanced pair.
  void ShowWaitPointer(bool on) override { waitPointer += on ? 1 : -1; }
  // Always succeeds with display, which the resize test expects as the dialog's default target
  // size.
  bool DisplayLayoutSize(KPoint& size) const override {
    size = display;
    return true;
  }
  K3DFonts* Fonts() const override { return fonts; }
  // Returns the built-in text, so titles such as "Resize Layout" can be compared directly.
  KString Text(const KString&, const KString& builtIn) const override { return builtIn; }
  TObjectDialogFactory* ObjectDialogs() override { return factory; }
  // With no layout dialog, kLayoutProperties stays disabled in MenuUpdateFollowsTheSelection.
  bool HasLayoutDialog() const override { return false; }
  bool ShowLayoutDialog(TLayout&) override { return false; }

  bool locked = false;
  std::set<int> enabled;
  std::set<int> checked;
  int refreshes = 0;
  std::vector<int32_t> redrawn;
  QWidget* captured = nullptr;
  int captures = 0;
  int waitPointer = 0;
  // 1280 x 720 here; PreviewTest sets 400 x 240, which gives a 300 x 180 underlay at 3/4.
  KPoint display{1280, 720};
  // Null by default, which ADoubleClickEditsTheObject uses to keep object editing off.
  TObjectDialogFactory* factory = nullptr;
  K3DFonts* fonts = nullptr;
};

class CanvasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // QApplication keeps the argc and argv it is given, so they must stay valid while it lives;
    // statics do.
    static int argc = 1;
    static char name[] = "editor_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    settings_ = std::make_unique<KRegistry>(KDefaultSettings::Table());
    layout_ = std::make_unique<TLayout>(context);
  }
  void TearDown() override {
    // Clears any stub responder so it cannot answer a resize dialog in a later test.
    TZResizeDialog::SetResponder({});
    // The canvas holds the layout, host, clipboard and settings, so it goes first. The
    // QApplication goes last because widgets must be gone before it is destroyed.
    canvas_.reset();
    layout_.reset();
    settings_.reset();
    app_.reset();
  }

  // The canvas reads settings live, so changes take effect without reopening it.
  void SetInt(const char16_t* path, int value) { settings_->LookupInt(path)->SetValue(value); }

  // A bitmap object (its height is its own, unlike a text's) at x, y.
  TLayoutObject* Add(int x, int y, int w = 100, int h = 60) {
    TLayoutObject* object = layout_->NewObject(TLayoutContext::kBitmap);
    object->SetPosition(x, y);
    object->SetSize(w, h);
    return object;
  }
  void Open() {
    // The second TZLayoutWindow in the clipboard test is built the same way; the shared clipboard_
    // is what links two canvases.
    canvas_ =
        std::make_unique<TZLayoutWindow>(nullptr, *layout_, host_, clipboard_, settings_.get());
    canvas_->resize(960, 540);
    canvas_->show();
    // Clearing before the first tick means the objects added beforehand are neither an edit nor an
    // undo step; AWholeDragIsOneUndoStep checks that undo starts disabled.
    layout_->ClearModified();
    Tick();
  }
  // The program's tick, which waits while the pointer is captured.
  void Tick() {
    // A drag captures the pointer, so each tick inside Drag is skipped and only the tick after
    // release sees the drag, as one change.
    if (host_.captured == nullptr) canvas_->Command(CommandId(KCommand::kTick));
  }
  TZLayoutObjectWindow* Box(TLayoutObject* object) { return canvas_->BoxOf(*object); }
  // Press at `at` (box pixels), move in `steps` to `delta` away, ticking
  // between moves, and release.
  void Drag(TLayoutObject* object, QPoint at, QPoint delta, int steps = 5) {
    TZLayoutObjectWindow* box = Box(object);
    // The press point in canvas coordinates. The box moves during the drag, so each target is
    // mapped back into the box's current coordinates. For example, delta (10, 0) in 5 steps moves
    // the pointer 2, 4, 6, 8 and 10 pixels from the press.
    const QPoint press = box->mapToParent(at);
    QTest::mousePress(box, Qt::LeftButton, {}, at);
    for (int i = 1; i <= steps; ++i) {
      QTest::mouseMove(box, box->mapFromParent(press + delta * i / steps));
      Tick();
    }
    QTest::mouseRelease(box, Qt::LeftButton, {}, box->mapFromParent(press + delta));
    Tick();
  }
  // Ids are listed in layout order, which runs from backmost to frontmost.
  std::string Selected() {
    std::string ids;
    for (TLayoutObject* object = layout_->NextObject(nullptr); object;
         object = layout_->NextObject(object))
      if (object->IsSelected()) ids += std::to_string(object->Id());
    return ids;
  }
  std::string Order() {
    std::string ids;
    for (TLayoutObject* object = layout_->NextObject(nullptr); object;
         object = layout_->NextObject(object))
      ids += std::to_string(object->Id());
    return ids;
  }
  // The boxes as the canvas stacks them, backmost first.
  std::string Stacking() {
    std::string ids;
    for (QObject* child : canvas_->children())
      if (auto* box = dynamic_cast<TZLayoutObjectWindow*>(child))
        ids += std::to_string(box->Object().Id());
    return ids;
  }
  // Clears the record first so that only this update's enabled commands are counted.
  bool Enabled(int command) {
    host_.enabled.clear();
    canvas_->Command(CommandId(KCommand::kMenuUpdate));
    return host_.enabled.count(command) != 0;
  }

  TestHome home_;
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<KRegistry> settings_;
  TLayoutContext context;
  std::unique_ptr<TLayout> layout_;
  FakeHost host_;
  TLayoutClipboard clipboard_;
  std::unique_ptr<TZLayoutWindow> canvas_;
};

TEST_F(CanvasTest, BoxesCoverTheObjectsAtTheEditorScaleAndFollowThem) {
  TLayoutObject* a = Add(100, 40, 200, 80);
  TLayoutObject* b = Add(10, 10);
  Open();
  // 100, 40, 200, 80 times 3/4 gives 75, 30, 150, 60.
  EXPECT_EQ(Box(a)->geometry(), QRect(75, 30, 150, 60));
  // The later object b is stacked in front.
  EXPECT_EQ(Stacking(), "12");
  a->SetPosition(20, 400);
  // The box follows a moved object without a tick.
  EXPECT_EQ(Box(a)->geometry(), QRect(15, 300, 150, 60));
  SetInt(u"\\Layout\\ScaleNumer", 1);
  SetInt(u"\\Layout\\ScaleDenom", 1);
  b->SetSize(30, 31);
  // At 1:1 the box matches the layout rectangle exactly.
  EXPECT_EQ(Box(b)->geometry(), QRect(10, 10, 30, 31));
  EXPECT_EQ(canvas_->EditorSize(KPoint{1280, 720}), QSize(1280, 720));
}

TEST_F(CanvasTest, DraggingTheBandMovesOnTheGridTowardZero) {
  TLayoutObject* object = Add(100, 40);
  Open();
  // Editor x 75 + 10 = 85, on the grid of 3 that is 84: layout x 112.
  Drag(object, QPoint(20, 3), QPoint(10, 0));
  EXPECT_EQ(object->Position().x, 112);
  EXPECT_EQ(object->Position().y, 40);
  EXPECT_EQ(host_.captured, nullptr);
  // One capture for the whole drag, released at the end.
  EXPECT_EQ(host_.captures, 1);
  EXPECT_GE(host_.refreshes, 1);
  EXPECT_TRUE(layout_->IsModified());
}

TEST_F(CanvasTest, WithGridOneTheObjectFollowsEveryPointerPixel) {
  SetInt(u"\\Layout\\GridHoriz", 1);
  SetInt(u"\\Layout\\GridVert", 1);
  TLayoutObject* object = Add(100, 40);
  Open();
  TZLayoutObjectWindow* box = Box(object);
  const QPoint press = box->mapToParent(QPoint(20, 3));
  QTest::mousePress(box, Qt::LeftButton, {}, QPoint(20, 3));
  for (int d = 1; d <= 7; ++d) {
    QTest::mouseMove(box, box->mapFromParent(press + QPoint(d, -d)));
    // The position updates on each move with no tick. For example, d = 1 gives (76 * 4 / 3, 29 * 4
    // / 3) = (101, 38).
    EXPECT_EQ(object->Position().x, (75 + d) * 4 / 3) << d;
    EXPECT_EQ(object->Position().y, (30 - d) * 4 / 3) << d;
  }
  QTest::mouseRelease(box, Qt::LeftButton, {}, box->mapFromParent(press + QPoint(7, -7)));

  // At scale 1/1 the box itself moves pixel for pixel.
  SetInt(u"\\Layout\\ScaleNumer", 1);
  SetInt(u"\\Layout\\ScaleDenom", 1);
  object->SetPosition(100, 40);
  QTest::mousePress(box, Qt::LeftButton, {}, QPoint(20, 3));
  for (int d = 1; d <= 7; ++d) {
    // The box has already moved d - 1 pixels, so (21, 3) minus that offset puts the pointer one
    // pixel further right of the press each time.
    QTest::mouseMove(box, QPoint(20 + d, 3) - QPoint(d - 1, 0));
    EXPECT_EQ(box->x(), 100 + d) << d;
  }
  QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(21, 3));
}

TEST_F(CanvasTest, NothingMovesUntilThePointerLeavesThePressPoint) {
  TLayoutObject* object = Add(101, 41);
  Open();
  TZLayoutObjectWindow* box = Box(object);
  // At 101, 41 the object is off the grid (editor 75.75, 30.75).
  QTest::mousePress(box, Qt::LeftButton, {}, QPoint(20, 3));
  QTest::mouseMove(box, QPoint(20, 3));
  QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(20, 3));
  // Not on the grid, and not put on it by a press that did not move.
  EXPECT_EQ(object->Position().x, 101);
  EXPECT_EQ(object->Position().y, 41);
}

TEST_F(CanvasTest, TheHandleResizesEverySelectedObjectAndSizesStayAtLeastTen) {
  TLayoutObject* a = Add(0, 0, 120, 80);
  TLayoutObject* b = Add(300, 0, 60, 40);
  Open();
  a->SetSelected(true);
  b->SetSelected(true);
  TZLayoutObjectWindow* box = Box(b);
  // Three pixels in from the bottom-right corner, inside the handle.
  const QPoint handle(box->width() - 3, box->height() - 3);
  // Editor 90 x 60 and 45 x 30; 12 pixels right and 6 up.
  Drag(b, handle, QPoint(12, -6));
  // a grows by the same editor delta as b: (102 * 4 / 3, 54 * 4 / 3) = (136, 72). For b it is (76,
  // 32).
  EXPECT_EQ(a->Size().x, (90 + 12) * 4 / 3);
  EXPECT_EQ(a->Size().y, (60 - 6) * 4 / 3);
  EXPECT_EQ(b->Size().x, (45 + 12) * 4 / 3);
  EXPECT_EQ(b->Size().y, (30 - 6) * 4 / 3);
  EXPECT_EQ(a->Position().x, 0) << "a resize does not move";
  // Shrinking by 200 pixels clamps both sides at 10 layout pixels.
  Drag(b, QPoint(box->width() - 3, box->height() - 3), QPoint(-200, -200));
  EXPECT_EQ(b->Size().x, 10);
  EXPECT_EQ(b->Size().y, 10);
}

TEST_F(CanvasTest, AWholeDragIsOneUndoStep) {
  TLayoutObject* object = Add(100, 40);
  Open();
  EXPECT_FALSE(Enabled(CommandId(KCommand::kUndo)));
  // 12 steps, but ticks are skipped while the pointer is captured, so the history gets one step.
  Drag(object, QPoint(20, 3), QPoint(60, 45), 12);
  EXPECT_EQ(canvas_->History().UndoCount(), 1);
  ASSERT_TRUE(Enabled(CommandId(KCommand::kUndo)));
  EXPECT_EQ(canvas_->Command(CommandId(KCommand::kUndo)), 1);
  // Fetched again from the layout rather than reusing object, since the canvas rebuilt its boxes
  // after the undo.
  TLayoutObject* restored = layout_->NextObject(nullptr);
  EXPECT_EQ(restored->Position().x, 100);
  EXPECT_EQ(restored->Position().y, 40);
  // The drag's press selected the object, and the undo restored the state from before it, when it
  // was unselected.
  EXPECT_FALSE(restored->IsSelected());
  // The boxes were made anew for the objects now in the layout.
  ASSERT_NE(Box(restored), nullptr);
  EXPECT_EQ(Box(restored)->geometry().topLeft(), QPoint(75, 30));
  // A tick after the undo comes before redo is checked, as in the history tests.
  Tick();
  EXPECT_TRUE(Enabled(CommandId(KCommand::kRedo)));
  EXPECT_EQ(canvas_->Command(CommandId(KCommand::kRedo)), 1);
  EXPECT_NE(layout_->NextObject(nullptr)->Position().x, 100);
}

TEST_F(CanvasTest, UndoKeepsTheConfiguredNumberOfStepsAndANewChangeEndsRedo) {
  SetInt(u"\\Layout\\UndoLevels", 2);
  Open();
  for (int i = 0; i < 3; ++i) {
    // kNewText and the next two command ids each add one object.
    canvas_->Command(CommandId(KCommand::kNewText) + i);
    Tick();
  }
  EXPECT_EQ(layout_->ObjectCount(), 3);
  EXPECT_EQ(canvas_->Command(CommandId(KCommand::kUndo)), 1);
  Tick();
  // Two undos reach the level limit; the first creation was never kept as a step.
  EXPECT_EQ(canvas_->Command(CommandId(KCommand::kUndo)), 1);
  Tick();
  EXPECT_EQ(layout_->ObjectCount(), 1);
  EXPECT_FALSE(Enabled(CommandId(KCommand::kUndo)));
  EXPECT_EQ(canvas_->Command(CommandId(KCommand::kUndo)), 0);
  EXPECT_TRUE(Enabled(CommandId(KCommand::kRedo)));
  canvas_->Command(CommandId(KCommand::kNewBitmap));
  Tick();
  EXPECT_FALSE(Enabled(CommandId(KCommand::kRedo)));
  EXPECT_EQ(canvas_->Command(CommandId(KCommand::kRedo)), 0);

  SetInt(u"\\Layout\\UndoLevels", 0);
  canvas_->Command(CommandId(KCommand::kNewBitmap));
  Tick();
  // With levels 0 the new bitmap adds no step; the one step from before remains.
  EXPECT_EQ(canvas_->History().UndoCount(), 1) << "undo is off";
}

TEST_F(CanvasTest, APlainClickBringsToFrontAndSelectsOnlyThatObject) {
  TLayoutObject* back = Add(0, 0);
  TLayoutObject* front = Add(50, 20);
  Open();
  back->SetSelected(true);
  layout_->ClearModified();
  // Already frontmost: selecting it is no change of the layout.
  QTest::mouseClick(Box(front), Qt::LeftButton, {}, QPoint(30, 30));
  EXPECT_FALSE(layout_->IsModified());
  EXPECT_EQ(Selected(), "2");
  EXPECT_EQ(host_.redrawn, std::vector<int32_t>{front->Id()}) << "a click without a drag redraws";
  QTest::mouseClick(Box(back), Qt::LeftButton, {}, QPoint(10, 30));
  EXPECT_TRUE(layout_->IsModified());
  // Clicking the back object brings it to the front, which changes the layout order.
  EXPECT_EQ(Order(), "21");
  EXPECT_EQ(Stacking(), "21");
  EXPECT_EQ(Selected(), "1");
  EXPECT_EQ(host_.captures, 0) << "no drag outside the band and the handle";
}

// In editor pixels, a covers 0..75, b covers 300..375, inside covers 150..165 and outside starts
// at 525.
TEST_F(CanvasTest, ShiftSelectsTheOverlapAndCtrlToggles) {
  TLayoutObject* a = Add(0, 0, 100, 100);
  TLayoutObject* b = Add(400, 400, 100, 100);
  TLayoutObject* inside = Add(200, 200, 20, 20);
  TLayoutObject* outside = Add(700, 0, 20, 20);
  Open();
  // With nothing selected Shift is a plain press.
  QTest::mouseClick(Box(a), Qt::LeftButton, Qt::ShiftModifier, QPoint(30, 30));
  EXPECT_EQ(Selected(), "1");
  QTest::mouseClick(Box(b), Qt::LeftButton, Qt::ShiftModifier, QPoint(30, 30));
  // Listed in layout order, where a went to the front.
  EXPECT_EQ(Selected(), "231");
  EXPECT_EQ(Order(), "2341") << "a Shift press restacks nothing";
  // Ctrl removes inside from the selection; the next Ctrl click adds outside.
  QTest::mouseClick(Box(inside), Qt::LeftButton, Qt::ControlModifier, QPoint(5, 10));
  EXPECT_EQ(Selected(), "21");
  QTest::mouseClick(Box(outside), Qt::LeftButton, Qt::ControlModifier, QPoint(5, 10));
  EXPECT_EQ(Selected(), "241");
  EXPECT_EQ(host_.captures, 0);
}

TEST_F(CanvasTest, TheHandleShowsTheSizingPointer) {
  TLayoutObject* object = Add(0, 0);
  Open();
  TZLayoutObjectWindow* box = Box(object);
  const auto hover = [box](QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, box->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(box, &move);
    return box->cursor().shape();
  };
  // The sizing pointer shows only within a few pixels of both the right and the bottom edge; 9
  // pixels in on either axis gives the arrow.
  EXPECT_EQ(hover(QPoint(box->width() - 2, box->height() - 2)), Qt::SizeFDiagCursor);
  EXPECT_EQ(hover(QPoint(box->width() - 9, box->height() - 2)), Qt::ArrowCursor);
  EXPECT_EQ(hover(QPoint(box->width() - 2, box->height() - 9)), Qt::ArrowCursor);
}

TEST_F(CanvasTest, BoxesShowSelectionInTheirColours) {
  TLayoutObject* object = Add(0, 0, 200, 100);
  Open();
  const auto pixel = [&](QPoint at) {
    return Box(object)->grab().toImage().pixelColor(at).rgb() & 0xFFFFFFu;
  };
  // On the 150 x 75 box: a point in the top band, a point in the bottom-right handle, and one on
  // the left outline column.
  const QPoint band(70, 4), handle(145, 70), outline(0, 40);
  EXPECT_EQ(pixel(band), 0x404040u);
  EXPECT_EQ(pixel(handle), 0x404040u);
  EXPECT_EQ(pixel(outline), 0xC0C0C0u);
  object->SetSelected(true);
  EXPECT_EQ(pixel(band), 0x0000FFu);
  EXPECT_EQ(pixel(handle), 0x0000FFu);
  EXPECT_EQ(pixel(outline), 0xFFFFFFu);

  object->SetDynamic(true);
  object->SetField(KString("Lane1"));
  EXPECT_EQ(Box(object)->LabelLine().toStdString(), "Lane1");
  // The info line follows from the dynamic flag and the bitmap kind; OneLine joins the label and
  // info lines with a space.
  EXPECT_EQ(Box(object)->InfoLine().toStdString(), "[DYN | BMP]");
  EXPECT_EQ(Box(object)->OneLine().toStdString(), "Lane1 [DYN | BMP]");
}

TEST_F(CanvasTest, LabelsTakeTwoCentredLinesWhenTheyFitAndOneLineAtTheTopOtherwise) {
  SetInt(u"\\Layout\\ScaleNumer", 1);
  SetInt(u"\\Layout\\ScaleDenom", 1);
  TLayoutObject* tall = Add(0, 0, 400, 120);
  TLayoutObject* flat = Add(0, 200, 400, 40);
  for (TLayoutObject* object : {tall, flat}) {
    object->SetDynamic(true);
    object->SetField(KString("Lane1"));
  }
  Open();
  const int line = QFontMetrics(Box(flat)->font()).height();
  // The text area (the height less the band and the bottom row) holds one
  // line and a bit, not two.
  flat->SetSize(400, 8 + line + line / 2 + 1);
  // The rows holding text: grey ink on the black canvas.
  const auto textRows = [this](TZLayoutObjectWindow* box) {
    const QImage image = canvas_->grab(box->geometry()).toImage();
    std::vector<int> rows;
    // Scans from below the 8-pixel band to above the bottom row, looking for any reddish ink.
    for (int y = 8; y < image.height() - 1; ++y) {
      for (int x = 2; x < image.width() - 10; ++x) {
        if (qRed(image.pixel(x, y)) > 60) {
          rows.push_back(y);
          break;
        }
      }
    }
    return rows;
  };
  const std::vector<int> two = textRows(Box(tall));
  ASSERT_FALSE(two.empty());
  // 111 is the tall box's 120 rows less the 8-row band and the bottom row. Two lines are centred
  // in what is left.
  const int top = 8 + (111 - 2 * line) / 2;
  EXPECT_GE(two.front(), top);
  EXPECT_LE(two.back(), top + 2 * line);
  EXPECT_GT(two.back() - two.front(), line * 3 / 2) << "two lines";
  const std::vector<int> one = textRows(Box(flat));
  ASSERT_FALSE(one.empty());
  EXPECT_LT(one.front(), 8 + line / 2) << "at the top";
  EXPECT_LT(one.back() - one.front(), line) << "one line";
}

TEST_F(CanvasTest, ArrowKeysSelectNeighboursAndShiftArrowsNudge) {
  TLayoutObject* left = Add(0, 100);
  TLayoutObject* middle = Add(300, 100);
  Add(600, 100);
  Open();
  canvas_->setFocus();
  QTest::keyClick(canvas_.get(), Qt::Key_Right);
  // With nothing selected, Right and Down take the frontmost object and Left and Up the backmost.
  EXPECT_EQ(Selected(), "3") << "nothing selected: Right takes the frontmost";
  QTest::keyClick(canvas_.get(), Qt::Key_Left);
  EXPECT_EQ(Selected(), "2");
  QTest::keyClick(canvas_.get(), Qt::Key_Left);
  EXPECT_EQ(Selected(), "1");
  QTest::keyClick(canvas_.get(), Qt::Key_Left);
  // With nothing further left, the selection becomes empty.
  EXPECT_EQ(Selected(), "") << "nothing further left clears the selection";
  QTest::keyClick(canvas_.get(), Qt::Key_Up);
  EXPECT_EQ(Selected(), "1");

  // left is still selected from the Up key, so both left and middle move.
  middle->SetSelected(true);
  const int refreshes = host_.refreshes;
  QTest::keyClick(canvas_.get(), Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(canvas_.get(), Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(canvas_.get(), Qt::Key_Down, Qt::ShiftModifier);
  // A Shift nudge moves one layout pixel, ignoring the grid: x 0 to 1, and y 100 to 102 after two
  // Downs.
  EXPECT_EQ(left->Position().x, 1) << "one layout pixel, no grid";
  EXPECT_EQ(left->Position().y, 102);
  EXPECT_EQ(middle->Position().x, 301);
  EXPECT_EQ(host_.refreshes, refreshes + 3);
}

TEST_F(CanvasTest, PageKeysWalkTheStackingOrder) {
  Add(0, 0);
  Add(0, 0);
  Add(0, 0);
  Open();
  // From nothing, PageUp starts at the backmost object and steps frontward. PageDown steps
  // backward, passes through "nothing", then wraps to the frontmost.
  QTest::keyClick(canvas_.get(), Qt::Key_PageUp);
  EXPECT_EQ(Selected(), "1");
  QTest::keyClick(canvas_.get(), Qt::Key_PageUp);
  EXPECT_EQ(Selected(), "2");
  QTest::keyClick(canvas_.get(), Qt::Key_PageDown);
  EXPECT_EQ(Selected(), "1");
  QTest::keyClick(canvas_.get(), Qt::Key_PageDown);
  EXPECT_EQ(Selected(), "");
  QTest::keyClick(canvas_.get(), Qt::Key_PageDown);
  EXPECT_EQ(Selected(), "3");
}

TEST_F(CanvasTest, DeleteAndEnterKeys) {
  FakeFactory factory;
  host_.factory = &factory;
  TLayoutObject* a = Add(0, 0);
  Add(200, 0);
  TLayoutObject* c = Add(400, 0);
  Open();
  a->SetSelected(true);
  c->SetSelected(true);
  ASSERT_TRUE(Enabled(CommandId(KCommand::kEditObjects)));
  QTest::keyClick(canvas_.get(), Qt::Key_Return);
  // The frontmost selected object's dialog, its values to every selected
  // object, frontmost first.
  EXPECT_EQ(factory.log, (std::vector<std::string>{"execute many", "apply 3", "apply 1"}));
  EXPECT_EQ(a->FieldName().ToUtf8(), "Applied");
  // Back to zero: any wait pointer shown during the apply was hidden again.
  EXPECT_EQ(host_.waitPointer, 0);
  QTest::keyClick(canvas_.get(), Qt::Key_Delete);
  EXPECT_EQ(Order(), "2");
  // Both the objects and their boxes are gone.
  EXPECT_EQ(Stacking(), "2");
}

TEST_F(CanvasTest, ADoubleClickEditsTheObject) {
  FakeFactory factory;
  TLayoutObject* object = Add(0, 0);
  Open();
  // What a double click delivers: press, release, double click, release.
  const auto doubleClick = [&] {
    QTest::mouseClick(Box(object), Qt::LeftButton, {}, QPoint(30, 30));
    QTest::mouseDClick(Box(object), Qt::LeftButton, {}, QPoint(30, 30));
    QTest::mouseRelease(Box(object), Qt::LeftButton, {}, QPoint(30, 30));
  };
  // Without the dialogs the entry stays off and a double click does nothing.
  doubleClick();
  EXPECT_TRUE(factory.log.empty());
  EXPECT_FALSE(Enabled(CommandId(KCommand::kEditObjects)));
  host_.factory = &factory;
  doubleClick();
  EXPECT_EQ(factory.log, (std::vector<std::string>{"execute one", "apply 1"}));
}

TEST_F(CanvasTest, AlignAndZOrderWithThreeSelected) {
  TLayoutObject* a = Add(50, 300);
  Add(0, 0);
  TLayoutObject* c = Add(200, 100, 100, 30);
  Add(0, 0);
  TLayoutObject* e = Add(400, 100, 100, 80);
  Open();
  for (TLayoutObject* object : {a, c, e}) object->SetSelected(true);
  EXPECT_TRUE(Enabled(CommandId(KCommand::kAlignVertical)));
  // ids: a 1, b 2, c 3, d 4, e 5. To front keeps the selected three in their relative order behind
  // the others: 24135.
  canvas_->Command(CommandId(KCommand::kMoveToFront));
  EXPECT_EQ(Order(), "24135");
  EXPECT_EQ(Stacking(), "24135");
  canvas_->Command(CommandId(KCommand::kMoveToBack));
  EXPECT_EQ(Order(), "13524");
  EXPECT_EQ(Stacking(), "13524");
  // With the restack-in-place bits off the boxes are made anew, in order.
  SetInt(u"\\Layout\\ZOrderChange", 0);
  canvas_->Command(CommandId(KCommand::kMoveToFront));
  EXPECT_EQ(Stacking(), "24135");
  EXPECT_EQ(Box(a)->geometry().topLeft(), QPoint(37, 225));

  // c is the first met of the two with the smallest y.
  canvas_->Command(CommandId(KCommand::kAlignVertical));
  EXPECT_EQ(a->Position().x, 200);
  EXPECT_EQ(e->Position().x, 200);
  EXPECT_EQ(Box(e)->x(), 150);
  // a is now leftmost of the three (first met on equal x): its bottom edge.
  canvas_->Command(CommandId(KCommand::kAlignHorizontal));
  EXPECT_EQ(c->Rect().bottom, 359);
  EXPECT_EQ(e->Rect().bottom, 359);
  EXPECT_EQ(a->Position().y, 300);
}

TEST_F(CanvasTest, CutCopyAndPasteBetweenCanvasesShareOneClipboard) {
  TLayoutObject* a = Add(10, 10);
  Add(300, 10);
  Open();
  TLayout other(context);
  other.NewObject(TLayoutContext::kText);
  other.NewObject(TLayoutContext::kText);
  TZLayoutWindow second(nullptr, other, host_, clipboard_, settings_.get());
  // Paste is judged through the first canvas but depends on the shared clipboard.
  EXPECT_FALSE(Enabled(CommandId(KCommand::kPaste)));
  a->SetSelected(true);
  canvas_->Command(CommandId(KCommand::kCopy));
  EXPECT_TRUE(Enabled(CommandId(KCommand::kPaste)));
  a->SetPosition(99, 99);
  EXPECT_EQ(second.Command(CommandId(KCommand::kPaste)), 1);
  ASSERT_EQ(other.ObjectCount(), 3);
  TLayoutObject* pasted = static_cast<TLayoutObject*>(other.Objects().Last());
  // The other layout already used ids 1 and 2.
  EXPECT_EQ(pasted->Id(), 3) << "a new id of the layout it went into";
  // The clipboard holds a copy made at copy time, so the later move to 99 is not pasted.
  EXPECT_EQ(pasted->Position().x, 10) << "the copy as it was when copied";
  EXPECT_TRUE(pasted->IsSelected());
  EXPECT_FALSE(other.NextObject(nullptr)->IsSelected());
  EXPECT_NE(second.BoxOf(*pasted), nullptr);

  canvas_->Command(CommandId(KCommand::kCut));
  EXPECT_EQ(Order(), "2");
  EXPECT_EQ(clipboard_.Count(), 1);
  second.Command(CommandId(KCommand::kPaste));
  EXPECT_EQ(other.ObjectCount(), 4);
  // Cut stored a as it then was, at x 99.
  EXPECT_EQ(static_cast<TLayoutObject*>(other.Objects().Last())->Position().x, 99);
  EXPECT_EQ(Selected(), "");
}

TEST_F(CanvasTest, TheRubberBandSelectsWhatItTouches) {
  Add(0, 0, 100, 100);    // editor 0..74
  Add(200, 0, 100, 100);  // editor 150..224
  Add(0, 400, 100, 100);  // editor y 300..374
  Open();
  // Press on the empty canvas and drag to (160, 20): the band spans x 60..160 and y 20..100,
  // touching objects 1 and 2.
  QTest::mousePress(canvas_.get(), Qt::LeftButton, {}, QPoint(60, 100));
  QTest::mouseMove(canvas_.get(), QPoint(120, 60));
  QTest::mouseMove(canvas_.get(), QPoint(160, 20));
  QTest::mouseRelease(canvas_.get(), Qt::LeftButton, {}, QPoint(160, 20));
  EXPECT_EQ(Selected(), "12");
  // A small Ctrl band inside object 3's editor area (y 300..374) adds it to the selection.
  QTest::mousePress(canvas_.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(10, 350));
  QTest::mouseRelease(canvas_.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(20, 360));
  EXPECT_EQ(Selected(), "123") << "Ctrl adds";
  QTest::mouseClick(canvas_.get(), Qt::LeftButton, {}, QPoint(500, 500));
  EXPECT_EQ(Selected(), "") << "a click on the empty canvas selects nothing";
}

TEST_F(CanvasTest, TheResizeDialogRescalesFromTheDesignSizeToTheDisplay) {
  Open();
  int asked = 0;
  // The responder stands in for the dialog. It receives the design size and the host's display
  // size, and then asks for a target.
  TZResizeDialog::SetResponder(
      [&](const TZResizeDialog::Request& request, KPoint& from, KPoint& to) {
        ++asked;
        EXPECT_EQ(request.title.ToUtf8(), "Resize Layout");
        EXPECT_EQ(from.x, 220);
        EXPECT_EQ(from.y, 140);
        EXPECT_EQ(to.x, 1280);
        EXPECT_EQ(to.y, 720);
        to = KPoint{440, 280};
        return true;
      });
  canvas_->Command(CommandId(KCommand::kResize));
  EXPECT_EQ(asked, 0) << "an empty layout has no design size";
  TLayoutObject* object = Add(10, 20, 200, 100);
  // For a single object at 10, 20 sized 200 x 100, the design size is 220 x 140. A target of 440 x
  // 280 doubles it: x 20 and height 200.
  canvas_->Command(CommandId(KCommand::kResize));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(object->Position().x, 20);
  EXPECT_EQ(object->Size().y, 200);
  TZResizeDialog::SetResponder([&](const TZResizeDialog::Request&, KPoint&, KPoint& to) {
    // A zero width is out of range, so nothing is resized.
    to = KPoint{0, 100};
    return true;
  });
  canvas_->Command(CommandId(KCommand::kResize));
  EXPECT_EQ(object->Size().y, 200) << "out of range: nothing happens";
}

TEST_F(CanvasTest, TheLockRefusesPointerKeysAndCommands) {
  TLayoutObject* a = Add(0, 0);
  TLayoutObject* b = Add(300, 0);
  Open();
  host_.locked = true;
  QTest::mouseClick(Box(a), Qt::LeftButton, {}, QPoint(20, 3));
  QTest::keyClick(canvas_.get(), Qt::Key_Right);
  QTest::keyClick(canvas_.get(), Qt::Key_Delete);
  // Refused commands return 0.
  EXPECT_EQ(canvas_->Command(CommandId(KCommand::kSelectAll)), 0);
  EXPECT_EQ(canvas_->Command(CommandId(KCommand::kNewText)), 0);
  EXPECT_EQ(Selected(), "");
  EXPECT_EQ(Order(), "12");
  EXPECT_FALSE(layout_->IsModified());
  EXPECT_TRUE(Enabled(CommandId(KCommand::kNewText)) == false);
  // While locked, a menu update enables nothing at all.
  EXPECT_TRUE(host_.enabled.empty());
  host_.locked = false;
  EXPECT_EQ(canvas_->Command(CommandId(KCommand::kSelectAll)), 1);
  EXPECT_EQ(Selected(), "12");
  (void)b;
}

TEST_F(CanvasTest, CommandsWaitForTheDragToEnd) {
  TLayoutObject* object = Add(100, 40);
  Open();
  canvas_->Command(CommandId(KCommand::kNewText));
  Tick();
  TZLayoutObjectWindow* box = Box(object);
  // The press captures the pointer, and the commands below must wait until it is released.
  QTest::mousePress(box, Qt::LeftButton, {}, QPoint(20, 3));
  // Undo, delete or paste would pull the box from under the pointer.
  EXPECT_EQ(canvas_->Command(CommandId(KCommand::kUndo)), 0);
  EXPECT_EQ(canvas_->Command(CommandId(KCommand::kDeleteObjects)), 0);
  QTest::keyClick(canvas_.get(), Qt::Key_Delete);
  EXPECT_EQ(layout_->ObjectCount(), 2);
  // Same box object, so it was not rebuilt while held.
  EXPECT_EQ(Box(object), box);
  const QPoint to = box->mapToParent(QPoint(32, 3));
  QTest::mouseMove(box, box->mapFromParent(to));
  QTest::mouseRelease(box, Qt::LeftButton, {}, box->mapFromParent(to));
  // Editor 75 + 12 = 87, already on the grid of 3, gives 87 * 4 / 3 = 116.
  EXPECT_EQ(object->Position().x, 116);
  // The press selected only this object, so the delete removes it and leaves the text object.
  EXPECT_EQ(canvas_->Command(CommandId(KCommand::kDeleteObjects)), 1);
  EXPECT_EQ(layout_->ObjectCount(), 1);
}

TEST_F(CanvasTest, MenuUpdateFollowsTheSelection) {
  TLayoutObject* a = Add(0, 0);
  TLayoutObject* b = Add(300, 0);
  Open();
  canvas_->Command(CommandId(KCommand::kMenuUpdate));
  // Command ids as enabled with nothing selected, compared as raw numbers.
  const std::set<int> always{10150, 10151, 10152, 10153, 10160, 10013, 10014, 10015, 10162};
  EXPECT_EQ(host_.enabled, always);
  a->SetSelected(true);
  EXPECT_TRUE(Enabled(CommandId(KCommand::kCut)));
  EXPECT_FALSE(Enabled(CommandId(KCommand::kAlignHorizontal)));
  std::set<int> one = always;
  // One selected object adds five more ids, cut among them. The align commands need two.
  one.insert({10159, 10156, 10157, 10009, 10010});
  EXPECT_EQ(host_.enabled, one);
  b->SetSelected(true);
  EXPECT_TRUE(Enabled(CommandId(KCommand::kAlignHorizontal)));
  EXPECT_TRUE(Enabled(CommandId(KCommand::kAlignVertical)));
  EXPECT_FALSE(Enabled(CommandId(KCommand::kClear)));
  EXPECT_FALSE(Enabled(CommandId(KCommand::kLayoutProperties)));
}

}  // namespace

namespace {

class PreviewTest : public CanvasTest {
 protected:
  // Registers the test font file once for the suite; every test fails if that fails.
  static void SetUpTestSuite() { ASSERT_TRUE(K3DFonts::AddFontFile(kFont)); }
  void SetUp() override {
    CanvasTest::SetUp();
    fonts_ = std::make_unique<K3DFonts>();
    // A font named "Box" shared by the layout context and the host, so that both renderings use
    // the same glyphs.
    fonts_->Append(new K3DSystemFont(KString("Box"), kFont));
    context.SetFonts(fonts_.get());
    host_.fonts = fonts_.get();
    host_.display = KPoint{400, 240};
    // This background, rgb(10, 20, 30), is counted below as 0x0A141E.
    layout_->SetBackground(KColor::Rgb(10, 20, 30));
    text_ = static_cast<TTextObject*>(layout_->NewObject(TLayoutContext::kText));
    text_->SetDynamic(false);
    K3DFontInfo info;
    info.SetFont(KString("Box"), fonts_.get());
    info.SetSize(40, fonts_.get());
    text_->SetFont(info);
    text_->SetText(KString("LANE 1"));
    text_->SetPosition(20, 30);
    text_->SetSize(300, 50);
  }
  void TearDown() override {
    CanvasTest::TearDown();
    fonts_.reset();
  }
  // What the display pipeline draws for the layout on a window of 400 x 240.
  std::unique_ptr<KMemorySurface> Pipeline() {
    // A separate registry for the display pipeline: monitor -1 and a 400 x 240 window to match the
    // host's display size.
    KRegistry settings(KDefaultSettings::Table());
    settings.LookupInt(u"\\Display\\Monitor")->Assign(-1);
    settings.LookupInt(u"\\Display\\Width")->Assign(400);
    settings.LookupInt(u"\\Display\\Height")->Assign(240);
    auto surface = std::make_unique<KMemorySurface>(400, 240);
    TDisplay display(settings, *surface);
    display.SetFonts(fonts_.get());
    display.SetLayout(layout_.get(), -1);
    display.Redraw();
    // The layout is detached again before display goes out of scope.
    display.SetLayout(nullptr, -1);
    return surface;
  }
  // Editor pixels that differ from the pipeline's pixel at x * 4 / 3, y * 4 / 3.
  int Mismatches(const QImage& underlay, const KMemorySurface& surface) {
    int mismatches = 0;
    for (int y = 0; y < underlay.height(); ++y)
      for (int x = 0; x < underlay.width(); ++x)
        if ((underlay.pixel(x, y) & 0xFFFFFFu) != surface.ShownPixel(x * 4 / 3, y * 4 / 3))
          ++mismatches;
    return mismatches;
  }

  static inline const std::string kFont =
      std::string(TELVANE_TEST_DATA) + "/fonts/telvane-test.ttf";
  std::unique_ptr<K3DFonts> fonts_;
  TTextObject* text_ = nullptr;
};

TEST_F(PreviewTest, TheUnderlayIsThePipelinesRenderingAtTheEditorScale) {
  Open();
  // The only box spans editor x 15..240 and y 22..60, so this point is clear of it.
  const QPoint free(290, 170);  // under no box
  EXPECT_EQ(canvas_->grab().toImage().pixel(free) & 0xFFFFFFu, 0u);
  EXPECT_FALSE(host_.checked.count(CommandId(KCommand::kPreview)));
  ASSERT_TRUE(Enabled(CommandId(KCommand::kPreview)));
  canvas_->Command(CommandId(KCommand::kPreview));
  EXPECT_EQ(settings_->LookupInt(u"\\Layout\\Preview")->Value(), 1) << "remembered";
  EXPECT_TRUE(Enabled(CommandId(KCommand::kPreview)));
  EXPECT_TRUE(host_.checked.count(CommandId(KCommand::kPreview)));

  const QImage underlay = canvas_->Underlay();
  // 400 x 240 at 3/4.
  ASSERT_EQ(underlay.size(), QSize(300, 180));
  std::unique_ptr<KMemorySurface> surface = Pipeline();
  EXPECT_EQ(Mismatches(underlay, *surface), 0);
  // The text is there, not only the background.
  int background = 0;
  for (int y = 0; y < underlay.height(); ++y)
    for (int x = 0; x < underlay.width(); ++x)
      if ((underlay.pixel(x, y) & 0xFFFFFFu) == 0x0A141Eu) ++background;
  EXPECT_GT(background, 0);
  // At least 200 pixels are not background, so the text was drawn.
  EXPECT_LT(background, 300 * 180 - 200);
  // The canvas paints it under the boxes.
  EXPECT_EQ(canvas_->grab().toImage().pixel(free), underlay.pixel(free));

  // A change of the layout shows in the next underlay.
  text_->SetText(KString("HEAT 7"));
  // Underlay is built again from the current layout, so it differs from the old surface and
  // matches a new pipeline render.
  const QImage changed = canvas_->Underlay();
  EXPECT_NE(Mismatches(changed, *surface), 0);
  EXPECT_EQ(Mismatches(changed, *Pipeline()), 0);

  canvas_->Command(CommandId(KCommand::kPreview));
  EXPECT_EQ(settings_->LookupInt(u"\\Layout\\Preview")->Value(), 0);
  // With preview off, the free point is back to the black canvas.
  EXPECT_EQ(canvas_->grab().toImage().pixel(free) & 0xFFFFFFu, 0u);
}

}  // namespace

namespace {

TEST_F(PreviewTest, NewValuesShowInTheUnderlayWithinItsRefreshTime) {
  text_->SetDynamic(true);
  text_->SetField(KString("Name"));
  // With the text "%s", the field value is what gets drawn.
  text_->SetText(KString("%s"));
  Open();
  canvas_->Command(CommandId(KCommand::kPreview));
  const QImage before = canvas_->Underlay();
  TField field(nullptr);
  field.SetMatch(KString("ANNA").View());
  text_->SetValue(&field);
  // Setting a value does not mark the layout modified.
  EXPECT_FALSE(layout_->IsModified()) << "a value is no edit";
  // The value is drawn once the refresh time has passed since the last picture.
  ASSERT_TRUE(QTest::qWaitFor([&] { return canvas_->Underlay() != before; }));
  EXPECT_EQ(Mismatches(canvas_->Underlay(), *Pipeline()), 0);
}

}  // namespace
