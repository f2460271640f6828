/*
 * Runs the whole program against a test home that holds two saved layouts and a settings file
 * which reopens both at start-up. Each test then drives the layout editing windows through the
 * main control window with real mouse and key events. Checks cover canvas size and scaling, the
 * Preview underlay, grouping a drag into a single undo step with ticks held off, copying and
 * pasting between windows, closing with and without the save question, the interface lock, and a
 * cancelled Save As. Simple tests run one callback at a fixed turn of the program's loop with
 * AppRun. The drag test uses Stages, which runs one step per timer turn and only once that step's
 * condition holds. This lets ticks and repaints happen between the steps.
 */
#include "app/t_z_layout_mdi.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/t_user_interface_lock.h"
#include "app/t_z_control.h"
#include "app/t_z_display_window.h"
#include "app_run.h"
#include "config/k_registry.h"
#include "editor/t_layout_history.h"
#include "editor/t_z_layout_object_window.h"
#include "editor/t_z_layout_window.h"
#include "gui/k_z_file_dialog.h"
#include "gui/k_z_menu_bar.h"
#include "layout/t_layout.h"
#include "layout/t_layout_context.h"
#include "layout/t_layout_object.h"
#include "test_home.h"

namespace {

namespace fs = std::filesystem;

// Assigned to run.answer to choose how the save-before-closing question is answered; kNo closes
// without saving.
constexpr int kNo = 64;
// As a reply to the same question, this leaves the window open.
constexpr int kCancel = 128;

// A layout of two objects side by side.
void WriteLayout(const std::string& path) {
  TLayoutContext context;
  TLayout layout(context);
  // Both objects sit at y 40, with x 100 and 400. Later checks scale these numbers and compare
  // positions with them.
  layout.NewObject(TLayoutContext::kBitmap)->SetPosition(100, 40);
  layout.NewObject(TLayoutContext::kBitmap)->SetPosition(400, 40);
  // SaveTo returns 0 on success. An ASSERT inside a void helper only ends the helper, not the
  // test.
  ASSERT_EQ(layout.SaveTo(KString(path.c_str())), 0);
}

// Walks the layout's object order from the front. It returns nullptr when the layout has index
// objects or fewer, and index 0 is the first object.
TLayoutObject* Object(TZLayoutMDI* window, int index) {
  TLayoutObject* object = window->Layout().NextObject(nullptr);
  for (int i = 0; i < index && object; ++i) object = window->Layout().NextObject(object);
  return object;
}

TZLayoutObjectWindow* Box(TZLayoutMDI* window, int index) {
  // Dereferences Object's result, so the index must exist.
  return window->Canvas().BoxOf(*Object(window, index));
}

// Layouts A and B reopened at start-up, B the active window.
class LayoutMdiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteLayout(home.InHome("A.tln"));
    WriteLayout(home.InHome("B.tln"));
    // The settings reopen A then B, so B ends up active. The Unlock string is what the lock test
    // types to get back in.
    TestHome::WriteFile(home.InHome("telvane.cfg"),
                        "Registry Version: 1.00\n\\Layout\\RestoreOpen:Int=1\n"
                        "\\Layout\\Open\\:=\n\\Layout\\Open\\1:String=A.tln\n"
                        "\\Layout\\Open\\2:String=B.tln\n\\General\\Unlock:String=go\n");
  }
  // Clears the file dialog responder so that a canned answer cannot leak into a later test.
  void TearDown() override { KZFileDialog::SetResponder({}); }

  // Makes the main window active with the focus in `window`'s canvas, as
  // after a click into it.
  static void Focus(TZControl& control, TZLayoutMDI* window) {
    control.ActivateLayoutWindow(window);
    control.activateWindow();
    // Key clicks only reach the canvas once the main window is really active, so this waits for
    // that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&control));
    window->Canvas().setFocus();
  }

  TestHome home;
};

TEST_F(LayoutMdiTest, TheCanvasFillsAWindowSizedFromTheDisplayAtTheTopLeft) {
  AppRun run({"--home", home.Home()});
  run.At(20, [&](TZApplication& a) {
    TZLayoutMDI* window = a.Control()->LayoutWindows().at(0);
    const KPoint area = a.DisplayWindow()->Display().Geometry().ScreenSize();
    // The canvas is three quarters of the display's screen size in each direction.
    EXPECT_EQ(window->Canvas().size(), QSize(area.x * 3 / 4, area.y * 3 / 4));
    EXPECT_EQ(window->widget(), &window->Canvas());
    EXPECT_EQ(window->pos(), QPoint(0, 0));
    // Layout coordinates are scaled by 3/4: the object at (100, 40) lands at (75, 30).
    EXPECT_EQ(Box(window, 0)->geometry(), QRect(75, 30, 112, 37));

    // Layout|Preview switches the underlay and remembers it in the settings.
    TZControl& control = *a.Control();
    control.UpdateMenus();
    EXPECT_FALSE(control.Menus().Find(CommandId(KCommand::kPreview))->isChecked());
    ASSERT_TRUE(control.Menus().Trigger(CommandId(KCommand::kPreview)));
    control.UpdateMenus();
    EXPECT_TRUE(control.Menus().Find(CommandId(KCommand::kPreview))->isChecked());
    EXPECT_EQ(a.Registry()->LookupInt(KString("\\Layout\\Preview"), 0), 1);
    // Preview applies to every open layout window, not only the one the menu acted on.
    EXPECT_TRUE(a.Control()->LayoutWindows().at(1)->Canvas().PreviewShown());
    const QImage underlay = window->Canvas().Underlay();
    EXPECT_EQ(underlay.size(), window->Canvas().size());
  });
  run.RunAndExitAfter(40);
  EXPECT_TRUE(run.alerts.empty());
}

// Steps that run one per turn of the program's loop, each once its
// condition holds; the loop's passes (and ticks) run between the turns.
class Stages {
 public:
  using Ready = std::function<bool(TZApplication&)>;
  using Step = std::function<void(TZApplication&)>;
  // An empty Ready means the step runs on the first turn it reaches.
  void Add(Step step, Ready ready = {}) { stages_.push_back({std::move(ready), std::move(step)}); }
  // Runs the program until the last step is done (or a stage waits too long).
  void Run(AppRun& run) {
    // timer and clock are locals captured by reference. This works because app->Run() blocks until
    // the exit request, so they outlive every timeout.
    QTimer timer;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&timer, &QTimer::timeout, [&] {
      TZApplication& a = *run.app;
      // Each timeout runs at most one step. Once every step has run, or 20 seconds have passed,
      // the timer stops and the program is asked to exit.
      if (next_ < stages_.size() && clock.elapsed() < 20000) {
        if (!stages_[next_].ready || stages_[next_].ready(a)) stages_[next_++].step(a);
        return;
      }
      timer.stop();
      a.RequestExit();
    });
    // The timer can only start once the program's loop is running, so it starts from the first
    // turn.
    run.At(0, [&](TZApplication&) { timer.start(1); });
    run.app->Run();
    // If the time ran out, next_ shows the index of the stage that never became ready.
    EXPECT_EQ(next_, stages_.size()) << "stage " << next_ << " never became ready";
  }

 private:
  struct Stage {
    Ready ready;
    Step step;
  };
  // Run with next_ as the index of the first step still to run.
  std::vector<Stage> stages_;
  size_t next_ = 0;
};

TEST_F(LayoutMdiTest, AWholeDragIsOneUndoStepWhileTheTickRuns) {
  AppRun run({"--home", home.Home()});
  TZLayoutMDI* window = nullptr;
  QPoint press;
  long long ticks = -1;
  std::vector<long long> ticksWhileDragging;
  int undoSteps = -1;
  Stages stages;
  stages.Add([&](TZApplication& a) {
    window = a.Control()->ActiveLayoutWindow();
    Focus(*a.Control(), window);
    ticks = a.Control()->TickCount();
  });
  // The canvas has its snapshot once a tick has come round.
  stages.Add(
      [&](TZApplication& a) {
        ticks = a.Control()->TickCount();
        TZLayoutObjectWindow* box = Box(window, 0);
        // Stores the press point in the canvas's coordinates, so later moves and the release can
        // be given relative to it even after the box is restacked.
        press = box->mapToParent(QPoint(20, 3));
        QTest::mousePress(box, Qt::LeftButton, {}, QPoint(20, 3));
        // The press grabs the mouse for the box until the button is released.
        EXPECT_EQ(a.CapturedWindow(), box);
      },
      [&](TZApplication& a) { return a.Control()->TickCount() > ticks; });
  for (int step = 1; step <= 4; ++step) {
    stages.Add([&, step](TZApplication& a) {
      ticksWhileDragging.push_back(a.Control()->TickCount() - ticks);
      // The press raised the clicked object to the end of the order, so the same object is now at
      // index 1.
      TZLayoutObjectWindow* box = Box(window, 1);  // now frontmost
      // Moves by (6, 3) canvas pixels per step, ending at (24, 12) on step 4.
      QTest::mouseMove(box, box->mapFromParent(press + QPoint(step * 6, step * 3)));
    });
  }
  stages.Add([&](TZApplication& a) {
    TZLayoutObjectWindow* box = Box(window, 1);
    QTest::mouseRelease(box, Qt::LeftButton, {}, box->mapFromParent(press + QPoint(24, 12)));
    EXPECT_EQ(a.CapturedWindow(), nullptr);
    // 24 canvas pixels at 3/4 scale are 32 layout pixels, so x goes from 100 to 132.
    EXPECT_EQ(Object(window, 1)->Position().x, 132);
    EXPECT_TRUE(window->Layout().IsModified());
    ticks = a.Control()->TickCount();
  });
  // Waits for a tick after the release, so the tick that was held off during the drag has run
  // before the undo.
  stages.Add(
      [&](TZApplication& a) {
        undoSteps = window->Canvas().History().UndoCount();
        Focus(*a.Control(), window);
        // A single Ctrl+Z undoes both the move and the restacking the click caused, so the whole
        // drag must count as one step.
        QTest::keyClick(&window->Canvas(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(Object(window, 0)->Position().x, 100);
        EXPECT_EQ(Object(window, 1)->Position().x, 400) << "and the click's restacking too";
        EXPECT_EQ(a.DisplayWindow()->Display().Layout(), &window->Layout());
      },
      [&](TZApplication& a) { return a.Control()->TickCount() > ticks; });
  stages.Run(run);
  // Each move records how many ticks had passed since the press, and every count must be zero.
  EXPECT_EQ(ticksWhileDragging, std::vector<long long>(4, 0)) << "no tick during the drag";
  EXPECT_EQ(undoSteps, 1);
}

TEST_F(LayoutMdiTest, CopyInOneWindowAndPasteInAnotherWithTheMenuKeys) {
  AppRun run({"--home", home.Home()});
  std::vector<int32_t> ids;
  std::vector<bool> selected;
  run.At(20, [&](TZApplication& a) {
    TZControl& control = *a.Control();
    TZLayoutMDI* from = control.LayoutWindows().at(0);
    TZLayoutMDI* to = control.LayoutWindows().at(1);
    Focus(control, from);
    // Ctrl+A selects both objects, and Ctrl+C copies the selection to the control's clipboard.
    QTest::keyClick(&from->Canvas(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&from->Canvas(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(control.Clipboard().Count(), 2);
    Focus(control, to);
    QTest::keyClick(&to->Canvas(), Qt::Key_V, Qt::ControlModifier);
    for (TLayoutObject* object = to->Layout().NextObject(nullptr); object;
         object = to->Layout().NextObject(object)) {
      ids.push_back(object->Id());
      selected.push_back(object->IsSelected());
    }
    // The pasted objects get boxes on the canvas just like loaded ones.
    EXPECT_NE(to->Canvas().BoxOf(*Object(to, 3)), nullptr);
    EXPECT_TRUE(to->Layout().IsModified());
    EXPECT_FALSE(from->Layout().IsModified()) << "selecting and copying change nothing";
  });
  run.RunAndExitAfter(40);
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 4}));
  // The paste leaves only the new objects, ids 3 and 4, selected.
  EXPECT_EQ(selected, (std::vector<bool>{false, false, true, true}));
}

TEST_F(LayoutMdiTest, CtrlWClosesAnUnchangedWindowAndAsksForAChangedOne) {
  AppRun run({"--home", home.Home()});
  std::vector<size_t> counts;
  run.At(20, [&](TZApplication& a) {
    TZControl& control = *a.Control();
    TZLayoutMDI* first = control.LayoutWindows().at(0);
    TZLayoutMDI* second = control.LayoutWindows().at(1);
    Focus(control, first);
    // Shift+Right does nothing here because nothing is selected yet. The later Shift+Right, after
    // the plain Right, is what marks the layout as changed.
    QTest::keyClick(&first->Canvas(), Qt::Key_Right, Qt::ShiftModifier);  // nothing selected
    QTest::keyClick(&first->Canvas(), Qt::Key_Right);
    QTest::keyClick(&first->Canvas(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_TRUE(first->Layout().IsModified());
    // The reply applies to the question Ctrl+W raises for the changed layout A.
    run.answer = kCancel;
    QTest::keyClick(&first->Canvas(), Qt::Key_W, Qt::ControlModifier);
    counts.push_back(control.LayoutWindows().size());
    counts.push_back(run.alerts.size());

    // Locked: refused without a word, changed or not.
    control.Command(CommandId(KCommand::kLock));
    // A close query returns 0 while the interface is locked, and no alert is raised.
    EXPECT_EQ(first->Command(CommandId(KCommand::kCloseQuery)), 0);
    EXPECT_EQ(second->Command(CommandId(KCommand::kCloseQuery)), 0);
    counts.push_back(run.alerts.size());
    // Typing the Unlock string from the settings into the control window unlocks it.
    QTest::keyClicks(&control, QStringLiteral("go"));
    ASSERT_NE(a.LockState(), TUserInterfaceLock::kLocked);

    Focus(control, second);
    // B is unchanged, so it closes without a question and the alert count stays at 1.
    QTest::keyClick(&second->Canvas(), Qt::Key_W, Qt::ControlModifier);
    counts.push_back(control.LayoutWindows().size());
    counts.push_back(run.alerts.size());
    run.answer = kNo;
    Focus(control, first);
    QTest::keyClick(&first->Canvas(), Qt::Key_W, Qt::ControlModifier);
    counts.push_back(control.LayoutWindows().size());
  });
  run.RunAndExitAfter(60);
  // In order, the checks show that Cancel kept A open, the lock was silent, B closed silently, and
  // the No reply closed A.
  EXPECT_EQ(counts, (std::vector<size_t>{2, 1, 1, 1, 1, 0}));
  ASSERT_EQ(run.alerts.size(), 2u);
  EXPECT_EQ(run.alerts[0].text.ToUtf8(), "'A' has changed. Save before closing?");
}

TEST_F(LayoutMdiTest, SaveAsCancelledKeepsTheNameAndShowsNoError) {
  AppRun run({"--home", home.Home()});
  run.At(20, [&](TZApplication& a) {
    TZControl& control = *a.Control();
    TZLayoutMDI* window = control.ActiveLayoutWindow();
    // Adding a text object makes B changed and raises its object count from two to three.
    window->Canvas().Command(CommandId(KCommand::kNewText));
    int asked = 0;
    // Returning false works as if the user cancelled the file dialog.
    KZFileDialog::SetResponder([&](const KZFileDialog::Request&, KString&) {
      ++asked;
      return false;
    });
    control.UpdateMenus();
    EXPECT_TRUE(control.Menus().Trigger(CommandId(KCommand::kSaveAs)));
    EXPECT_EQ(asked, 1);
    // A cancelled Save As keeps the old title, file path and changed state, and raises no alert.
    EXPECT_EQ(window->Title().ToUtf8(), "B");
    EXPECT_EQ(window->Layout().File().Path().ToUtf8(), home.InHome("B.tln"));
    EXPECT_TRUE(window->Layout().IsModified());

    KZFileDialog::SetResponder([&](const KZFileDialog::Request&, KString& path) {
      path = KString(home.InHome("Edited.tln").c_str());
      return true;
    });
    // With a path given, the layout is saved under the new name and is no longer marked as
    // changed.
    EXPECT_TRUE(control.Menus().Trigger(CommandId(KCommand::kSaveAs)));
    EXPECT_EQ(window->Title().ToUtf8(), "Edited");
    EXPECT_FALSE(window->Layout().IsModified());
  });
  run.RunAndExitAfter(40);
  EXPECT_TRUE(run.alerts.empty());
  TLayoutContext context;
  TLayout saved(context);
  KFile file(KString(home.InHome("Edited.tln").c_str()));
  // Reloading the saved file shows that all three objects reached the disk.
  ASSERT_EQ(saved.Load(file, TLayout::kLoadContent), 0);
  EXPECT_EQ(saved.ObjectCount(), 3);
}

}  // namespace
