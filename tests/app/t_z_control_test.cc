/*
 * Runs the whole application through AppRun against three layouts, A, B and C, written into a
 * temporary home. It checks the main window's menus, shortcuts, lock, source commands, layout
 * restore and the profile written back. Each fixture test writes telvane.cfg with Profile, starts
 * a run, works inside a callback registered with run.At, then lets the run end and inspects what
 * it collected, often the profile text saved at exit. Message boxes are answered with run.answer
 * and recorded in run.alerts. File and input dialogs are answered by responders that TearDown
 * clears. The last test covers the source status line.
 */
#include "app/t_z_control.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/t_copy_counter.h"
#include "app/t_user_interface_lock.h"
#include "app/t_z_display_window.h"
#include "app/t_z_layout_mdi.h"
#include "app_run.h"
#include "config/k_r_string.h"
#include "config/k_registry.h"
#include "gui/k_z_file_dialog.h"
#include "gui/k_z_input_dialog.h"
#include "gui/k_z_menu_bar.h"
#include "layout/t_layout.h"
#include "layout/t_layout_context.h"
#include "layout/t_text_object.h"
#include "ports/k_tcp_socket.h"
#include "sources/t_field_string_processor.h"
#include "sources/t_fields.h"
#include "sources/t_source.h"
#include "sources/t_sources.h"
#include "test_home.h"
#include "tests/ports/loopback.h"

namespace {

namespace fs = std::filesystem;

// Button values of the message boxes; the close prompt below offers all three, with kYes as the
// default.
constexpr int kYes = 32;
constexpr int kNo = 64;
constexpr int kCancel = 128;

// A layout file with a dynamic text bound to "Name" and a static text shown
// only while the trigger "Go" is on.
void WriteLayout(const std::string& path) {
  // Creates the folder first, so a layout can be written into one that does not exist yet.
  fs::create_directories(fs::path(path).parent_path());
  TLayoutContext context;
  TLayout layout(context);
  // Object 0 is the dynamic text bound to Name; object 1 is the static "GO" text, shown only while
  // the Go trigger is on. The Object helper relies on this order.
  auto* value = static_cast<TTextObject*>(layout.NewObject(TLayoutContext::kText));
  value->SetField(KString("Name"));
  auto* go = static_cast<TTextObject*>(layout.NewObject(TLayoutContext::kText));
  go->SetDynamic(false);
  go->SetText(KString("GO"));
  go->SetTrigger(KString("Go"));
  ASSERT_EQ(layout.SaveTo(KString(path.c_str())), 0);
}

std::string Profile(int restoreOpen, const std::vector<std::string>& open,
                    const std::string& more = "") {
  std::string text =
      "Registry Version: 1.00\n\\Layout\\RestoreOpen:Int=" + std::to_string(restoreOpen) +
      "\n\\Layout\\Open\\:=\n";
  for (size_t i = 0; i < open.size(); ++i)
    text += "\\Layout\\Open\\" + std::to_string(i + 1) + ":String=" + open[i] + "\n";
  return text + more;
}

std::vector<std::string> Titles(TZApplication& a) {
  std::vector<std::string> titles;
  for (TZLayoutMDI* window : a.Control()->LayoutWindows())
    titles.push_back(window->Title().ToUtf8());
  return titles;
}

TDisplay& Display(TZApplication& a) {
  return a.DisplayWindow()->Display();
}

// Returns null past the end of the list, so a comparison with the displayed layout fails instead
// of indexing out of range.
TLayout* Window(TZApplication& a, size_t index) {
  const auto& windows = a.Control()->LayoutWindows();
  return index < windows.size() ? &windows[index]->Layout() : nullptr;
}

// Walks the layout's object list from its start; index 0 is the first object. The result is null
// when the layout has fewer objects, and the cast assumes text objects as WriteLayout makes them.
TTextObject* Object(TLayout* layout, int index) {
  TLayoutObject* object = layout->NextObject(nullptr);
  for (int i = 0; i < index && object; ++i) object = layout->NextObject(object);
  return static_cast<TTextObject*>(object);
}

// A completed packet with a Name field.
void Feed(TLayout* layout, const char* name) {
  TFieldStringProcessor processor;
  TFields packet(nullptr, processor, 64);
  packet.AddField(KString("Name")).SetMatch(KString(name).View());
  layout->OnPacket(packet, 0);
}

void Execute(TZApplication& a, const char* line) {
  a.Control()->ExecuteSourceCommand(KString(line));
}

std::string ProfileText(const TestHome& home) {
  return TestHome::ReadProfileText(home.InHome("telvane.cfg"));
}

// The three layouts A, B and C beside the program, reopened at start-up.
class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The untitled counter and the last folder are the run's; each test is one run.
    for (const char* name : {"A", "B", "C"}) WriteLayout(home.InHome(std::string(name) + ".tln"));
  }
  void TearDown() override {
    KZFileDialog::SetResponder({});
    KZInputDialog::SetResponder({});
  }
  void WriteProfile(int restoreOpen, const std::string& more = "") {
    TestHome::WriteFile(home.InHome("telvane.cfg"),
                        Profile(restoreOpen, {"A.tln", home.InHome("B.tln"), "C.tln"}, more));
  }

  TestHome home;
};

TEST_F(ControlTest, MenuBarFollowsTheCatalogueAndTheEnablingRules) {
  WriteProfile(1);
  AppRun run({"--home", home.Home()});
  std::vector<std::string> titles, file, window;
  bool lockEntry = true;
  std::vector<int> enabledLocked;
  // 10035 is the Alt+1 entry of the Window menu, so window entries are numbered from 10035 for the
  // first window.
  run.At(20, [&](TZApplication& a) {
    TZControl& control = *a.Control();
    for (QAction* menu : control.menuBar()->actions()) titles.push_back(menu->text().toStdString());
    // The menu bar order is File, Edit, Layout, Window, Help, so index 0 is File and index 3 is
    // Window.
    QMenu* fileMenu = control.menuBar()->actions().at(0)->menu();
    for (QAction* entry : fileMenu->actions()) file.push_back(entry->text().toStdString());
    lockEntry = control.Menus().Find(CommandId(KCommand::kLock)) != nullptr;
    QMenu* windowMenu = control.menuBar()->actions().at(3)->menu();
    for (QAction* entry : windowMenu->actions())
      window.push_back(entry->text().toStdString() + (entry->isChecked() ? " *" : ""));
    EXPECT_EQ(control.Menus().Find(10035)->shortcut(),
              QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key_1)));

    KZMenuBar& menus = control.Menus();
    control.UpdateMenus();
    // With three layouts open and no lock, these entries are all enabled once UpdateMenus has run.
    for (int command : {10001, 10002, -501, 10004, 10005, 10137, 10139, 10140, 10143, 10006, -508,
                        10035, 10036, 10037})
      EXPECT_TRUE(menus.IsEnabled(command)) << command;
    // The canvas enables its own entries: nothing to undo, nothing selected
    // to edit; Clear never is.
    for (int command : {10150, 10151, 10152, 10153, 10160, 10161, 10013, 10014, 10015})
      EXPECT_TRUE(menus.IsEnabled(command)) << command;
    for (int command : {10007, 10008, 10009, 10010, 10011, 10012, 10154, 10158, 10159})
      EXPECT_FALSE(menus.IsEnabled(command)) << command;

    // The second entry brings the second window to the front and on display.
    EXPECT_TRUE(menus.Trigger(10036));
    EXPECT_EQ(control.ActiveLayoutWindow()->Title().ToUtf8(), "B");
    EXPECT_EQ(Display(a).Layout(), Window(a, 1));
  });
  run.RunAndExitAfter(40);
  EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&Edit", "&Layout", "&Window", "&Help"}));
  EXPECT_EQ(file,
            (std::vector<std::string>{"&New\tCtrl+N", "&Open...\tCtrl+O", "Close &window\tCtrl+W",
                                      "&Save\tCtrl+S", "Save &as...", "", "&Memorize layouts",
                                      "Create profile...", "Op&tions...", "", "Exit"}));
  EXPECT_FALSE(lockEntry) << "no unlock word, no File|Lock";
  EXPECT_EQ(window, (std::vector<std::string>{"&Cascade", "", "&1 A\tAlt+1", "&2 B\tAlt+2",
                                              "&3 C\tAlt+3 *"}));
  EXPECT_TRUE(run.alerts.empty());
}

TEST_F(ControlTest, ShortcutsActOnlyWhileTheirEntryIsEnabled) {
  // An unlock word in the profile is what puts File|Lock in the menu; here the word is "go".
  WriteProfile(1, "\\General\\Unlock:String=go\n");
  AppRun run({"--home", home.Home()});
  std::vector<std::string> before, afterNew, whileLocked, afterAlt;
  run.At(20, [&](TZApplication& a) {
    TZControl& control = *a.Control();
    control.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&control));
    // Keys go to the focused child if there is one, otherwise to the window itself.
    QWidget* focus = control.focusWidget() ? control.focusWidget() : &control;
    before = Titles(a);
    // The menu update runs before the key is matched, so Ctrl+N finds its
    // entry enabled although no menu was opened.
    control.Menus().DisableAll();
    QTest::keyClick(focus, Qt::Key_N, Qt::ControlModifier);
    afterNew = Titles(a);
    // Locked through Command rather than the menu; the following Ctrl+N and Alt+2 must change
    // nothing, so the titles stay as they were after the first Ctrl+N.
    control.Command(CommandId(KCommand::kLock));
    QTest::keyClick(focus, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(focus, Qt::Key_2, Qt::AltModifier);
    whileLocked = Titles(a);
    // Typing the unlock word while locked releases the lock, so Alt+2 then activates B.
    QTest::keyClicks(focus, QStringLiteral("go"));
    QTest::keyClick(focus, Qt::Key_2, Qt::AltModifier);
    afterAlt.push_back(control.ActiveLayoutWindow()->Title().ToUtf8());
    // A plain key is no shortcut.
    QTest::keyClick(focus, Qt::Key_N);
    afterAlt.push_back(std::to_string(Titles(a).size()));
  });
  run.RunAndExitAfter(60);
  EXPECT_EQ(before, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(afterNew, (std::vector<std::string>{"A", "B", "C", "Untitled 1"}));
  EXPECT_EQ(whileLocked, afterNew);
  EXPECT_EQ(afterAlt, (std::vector<std::string>{"B", "4"}));
}

TEST_F(ControlTest, MemorizeIsOfferedOnlyForMemorizedLists) {
  // With RestoreOpen=3 the list is recorded at exit on its own, so File|Memorize layouts stays
  // disabled.
  WriteProfile(3);
  AppRun run({"--home", home.Home()});
  bool memorize = true, closeWindow = false, closeWithout = true, save = true;
  run.At(20, [&](TZApplication& a) {
    a.Control()->UpdateMenus();
    memorize = a.Control()->Menus().IsEnabled(CommandId(KCommand::kMemorizeLayouts));
    closeWindow = a.Control()->Menus().IsEnabled(CommandId(KCommand::kCloseWindow));
    // Closes from the back until none are left; these layouts are unchanged, so no prompt holds a
    // window open.
    while (!a.Control()->LayoutWindows().empty())
      a.Control()->CloseLayoutWindow(a.Control()->LayoutWindows().back());
    a.Control()->UpdateMenus();
    closeWithout = a.Control()->Menus().IsEnabled(CommandId(KCommand::kCloseWindow));
    save = a.Control()->Menus().IsEnabled(CommandId(KCommand::kSave));
  });
  run.RunAndExitAfter(40);
  EXPECT_FALSE(memorize);
  EXPECT_TRUE(closeWindow);
  EXPECT_FALSE(closeWithout);
  EXPECT_FALSE(save);
}

TEST_F(ControlTest, LayoutDrawPicksTheWindowWaitsAndClears) {
  // The profile sets a 150 draw delay; the old picture must stay on display for that long after a
  // LayoutDraw.
  WriteProfile(1, "\\Sources\\LayoutDrawDelay:Int=150\n");
  AppRun run({"--home", home.Home()});
  bool pendingSoon = false;
  bool pendingLate = true;
  // Declared before the callback that calls it, so the poll can capture it by reference; it is
  // assigned below, before Run starts.
  std::function<void(TZApplication&)> later;
  QTimer poll;
  QElapsedTimer sinceDraw;
  run.At(20, [&](TZApplication& a) {
    ASSERT_EQ(Titles(a), (std::vector<std::string>{"A", "B", "C"}));
    // The last window opened is current and on display.
    ASSERT_EQ(Display(a).Layout(), Window(a, 2));
    // Window numbers count from 1, so Window=2 selects the second layout, B.
    Execute(a, "Command=layoutdraw;Window=2");
    EXPECT_EQ(Display(a).Layout(), Window(a, 1));
    pendingSoon = Display(a).RedrawPending();
    // Drawn once the delay has passed: waited for, however busy the machine.
    sinceDraw.start();
    // Polls every 10 until the redraw is done or 10000 has passed, then checks that at least 100
    // went by. The bound is below 150 to allow for timer rounding.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (Display(a).RedrawPending() && sinceDraw.elapsed() < 10000) return;
      poll.stop();
      pendingLate = Display(a).RedrawPending();
      EXPECT_GE(sinceDraw.elapsed(), 100) << "the old picture stays for the delay";
      later(a);
      a.RequestExit();
    });
    poll.start(10);
  });
  later = [&](TZApplication& a) {
    // Names compare ignoring case and win over the window number.
    Feed(Window(a, 0), "Ann");
    // Name=a matches A despite case and wins over Window=3. A was not on display, so Clear=1
    // empties it and the fed "Ann" is gone.
    Execute(a, "Command=LayoutDraw;Name=a;Window=3;Delay=0;Clear=1");
    EXPECT_EQ(Display(a).Layout(), Window(a, 0));
    EXPECT_EQ(Object(Window(a, 0), 0)->Value().ToUtf8(), "") << "cleared: it was not on display";

    // Clear=1 leaves the layout already shown alone; Clear=2 empties it.
    Feed(Window(a, 0), "Bob");
    // A is on display now, so Clear=1 keeps "Bob".
    Execute(a, "Command=LayoutDraw;Name=A;Clear=1");
    EXPECT_EQ(Object(Window(a, 0), 0)->Value().ToUtf8(), "Bob");
    // No such name and no number: the layout on display, with the clear rule.
    Execute(a, "Command=LayoutDraw;Name=Nowhere;Delay=0;Clear=2");
    EXPECT_EQ(Display(a).Layout(), Window(a, 0));
    EXPECT_EQ(Object(Window(a, 0), 0)->Value().ToUtf8(), "");
    // A number past the list falls back the same way.
    Execute(a, "Command=LayoutDraw;Window=9;Delay=0");
    EXPECT_EQ(Display(a).Layout(), Window(a, 0));
    // The unreadable Delay=x falls back to the profile's 150, so the redraw for C is still pending
    // right after the command.
    Execute(a, "Command=LayoutDraw;Window=3;Delay=x;Clear=0");
    EXPECT_EQ(Display(a).Layout(), Window(a, 2));
    EXPECT_TRUE(Display(a).RedrawPending()) << "an unreadable delay takes the setting's";

    // The display window's own window-number commands reach the same list.
    a.DisplayWindow()->Command(10035 + 1);
    EXPECT_EQ(Display(a).Layout(), Window(a, 1));
    a.DisplayWindow()->Command(10035 + 3);
    EXPECT_EQ(Display(a).Layout(), Window(a, 1));

    // With nothing on display and no window found nothing happens.
    Display(a).SetLayout(nullptr, -1);
    Execute(a, "Command=LayoutDraw;Name=Nowhere;Clear=2");
    EXPECT_EQ(Display(a).Layout(), nullptr);
    // A command other than LayoutDraw is ignored, even when it names an open layout.
    Execute(a, "Command=Other;Name=A");
    EXPECT_EQ(Display(a).Layout(), nullptr);
  };
  // Run is called directly because the poll ends the run with RequestExit once its checks are
  // done.
  EXPECT_EQ(run.app->Run(), 0);
  EXPECT_TRUE(pendingSoon) << "the old picture stays for the delay";
  EXPECT_FALSE(pendingLate) << "drawn once the delay expired";
  EXPECT_TRUE(run.alerts.empty());
}

TEST_F(ControlTest, TriggersReachTheLayoutOnDisplayOnly) {
  WriteProfile(1);
  AppRun run({"--home", home.Home()});
  run.At(20, [&](TZApplication& a) {
    // C was opened last, so it is on display; A is used to show that a trigger leaves layouts not
    // on display alone.
    TLayout* shown = Window(a, 2);
    TLayout* other = Window(a, 0);
    ASSERT_EQ(Display(a).Layout(), shown);
    TTextObject* go = Object(shown, 1);
    ASSERT_FALSE(go->IsVisible());
    Execute(a, "Command=Trigger;Name=Go;Action=toggle");
    EXPECT_TRUE(go->IsVisible());
    EXPECT_FALSE(Object(other, 1)->IsVisible()) << "only the displayed layout";
    // Trigger names compare ignoring case, and the action word is accepted in any case.
    Execute(a, "Command=Trigger;Name=GO;Action=Toggle");
    EXPECT_FALSE(go->IsVisible());
    // Without a name nothing happens; an unknown action means on.
    Execute(a, "Command=Trigger;Action=On");
    Execute(a, "Command=Trigger;Name=;Action=On");
    EXPECT_FALSE(go->IsVisible());
    // An action that is not known counts as on.
    Execute(a, "Command=Trigger;Name=Go;Action=Sideways");
    EXPECT_TRUE(go->IsVisible());
    Execute(a, "Command=Trigger;Name=Go;Action=off");
    EXPECT_FALSE(go->IsVisible());
    EXPECT_FALSE(shown->IsModified()) << "firing a trigger is no edit";
    // The name is cut to 15 characters before it is compared.
    go->SetTrigger(KString("FifteenCharsABC"));
    Execute(a, "Command=Trigger;Name=FifteenCharsABCDEF");
    EXPECT_TRUE(go->IsVisible());
    // With nothing on display the trigger has nowhere to go and is dropped without an alert.
    Display(a).SetLayout(nullptr, -1);
    Execute(a, "Command=Trigger;Name=Go");
    // SetTrigger changed the layout, so its modified flag is cleared here; otherwise a save prompt
    // at exit would appear among the alerts that are checked below.
    shown->ClearModified();
  });
  run.RunAndExitAfter(40);
  EXPECT_EQ(run.AlertTexts(), std::vector<std::string>{});
}

TEST_F(ControlTest, RestoreZeroOpensNothingAndRecordsNothing) {
  WriteProfile(0);
  AppRun run({"--home", home.Home()});
  size_t windows = 99;
  run.At(20, [&](TZApplication& a) {
    windows = a.Control()->LayoutWindows().size();
    // With RestoreOpen=0 nothing is restored, and opening B does not rewrite the recorded list, so
    // A and C are still there after exit.
    a.Control()->OpenLayoutFile(KString(home.InHome("B.tln").c_str()));
  });
  run.RunAndExitAfter(40);
  EXPECT_EQ(windows, 0u);
  const std::string text = ProfileText(home);
  EXPECT_NE(text.find("\\Layout\\Open\\1:String,1=A.tln\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\\Layout\\Open\\3:String,1=C.tln\n"), std::string::npos) << text;
}

TEST_F(ControlTest, RestoreOneIsRewrittenOnlyByMemorize) {
  WriteProfile(1);
  {
    AppRun run({"--home", home.Home()});
    run.At(20, [&](TZApplication& a) {
      EXPECT_EQ(Titles(a), (std::vector<std::string>{"A", "B", "C"}));
      // RestoreOpen=1 does not record at exit, so closing A still leaves A in the list on disk.
      a.Control()->CloseLayoutWindow(a.Control()->LayoutWindows().front());
    });
    run.RunAndExitAfter(40);
  }
  std::string text = ProfileText(home);
  EXPECT_NE(text.find("\\Layout\\Open\\1:String,1=A.tln\n"), std::string::npos) << text;
  {
    AppRun run({"--home", home.Home()});
    run.At(20, [&](TZApplication& a) {
      a.Control()->CloseLayoutWindow(a.Control()->LayoutWindows().front());
      a.Control()->UpdateMenus();
      // Memorize records the windows open at this moment, B and C, with their full paths; the
      // untitled layout opened afterwards is not recorded, so there is no third entry.
      EXPECT_TRUE(a.Control()->Menus().Trigger(CommandId(KCommand::kMemorizeLayouts)));
      a.Control()->NewLayout();  // left open: not recorded at exit
    });
    run.RunAndExitAfter(40);
  }
  text = ProfileText(home);
  EXPECT_NE(text.find("\\Layout\\Open\\1:String,1=" + home.InHome("B.tln") + "\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\\Layout\\Open\\2:String,1=" + home.InHome("C.tln") + "\n"),
            std::string::npos);
  EXPECT_EQ(text.find("\\Layout\\Open\\3:"), std::string::npos);
}

TEST_F(ControlTest, RestoreThreeRecordsAtExitEvenWhenTheExitIsCancelled) {
  WriteProfile(3);
  AppRun run({"--home", home.Home()});
  bool firstExitAgreed = true;
  std::string listAfterCancel;
  std::vector<std::string> prompts;
  run.At(20, [&](TZApplication& a) {
    // B is closed, A is changed and an untitled layout is added but left unchanged. Only A then
    // earns a save prompt at exit.
    a.Control()->CloseLayoutWindow(a.Control()->LayoutWindows().at(1));  // B
    Object(Window(a, 0), 0)->SetPosition(50, 60);                        // A changes
    a.Control()->NewLayout();                                            // untitled, unchanged
    run.answer = kCancel;
    // Cancelling the prompt refuses the exit, but the list has already been recorded by then: A
    // and C with full paths, and no untitled entry.
    firstExitAgreed = a.Control()->Command(CommandId(KCommand::kExitQuery)) != 0;
    for (const auto& alert : run.alerts)
      prompts.push_back(alert.title.ToUtf8() + "|" + alert.text.ToUtf8());
    KString list;
    // The open list is a registry group whose children are string nodes named by their number.
    KRGroup* open = a.Registry()->LookupGroup(KString("\\Layout\\Open\\"));
    for (KRNode* node : open->Children().Items<KRNode>()) {
      list.Append(node->Name());
      list.Append(u'=');
      list.Append(static_cast<KRString*>(node)->Value());
      list.Append(u';');
    }
    listAfterCancel = list.ToUtf8();
    // The exit at the end of the run is answered No, so it closes without saving A and the file
    // keeps its original position.
    run.answer = kNo;
  });
  run.RunAndExitAfter(40);
  EXPECT_FALSE(firstExitAgreed);
  EXPECT_EQ(prompts,
            std::vector<std::string>{"Exit Telvane|'A' has changed. Save before exiting?"});
  EXPECT_EQ(listAfterCancel, "1=" + home.InHome("A.tln") + ";2=" + home.InHome("C.tln") + ";");
  // The second exit was agreed without saving: A is as it was.
  TLayoutContext context;
  TLayout reread(context);
  KFile file(KString(home.InHome("A.tln").c_str()));
  ASSERT_EQ(reread.Load(file, TLayout::kLoadContent), 0);
  EXPECT_EQ(Object(&reread, 0)->Position().x, 10);
  EXPECT_EQ(ProfileText(home).find("Untitled"), std::string::npos);
}

TEST_F(ControlTest, RestoreStopsAtTheFirstLayoutThatDoesNotOpen) {
  // missing.tln is second in the list, so the restore opens A and stops there; C is never tried.
  TestHome::WriteFile(home.InHome("telvane.cfg"), Profile(3, {"A.tln", "missing.tln", "C.tln"}));
  AppRun run({"--home", home.Home()});
  std::vector<std::string> titles;
  std::string status;
  run.At(20, [&](TZApplication& a) {
    titles = Titles(a);
    status = a.Control()->StatusMessage().toStdString();
  });
  // The open error is also written to stderr, so that output is captured and dropped.
  testing::internal::CaptureStderr();
  run.RunAndExitAfter(40);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(titles, std::vector<std::string>{"A"});
  // Nobody may be at the screen when a board starts: the error waits in the
  // status line and the log, naming the file, instead of stopping the start.
  EXPECT_TRUE(run.alerts.empty());
  // The status line and the log both carry the full path, a colon, then the error text.
  const std::string expected = home.InHome("missing.tln") + ": Error opening a file (3002).";
  EXPECT_EQ(status, expected);
  EXPECT_NE(TestHome::ReadFile(home.InHome("telvane.log")).find(expected), std::string::npos);
}

TEST_F(ControlTest, OpeningAnOpenFileOnlyActivatesItsWindow) {
  WriteProfile(1);
  AppRun run({"--home", home.Home()});
  run.At(20, [&](TZApplication& a) {
    // A file of that name differing only in case is taken as the same one.
    EXPECT_TRUE(a.Control()->OpenLayoutFile(KString(home.InHome("B.TLN").c_str())));
    EXPECT_EQ(Titles(a).size(), 3u);
    EXPECT_EQ(a.Control()->ActiveLayoutWindow()->Title().ToUtf8(), "B");
    EXPECT_EQ(Display(a).Layout(), Window(a, 1));
    // A missing file returns false and raises the one alert checked after the run.
    EXPECT_FALSE(a.Control()->OpenLayoutFile(KString(home.InHome("none.tln").c_str())));
    EXPECT_EQ(Titles(a).size(), 3u);
    // File|Open starts in the last layout folder with an empty name.
    KZFileDialog::Request asked;
    KZFileDialog::SetResponder([&](const KZFileDialog::Request& request, KString& path) {
      asked = request;
      path = KString(home.InHome("C.tln").c_str());
      return true;
    });
    // The menu is updated first, so File|Open is enabled. The file dialog is asked for the tln
    // extension with an empty name, and the chosen path becomes the context's last used path.
    a.Control()->UpdateMenus();
    EXPECT_TRUE(a.Control()->Menus().Trigger(CommandId(KCommand::kOpen)));
    EXPECT_EQ(asked.extension.ToUtf8(), "tln");
    EXPECT_TRUE(asked.name.IsEmpty());
    EXPECT_EQ(a.Control()->ActiveLayoutWindow()->Title().ToUtf8(), "C");
    EXPECT_EQ(a.LayoutContext()->LastUsedPath().ToUtf8(), home.InHome("C.tln"));
  });
  run.RunAndExitAfter(40);
  EXPECT_EQ(run.AlertTexts(), std::vector<std::string>{"Error opening a file (3002)."});
}

TEST_F(ControlTest, ClosePromptSavesOnlyWhenTheOperatorSaysSo) {
  WriteProfile(1);
  AppRun run({"--home", home.Home()});
  std::vector<std::string> titles;
  run.At(20, [&](TZApplication& a) {
    TZControl& control = *a.Control();
    Object(Window(a, 0), 0)->SetPosition(40, 40);
    run.answer = kCancel;
    // A changed layout prompts before it closes: Cancel keeps the window, while No closes it
    // without saving.
    EXPECT_FALSE(control.CloseLayoutWindow(control.LayoutWindows().at(0)));
    run.answer = kNo;
    EXPECT_TRUE(control.CloseLayoutWindow(control.LayoutWindows().at(0)));
    ASSERT_EQ(run.alerts.size(), 2u);
    EXPECT_EQ(run.alerts[0].title.ToUtf8(), "Close Layout Window");
    EXPECT_EQ(run.alerts[0].text.ToUtf8(), "'A' has changed. Save before closing?");
    EXPECT_EQ(run.alerts[0].buttons, kYes | kNo | kCancel);
    EXPECT_EQ(run.alerts[0].defaultButton, kYes);
    EXPECT_EQ(run.alerts[0].icon, 4);

    // Yes on a new layout asks for a name; a cancelled dialog refuses quietly.
    control.NewLayout();
    TZLayoutMDI* fresh = control.ActiveLayoutWindow();
    EXPECT_EQ(fresh->Title().ToUtf8(), "Untitled 1");
    EXPECT_EQ(Display(a).Layout(), &fresh->Layout());
    // Adding an object changes the untitled layout, so closing it prompts; Yes then needs a name,
    // and a cancelled file dialog keeps the window without another alert.
    fresh->Layout().NewObject(TLayoutContext::kText);
    run.answer = kYes;
    KZFileDialog::SetResponder([](const KZFileDialog::Request&, KString&) { return false; });
    EXPECT_FALSE(control.CloseLayoutWindow(fresh));
    KZFileDialog::SetResponder([&](const KZFileDialog::Request& request, KString& path) {
      EXPECT_EQ(request.mode, KZFileDialog::kSave);
      EXPECT_EQ(request.name.ToUtf8(), "Untitled 1.tln");
      path = KString(home.InHome("sub/Heats.tln").c_str());
      fs::create_directories(home.InHome("sub"));
      return true;
    });
    fresh->Layout().NewObject(TLayoutContext::kText);
    // Saving an untitled layout asks for a name, suggesting "Untitled 1.tln". After saving to
    // sub/Heats.tln the title is Heats and the layout is unchanged, so the close below asks
    // nothing.
    EXPECT_TRUE(fresh->Save(false));
    EXPECT_EQ(fresh->Title().ToUtf8(), "Heats");
    EXPECT_FALSE(fresh->Layout().IsModified());
    EXPECT_TRUE(control.CloseLayoutWindow(fresh));
    titles = Titles(a);
  });
  run.RunAndExitAfter(40);
  EXPECT_EQ(titles, (std::vector<std::string>{"B", "C"}));
  EXPECT_TRUE(fs::exists(home.InHome("sub/Heats.tln")));
  // Two prompts for A and one for the untitled layout; the cancelled save dialog adds none.
  EXPECT_EQ(run.alerts.size(), 3u) << "no error for the cancelled save dialog";
}

TEST_F(ControlTest, LockSwallowsKeysRefusesExitAndKeepsSourceCommands) {
  WriteProfile(1, "\\General\\Unlock:String=Open\n");
  AppRun run({"--home", home.Home()});
  bool refusedWhileLocked = false, unlockedByWrongCase = true, unlocked = false;
  std::vector<int> enabledWhileLocked;
  int keysSeen = 0;
  run.At(20, [&](TZApplication& a) {
    TZControl& control = *a.Control();
    ASSERT_NE(control.Menus().Find(CommandId(KCommand::kLock)), nullptr);
    control.UpdateMenus();
    ASSERT_TRUE(control.Menus().Trigger(CommandId(KCommand::kLock)));
    ASSERT_EQ(a.LockState(), TUserInterfaceLock::kLocked);
    control.UpdateMenus();
    // Once locked, none of these entries is enabled after an update.
    for (int command : {10001, 10002, -501, 10004, 10005, 10006, 10035, 10138, 10140, 10143})
      if (control.Menus().IsEnabled(command)) enabledWhileLocked.push_back(command);
    // Commands are refused even when they arrive without the menu.
    EXPECT_EQ(control.Command(CommandId(KCommand::kNew)), 0);
    EXPECT_EQ(Titles(a).size(), 3u);
    // Every window refuses to close, changed or not, without a prompt.
    EXPECT_FALSE(control.CloseLayoutWindow(control.LayoutWindows().at(0)));
    // The exit is refused while locked: the control still exists and no prompt was raised.
    a.RequestExit();
    refusedWhileLocked = a.Control() != nullptr && run.alerts.empty();
    // Source commands still work.
    Execute(a, "Command=LayoutDraw;Window=1;Delay=0");
    EXPECT_EQ(Display(a).Layout(), Window(a, 0));

    // Keys reach nobody while locked; the word in another case does not open it.
    struct Counter : QObject {
      int* seen;
      explicit Counter(int* s) : seen(s) {}
      bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) ++*seen;
        return false;
      }
    } counter(&keysSeen);
    control.installEventFilter(&counter);
    const auto type = [&](const QString& text) {
      for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(&control, &press);
        QApplication::sendEvent(&control, &release);
      }
    };
    // The unlock word compares with case, so "OPEN" and "open" do not release the lock; only
    // "Open" does.
    type(QStringLiteral("xxOPENopen"));
    unlockedByWrongCase = a.LockState() != TUserInterfaceLock::kLocked;
    type(QStringLiteral("Open"));
    unlocked = a.LockState() == TUserInterfaceLock::kUnlocked;
    control.removeEventFilter(&counter);
    control.UpdateMenus();
    EXPECT_TRUE(control.Menus().IsEnabled(CommandId(KCommand::kNew)));
  });
  run.RunAndExitAfter(60);
  EXPECT_TRUE(refusedWhileLocked);
  EXPECT_TRUE(enabledWhileLocked.empty()) << enabledWhileLocked.front();
  EXPECT_FALSE(unlockedByWrongCase);
  EXPECT_TRUE(unlocked);
  EXPECT_EQ(keysSeen, 0);
}

TEST_F(ControlTest, CreateProfileCleansTheNameAndCopiesTheStandardProfile) {
  WriteProfile(0);
  AppRun run({"--home", home.Home()});
  KZInputDialog::Request asked;
  bool second = true;
  run.At(20, [&](TZApplication& a) {
    // The input dialog must be titled "Create Profile", labelled "Name:" and limited to 31
    // characters. The answer " Meet: A/B" becomes the file Meet_ A_B.cfg: the leading spaces are
    // dropped, and ':' and '/' each become '_'.
    KZInputDialog::SetResponder([&](const KZInputDialog::Request& request, KString& value) {
      asked = request;
      value = KString("  Meet: A/B");
      return true;
    });
    a.Control()->UpdateMenus();
    EXPECT_TRUE(a.Control()->Menus().Trigger(CommandId(KCommand::kNewProfile)));
    // The profile file now exists, so a second attempt with the same name returns false.
    second = a.Control()->CreateProfile(KString("  Meet: A/B"));  // exists now: a beep
  });
  run.RunAndExitAfter(40);
  EXPECT_EQ(asked.title.ToUtf8(), "Create Profile");
  EXPECT_EQ(asked.label.ToUtf8(), "Name:");
  EXPECT_EQ(asked.maxLength, 31);
  EXPECT_FALSE(second);
  // The new profile is the standard profile copied byte for byte.
  EXPECT_EQ(TestHome::ReadFile(home.InHome("Meet_ A_B.cfg")),
            Profile(0, {"A.tln", home.InHome("B.tln"), "C.tln"}));
}

TEST_F(ControlTest, AboutNamesTheVersionAndTheRelease) {
  WriteProfile(0);
  AppRun run({"--home", home.Home()});
  run.At(20, [&](TZApplication& a) {
    a.Control()->UpdateMenus();
    a.Control()->Menus().Trigger(CommandId(KCommand::kAbout));
  });
  run.RunAndExitAfter(40);
  ASSERT_EQ(run.alerts.size(), 1u);
  EXPECT_EQ(run.alerts[0].title.ToUtf8(), "About Telvane");
  // The expected text holds literal backslash-n pairs, not line breaks, matching the text exactly
  // as it reaches the message box.
  EXPECT_EQ(run.alerts[0].text.ToUtf8().rfind("Version:  6.32\\nReleased:  Apr 28 2025\\n", 0), 0u)
      << run.alerts[0].text.ToUtf8();
}

}  // namespace

// The status line shows each source and the age of its last packet, read once
// a second while the main window is shown and never while it is hidden.
TEST(ControlStatusLine, SourcesTheirStatusAndPacketAgeWhileShownOnly) {
  TestHome home;
  // Pool runs this script on a listening TCP socket. Deck names a script that does not exist, so
  // it shows as Not Loaded.
  TestHome::WriteFile(home.InHome("Feed.rss"),
                      ";;Result\r\nheader=\\02R,length=2\r\ntrailer=\\03,length=1\r\n"
                      "textfield=Name,length=3\r\n");
  TestHome::WriteFile(home.InHome("telvane.cfg"),
                      "Registry Version: 1.00\n\\Sources\\:=\n\\Sources\\1\\:=\n"
                      "\\Sources\\1\\Name:String=Pool\n\\Sources\\1\\Script:String=Feed.rss\n"
                      "\\Sources\\1\\SerialPort:String=-2,127.0.0.1,0\n"
                      "\\Sources\\1\\CharMode:Int=0\n"
                      "\\Sources\\2\\:=\n\\Sources\\2\\Name:String=Deck\n"
                      "\\Sources\\2\\Script:String=Missing.rss\n"
                      "\\Sources\\2\\SerialPort:String=0\n\\Sources\\2\\CharMode:Int=0\n");
  AppRun run({"--home", home.Home()});
  std::string waiting;
  std::string fed;
  std::chrono::steady_clock::time_point sent;
  int64_t seenAfterMs = 0;
  bool refreshingShown = false;
  bool refreshingHidden = true;
  int console = -1;
  QTimer watch;
  run.At(20, [&](TZApplication& a) {
    TZControl& control = *a.Control();
    waiting = control.SourceStatusText().toStdString();
    // The status refreshes while the window is shown and stops as soon as it is hidden.
    refreshingShown = control.SourceStatusRefreshing();
    control.hide();
    refreshingHidden = control.SourceStatusRefreshing();
    control.show();
    // The listener's actual port is read back from the socket before the test connects to it.
    const auto* listener = dynamic_cast<const KTCPSocket*>(a.Sources()->At(0)->Port());
    ASSERT_NE(listener, nullptr);
    console = Loopback::Connect(listener->LocalPort());
    ASSERT_GE(console, 0);
    sent = std::chrono::steady_clock::now();
    // One packet in the framing that Feed.rss declares; once it is complete the status of Pool
    // changes to Running with an age.
    ASSERT_TRUE(Loopback::SendAll(console, "\x02RAda\x03"));
    // The next refresh, once a second, shows the packet; a loaded machine may
    // refresh late, so the age shown is bounded by the time since the send.
    QObject::connect(&watch, &QTimer::timeout, [&] {
      fed = control.SourceStatusText().toStdString();
      if (fed.find("Running, ") != std::string::npos) {
        seenAfterMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - sent)
                          .count();
        a.RequestExit();
      }
    });
    watch.start(50);
  });
  // A fallback exit, so the test ends even if no refresh ever shows the packet.
  run.At(15000, [](TZApplication& a) { a.RequestExit(); });
  EXPECT_EQ(run.app->Run(), 0);
  if (console >= 0) close(console);
  EXPECT_EQ(waiting, "Pool: Not Connected   Deck: Not Loaded");
  EXPECT_TRUE(refreshingShown);
  EXPECT_FALSE(refreshingHidden);
  int shownAge = -1;
  ASSERT_EQ(std::sscanf(fed.c_str(), "Pool: Running, %d s   Deck: Not Loaded", &shownAge), 1)
      << fed;
  EXPECT_GE(shownAge, 0);
  // The age shows whole seconds and cannot exceed the time since the send. For example, seen after
  // 1300 ms, the age is 0 or 1, and 1000 ≤ 1300.
  EXPECT_LE(shownAge * 1000, seenAfterMs) << fed;
}
