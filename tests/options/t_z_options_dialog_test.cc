/*
 * Drives the options dialog offscreen as a user would. It runs over a default settings tree,
 * sources built from it in a temporary home with two script files, and two fake monitors. Each
 * test opens the dialog on one tab, edits it through clicks, keys and activated signals, then
 * presses Ok or Cancel. It then checks what landed in the settings, what the sources did and which
 * of the context's callbacks ran. Network sources are checked against loopback listeners, with the
 * sources polled between event-loop passes.
 */
#include "options/t_z_options_dialog.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <string>
#include <vector>

#include "config/k_r_group.h"
#include "config/k_r_int.h"
#include "config/k_r_string.h"
#include "options/t_z_port_control.h"
#include "options/t_z_source_selector.h"
#include "ports/k_serial_port_info.h"
#include "ports/k_socket.h"
#include "render/t_display_placement.h"
#include "sources/t_field_string_processor.h"
#include "sources/t_sources.h"
#include "tests/options/options_fixture.h"
#include "tests/ports/loopback.h"
#include "tests/support/temp_home.h"

namespace {

using namespace std::chrono_literals;

// A minimal one-field script; the same text is written under two names so a source can switch
// scripts without its parsing changing.
const char kScript[] =
    ";;Result\n"
    "header=\\02R,length=2\n"
    "trailer=\\03,length=1\n"
    "textfield=Lane,length=1\n";

class OptionsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OffscreenApp();
    // Network sources need the socket layer started before they are created.
    ASSERT_TRUE(KSocket::StartNetwork());
    std::ofstream(home.File("race.rss")) << kScript;
    std::ofstream(home.File("other.rss")) << kScript;
    // Two listed monitors: one from the origin to 799 by 599, and one from x 800 to 1439 and y 0
    // to 479.
    monitors.Fill(KRect{0, 0, 799, 599}, {KRect{0, 0, 799, 599}, KRect{800, 0, 1439, 479}});
  }
  void TearDown() override {
    // The dialog goes first because its context points at the sources, which are destroyed next.
    dialog.reset();
    sources.reset();
    KSerialPortInfo::Clear();
  }

  void AddSource(const std::string& number, const std::string& script, const std::string& port) {
    // Each source lives in its own numbered group; applying the prefix with := makes the group
    // before its settings are written into it.
    const std::string prefix = "\\Sources\\" + number + "\\";
    root->Apply(KString((prefix + ":=").c_str()));
    root->Apply(KString((prefix + "Name:String=Source " + number).c_str()));
    root->Apply(KString((prefix + "Script:String=" + script).c_str()));
    root->Apply(KString((prefix + "SerialPort:String=" + port).c_str()));
    root->Apply(KString((prefix + "CharMode:Int=0").c_str()));
  }
  TSources& MakeSources() {
    sources = std::make_unique<TSources>(*root, KString(home.Path().c_str()), processor);
    sources->Prepare(false);
    sources->Create();
    return *sources;
  }
  TZOptionsDialog& Open(int tab) {
    // Every callback in the context records instead of acting: profile writes are logged,
    // placement and redraw calls are counted, and the current profile name comes from profile.
    TOptionsContext context;
    context.root = root.get();
    context.sources = sources.get();
    context.monitors = &monitors;
    // Only COM1 is offered, so the debug port test can pick it by its text.
    context.serialPorts = {{1, KString("COM1 (Serial Port)")}};
    context.profileFolder = KString(home.Path().c_str());
    context.standardProfile = KString("telvane.cfg");
    context.readProfile = [this] { return KString(profile.c_str()); };
    context.writeProfile = [this](const KString& name) {
      written.push_back(name.ToUtf8());
      return true;
    };
    context.placeDisplay = [this] { ++placed; };
    context.redrawDisplay = [this] { ++redrawn; };
    // Making a new dialog destroys the previous one, so a test can reopen a tab to check what the
    // first Ok stored.
    dialog = std::make_unique<TZOptionsDialog>(std::move(context), tab);
    dialog->show();
    return *dialog;
  }
  void Choose(QComboBox* list, int row) {
    list->setCurrentIndex(row);
    emit list->activated(row);
  }
  void Choose(QComboBox* list, const QString& text) {
    const int row = list->findText(text);
    ASSERT_GE(row, 0) << text.toStdString();
    Choose(list, row);
  }
  void Click(QAbstractButton* button) {
    // A click on a disabled button would do nothing, so the test fails here instead of passing on
    // a control the user could not use.
    ASSERT_TRUE(button->isEnabled());
    // A check box reacts only on its box and text, which start at the left.
    const bool box = qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button);
    QTest::mouseClick(button, Qt::LeftButton, {},
                      box ? QPoint(6, button->height() / 2) : button->rect().center());
  }
  void ClickRow(TZSourceSelector* list, int row) {
    // Clicks the row's centre inside the viewport, so the selection changes through the list's own
    // mouse handling.
    const QRect rect = list->visualItemRect(list->topLevelItem(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
  }
  void Ok() { Click(dialog->Buttons()->button(QDialogButtonBox::Ok)); }
  void Cancel() { Click(dialog->Buttons()->button(QDialogButtonBox::Cancel)); }
  int Int(const char* path) { return root->LookupInt(KString(path))->Value(); }
  std::string Text(const char* path) { return root->LookupText(KString(path)).ToUtf8(); }
  bool PollUntil(const std::function<bool()>& done) {
    // Each wait step also polls the sources, so their connections and status move on while the
    // test waits.
    return WaitUntil(done, [this] { sources->Poll(); });
  }

  TempHome home;
  std::unique_ptr<KRegistry> root = DefaultTree();
  TFieldStringProcessor processor;
  std::unique_ptr<TSources> sources;
  KMonitorList monitors;
  std::unique_ptr<TZOptionsDialog> dialog;
  std::string profile;
  std::vector<std::string> written;
  int placed = 0;
  int redrawn = 0;
};

// General.

TEST_F(OptionsDialogTest, RestoreChoiceIsStoredAsTheBitsTheStartReads) {
  MakeSources();
  // With 0 stored the first choice shows; button 2, left open, is stored as 3, reopening shows it
  // checked, and button 1 stores 1.
  root->LookupInt(u"\\Layout\\RestoreOpen")->SetValue(0);
  TZOptionsDialog& options = Open(TZOptionsDialog::kGeneral);
  EXPECT_TRUE(options.RestoreGroup()->button(0)->isChecked());
  Click(options.RestoreGroup()->button(2));
  Ok();
  EXPECT_EQ(Int("\\Layout\\RestoreOpen"), 3) << "Left open reopens and records";
  EXPECT_TRUE(written.empty()) << "the profile was not touched";

  Open(TZOptionsDialog::kGeneral);
  EXPECT_TRUE(dialog->RestoreGroup()->button(2)->isChecked());
  Click(dialog->RestoreGroup()->button(1));
  Ok();
  EXPECT_EQ(Int("\\Layout\\RestoreOpen"), 1);
}

TEST_F(OptionsDialogTest, ProfileListHoldsTheHomesProfilesButTheProgramsOwn) {
  MakeSources();
  // Only .cfg files are listed as profiles, sorted, and the program's own telvane.cfg is left out
  // behind the <standard> row.
  for (const char* file : {"telvane.cfg", "Meet.cfg", "Indoor.cfg", "notes.txt"})
    std::ofstream(home.File(file)) << "Registry Version: 1.00\n";
  profile = "Meet";
  TZOptionsDialog& options = Open(TZOptionsDialog::kGeneral);
  QStringList rows;
  for (int row = 0; row < options.ProfileList()->count(); ++row)
    rows << options.ProfileList()->itemText(row);
  EXPECT_EQ(rows, QStringList({"<standard>", "Indoor", "Meet"}));
  EXPECT_EQ(options.ProfileList()->currentText(), "Meet");
  // Choosing <standard> writes an empty profile name, and choosing a named profile writes that
  // name.
  Choose(options.ProfileList(), 0);
  Ok();
  EXPECT_EQ(written, std::vector<std::string>{""}) << "<standard> chooses no profile";

  Open(TZOptionsDialog::kGeneral);
  Choose(dialog->ProfileList(), "Indoor");
  Ok();
  EXPECT_EQ(written.back(), "Indoor");
}

// Sources.

TEST_F(OptionsDialogTest, WithoutSourcesTheFieldsWaitForNew) {
  MakeSources();
  // With no sources nothing is shown, so every source field and Delete stay disabled until New
  // makes one.
  TZOptionsDialog& options = Open(TZOptionsDialog::kSources);
  EXPECT_EQ(options.SourceList()->topLevelItemCount(), 0);
  EXPECT_FALSE(options.ScriptList()->isEnabled());
  EXPECT_FALSE(options.NameField()->isEnabled());
  EXPECT_FALSE(options.PortControl()->isEnabled());
  EXPECT_FALSE(options.CharModeGroup()->button(0)->isEnabled());
  EXPECT_FALSE(options.DeleteButton()->isEnabled());

  Click(options.NewButton());
  ASSERT_EQ(options.SourceList()->topLevelItemCount(), 1);
  EXPECT_TRUE(options.ScriptList()->isEnabled());
  EXPECT_TRUE(options.NameField()->isEnabled());
  EXPECT_TRUE(options.PortControl()->isEnabled());
  EXPECT_EQ(options.ShownSource(), root->LookupGroup(u"\\Sources\\1\\"));
  EXPECT_EQ(options.SourceList()->topLevelItem(0)->text(0), "Source");
  EXPECT_EQ(options.SourceList()->topLevelItem(0)->text(1), "Not Loaded");
  EXPECT_EQ(options.NameField()->text(), "Source");
  EXPECT_EQ(options.PortControl()->Spec().ToUtf8(), "0,9600,8,N,1.0");
}

TEST_F(OptionsDialogTest, ASwitchedSourceIsStoredEvenWhenCancelled) {
  AddSource("1", "race.rss", "0,9600,8,N,1.0");
  AddSource("2", "race.rss", "0,9600,8,N,1.0");
  MakeSources();
  ASSERT_EQ(sources->Count(), 2);
  TZOptionsDialog& options = Open(TZOptionsDialog::kSources);
  ASSERT_EQ(options.SourceList()->topLevelItemCount(), 2);
  EXPECT_EQ(options.SourceList()->topLevelItem(0)->text(1), "Not Running");
  EXPECT_EQ(options.ShownSource(), root->LookupGroup(u"\\Sources\\1\\"));
  // The script change stays in the dialog until a different source is shown.
  Choose(options.ScriptList(), "other.rss");
  EXPECT_EQ(Text("\\Sources\\1\\Script"), "race.rss") << "nothing stored before the switch";

  // Switching rows stores the first source's edits and reloads its running source; Cancel does not
  // undo that, and the second source, never edited, keeps its script.
  ClickRow(options.SourceList(), 1);
  EXPECT_EQ(options.ShownSource(), root->LookupGroup(u"\\Sources\\2\\"));
  EXPECT_EQ(options.ScriptList()->currentText(), "race.rss");
  Cancel();
  EXPECT_EQ(Text("\\Sources\\1\\Script"), "other.rss");
  EXPECT_EQ(sources->At(0)->ScriptName().ToUtf8(), "other.rss") << "the running source reloaded";
  EXPECT_EQ(Text("\\Sources\\2\\Script"), "race.rss");
}

TEST_F(OptionsDialogTest, AChangedPortReopensTheRunningSource) {
  // Two loopback listeners: the source starts on the first, and the dialog moves it to the second.
  const int first = Loopback::Listener(0);
  const int second = Loopback::Listener(0);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  AddSource("1", "race.rss", "-1,127.0.0.1," + std::to_string(Loopback::PortOf(first)));
  MakeSources();
  int peer = -1;
  // Waits for the source's connection on the first listener, then for PortOpen to report 0.
  ASSERT_TRUE(PollUntil([&] { return (peer = Loopback::Accept(first, 1ms)) >= 0; }));
  ASSERT_TRUE(PollUntil([&] { return sources->At(0)->PortOpen() == 0; }));

  TZOptionsDialog& options = Open(TZOptionsDialog::kSources);
  EXPECT_EQ(options.SourceList()->topLevelItem(0)->text(1), "Running");
  QSpinBox* port = options.PortControl()->IPPortField();
  // Replaces the port text with typed keys, and Tab leaves the field so the edit ends before Ok.
  port->selectAll();
  QTest::keyClicks(port, QString::number(Loopback::PortOf(second)));
  QTest::keyClick(port, Qt::Key_Tab);
  Ok();
  const std::string spec = "-1,127.0.0.1," + std::to_string(Loopback::PortOf(second));
  EXPECT_EQ(Text("\\Sources\\1\\SerialPort"), spec);
  int next = -1;
  // The source must reconnect to the second listener; below, recv giving 0 on the first peer is an
  // orderly end of stream.
  EXPECT_TRUE(PollUntil([&] { return (next = Loopback::Accept(second, 1ms)) >= 0; }));
  char byte = 0;
  EXPECT_TRUE(PollUntil([&] { return recv(peer, &byte, 1, MSG_DONTWAIT) == 0; }))
      << "the old connection was closed";
  EXPECT_TRUE(PollUntil([&] { return sources->At(0)->PortOpen() == 0; }));
  for (int fd : {first, second, peer, next}) close(fd);
}

TEST_F(OptionsDialogTest, ANewSourceRunsOnceItHasAScriptAndAPort) {
  // The new source gets a script, a name and a connect port here; switching back to row 0 stores
  // it and starts it without restarting the sources.
  const int listener = Loopback::Listener(0);
  ASSERT_GE(listener, 0);
  AddSource("1", "race.rss", "0,9600,8,N,1.0");
  MakeSources();
  TZOptionsDialog& options = Open(TZOptionsDialog::kSources);
  Click(options.NewButton());
  ASSERT_EQ(options.SourceList()->topLevelItemCount(), 2);
  Choose(options.ScriptList(), "race.rss");
  options.NameField()->clear();
  QTest::keyClicks(options.NameField(), "Pool");
  Choose(options.PortControl()->PortList(), "Network (connect)");
  QTest::keyClicks(options.PortControl()->AddressField(), "127.0.0.1");
  options.PortControl()->IPPortField()->setValue(Loopback::PortOf(listener));
  ClickRow(options.SourceList(), 0);
  ASSERT_EQ(sources->Count(), 2) << "started without a restart";
  int peer = -1;
  EXPECT_TRUE(PollUntil([&] { return (peer = Loopback::Accept(listener, 1ms)) >= 0; }));
  // The status column follows while the dialog stays open.
  EXPECT_TRUE(
      PollUntil([&] { return options.SourceList()->topLevelItem(1)->text(1) == "Running"; }));
  EXPECT_EQ(options.SourceList()->topLevelItem(1)->text(0), "Pool");
  Cancel();
  close(peer);
  close(listener);
}

TEST_F(OptionsDialogTest, DeleteMarksTheSourceAndKeepsItRunning) {
  // Delete only marks the group: the row is struck through and the other row is not, and after Ok
  // the source count is unchanged.
  AddSource("1", "race.rss", "0,9600,8,N,1.0");
  AddSource("2", "race.rss", "0,9600,8,N,1.0");
  MakeSources();
  TZOptionsDialog& options = Open(TZOptionsDialog::kSources);
  ClickRow(options.SourceList(), 1);
  Click(options.DeleteButton());
  KRGroup* second = root->LookupGroup(u"\\Sources\\2\\");
  EXPECT_TRUE(second->IsDeleted());
  EXPECT_TRUE(options.SourceList()->topLevelItem(1)->font(0).strikeOut());
  EXPECT_FALSE(options.SourceList()->topLevelItem(0)->font(0).strikeOut());
  Ok();
  EXPECT_EQ(sources->Count(), 2) << "it runs until the next start";
}

TEST_F(OptionsDialogTest, TheDebugPortIsEditedWithTheSameControl) {
  MakeSources();
  TZOptionsDialog& options = Open(TZOptionsDialog::kSources);
  bool seen = false;
  // The debug port editor is reached from inside Click, so the edits are queued on a zero-delay
  // timer that fires in the open dialog's event loop.
  QTimer::singleShot(0, &options, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    // The control is found by its object name inside the active modal dialog.
    auto* control = modal ? modal->findChild<TZPortControl*>("debugPort") : nullptr;
    seen = control != nullptr;
    if (control == nullptr) return;
    Choose(control->PortList(), "COM1 (Serial Port)");
    Choose(control->BaudList(), "19200");
    Click(modal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok));
  });
  Click(options.DebugPortButton());
  EXPECT_TRUE(seen);
  // COM1 with baud 19200, the other fields at their defaults.
  EXPECT_EQ(Text("\\Sources\\DebugPort"), "1,19200,8,N,1.0");
}

// Display.

TEST_F(OptionsDialogTest, AMonitorFillsAndLocksTheLocationAndOtherShowsTheStoredOne) {
  MakeSources();
  // Monitor -1 is the stored value for the Other location, which uses the stored rectangle and
  // always-on-top flag.
  root->Apply(u"\\Display\\Monitor:Int=-1");
  root->Apply(u"\\Display\\Left:Int=100");
  root->Apply(u"\\Display\\Top:Int=50");
  root->Apply(u"\\Display\\Width:Int=320");
  root->Apply(u"\\Display\\Height:Int=240");
  root->Apply(u"\\Display\\AlwaysOnTop:Int=1");
  TZOptionsDialog& options = Open(TZOptionsDialog::kDisplay);
  QStringList rows;
  for (int row = 0; row < options.LocationList()->count(); ++row)
    rows << options.LocationList()->itemText(row);
  EXPECT_EQ(rows, QStringList({"Monitor 1", "Monitor 2", "Other"}));
  EXPECT_EQ(options.LocationList()->currentText(), "Other");
  EXPECT_TRUE(options.LeftField()->isEnabled());
  EXPECT_TRUE(options.AlwaysOnTopBox()->isChecked());

  // Choosing a monitor fills the fields from its inclusive rectangle, so x 800 to 1439 gives width
  // 640 and y 0 to 479 gives height 480, then disables them and clears always on top.
  Choose(options.LocationList(), "Monitor 2");
  for (QWidget* field :
       {static_cast<QWidget*>(options.LeftField()), static_cast<QWidget*>(options.TopField()),
        static_cast<QWidget*>(options.WidthField()), static_cast<QWidget*>(options.HeightField()),
        static_cast<QWidget*>(options.AlwaysOnTopBox())})
    EXPECT_FALSE(field->isEnabled());
  EXPECT_EQ(options.LeftField()->value(), 800);
  EXPECT_EQ(options.TopField()->value(), 0);
  EXPECT_EQ(options.WidthField()->value(), 640);
  EXPECT_EQ(options.HeightField()->value(), 480);
  EXPECT_FALSE(options.AlwaysOnTopBox()->isChecked());

  // Other brings back the stored rectangle and flag, not the monitor's values just shown.
  Choose(options.LocationList(), "Other");
  EXPECT_TRUE(options.LeftField()->isEnabled());
  EXPECT_EQ(options.LeftField()->value(), 100);
  EXPECT_EQ(options.TopField()->value(), 50);
  EXPECT_EQ(options.WidthField()->value(), 320);
  EXPECT_EQ(options.HeightField()->value(), 240);
  EXPECT_TRUE(options.AlwaysOnTopBox()->isChecked());

  Choose(options.LocationList(), "Monitor 2");
  // Monitor 2 is stored as its index, 1, and Ok places and redraws the display once each.
  Ok();
  EXPECT_EQ(Int("\\Display\\Monitor"), 1);
  EXPECT_EQ(Int("\\Display\\Left"), 100) << "a monitor leaves the custom rectangle alone";
  EXPECT_EQ(Int("\\Display\\AlwaysOnTop"), 1);
  EXPECT_EQ(placed, 1);
  EXPECT_EQ(redrawn, 1);
}

TEST_F(OptionsDialogTest, OnlyTheChangedLooksAreStoredAndRedrawn) {
  MakeSources();
  // Out-of-range stored values show as a valid choice but stay stored unless the user changes that
  // setting.
  root->Apply(u"\\Display\\Rotate:Int=7");
  root->Apply(u"\\Display\\Scroll\\Mode:Int=5");
  TZOptionsDialog& options = Open(TZOptionsDialog::kDisplay);
  EXPECT_TRUE(options.RotateGroup()->button(0)->isChecked()) << "out of range counts as off";
  EXPECT_TRUE(options.ScrollGroup()->button(1)->isChecked()) << "any non-zero is on";
  EXPECT_EQ(options.LogoCornerList()->currentText(), "Lower left");
  Ok();
  EXPECT_EQ(placed + redrawn, 0) << "nothing changed";
  EXPECT_EQ(Int("\\Display\\Rotate"), 7);

  Open(TZOptionsDialog::kDisplay);
  // Draw text and logo corner are stored and cause one redraw but no placement, while the
  // untouched rotate and scroll settings keep their stored values.
  Click(dialog->DrawTextGroup()->button(2));
  Choose(dialog->LogoCornerList(), "Upper right");
  Ok();
  EXPECT_EQ(Int("\\Display\\DrawText"), 2);
  EXPECT_EQ(Int("\\Display\\LogoCorner"), 1);
  EXPECT_EQ(Int("\\Display\\Rotate"), 7);
  EXPECT_EQ(Int("\\Display\\Scroll\\Mode"), 5);
  EXPECT_EQ(placed, 0);
  EXPECT_EQ(redrawn, 1);
}

}  // namespace
