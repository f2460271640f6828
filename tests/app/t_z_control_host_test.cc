/*
 * Drives the main window against a fake host and checks that exit, the lock, error alerts and
 * relative layout paths all go through the host rather than the window. FakeHost answers each host
 * query from its own members, counts exit requests and exposes the lock state as a public field
 * that tests set directly. ControlHostTest starts a QApplication on the offscreen platform and
 * sends every message box into a vector. Make then builds the host before the control, which holds
 * it by reference. TearDown destroys them in reverse: control, then host, then the application.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <QApplication>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/t_user_interface_lock.h"
#include "app/t_z_alerts.h"
#include "app/t_z_control.h"
#include "app/t_z_control_host.h"
#include "app/t_z_layout_mdi.h"
#include "base/k_file.h"
#include "config/k_default_settings.h"
#include "config/k_registry.h"
#include "gui/k_z_menu_bar.h"
#include "gui/k_z_message_window.h"
#include "layout/t_layout.h"
#include "layout/t_layout_context.h"
#include "tests/support/temp_home.h"

namespace {

// The program around the main window, as far as the window can tell: what
// it asks for is counted, and its alerts are answered by the test.
class FakeHost : public TZControlHost {
 public:
  // Home and the program file both come from the given folder, so layout paths restored as
  // relative names resolve inside it; the alerts read their texts from this host's registry.
  explicit FakeHost(const std::string& home) : home_(home.c_str()) {
    programFile_.SetPath(KString((home + "/telvane.exe").c_str()));
    alerts_.SetRegistry(registry_.get());
  }
  // Clears the alerts' pointer to the registry before the members are torn down, so the alerts
  // never keep a pointer to a registry that is being destroyed.
  ~FakeHost() override { alerts_.SetRegistry(nullptr); }

  KRegistry* Registry() const override { return registry_.get(); }
  // The tests here need no sources, fonts, display window or monitors, so these queries answer
  // null and the control must run without them.
  TSources* Sources() const override { return nullptr; }
  K3DFonts* Fonts() const override { return nullptr; }
  // layouts_ is mutable because this const query hands out a non-const pointer to it.
  TLayoutContext* LayoutContext() const override { return &layouts_; }
  TZDisplayWindow* DisplayWindow() const override { return nullptr; }
  const KMonitorList* Monitors() const override { return nullptr; }
  const KString& Home() const override { return home_; }
  const KFile& ProgramFile() const override { return programFile_; }
  const KString63& ProfileName() const override { return profile_; }
  TZAlerts& Alerts() override { return alerts_; }
  KString Text(const KString& path, const KString& builtIn) const override {
    return alerts_.Text(path, builtIn);
  }
  // The control keeps no lock of its own: it reads and writes this field on each use, so a test
  // can change `lock` directly and the control sees the change on its next command.
  int LockState() const override { return lock; }
  void SetLockState(int state) override { lock = state; }
  void SetWaitPointer(bool) override {}
  void CapturePointer(QWidget*, int) override {}
  // Only counts the request; nothing closes, so a test can count how many times the control asked.
  void RequestExit() override { ++exitRequests; }
  void RequestPass() override {}

  int lock = TUserInterfaceLock::kNone;
  int exitRequests = 0;

 private:
  // Each host starts from the default settings table; a test may Apply overrides before it builds
  // a control on this host.
  std::unique_ptr<KRegistry> registry_ = std::make_unique<KRegistry>(KDefaultSettings::Table());
  KString home_;
  KFile programFile_;
  KString63 profile_;
  TZAlerts alerts_;
  mutable TLayoutContext layouts_;
};

class ControlHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the QApplication is built, so no real display is needed.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Static because QApplication keeps argc and argv and they must stay valid for its whole
    // lifetime.
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    // Each message box the control raises is recorded by its text instead of shown, and is
    // answered with a fixed button value.
    KZMessageWindow::SetResponder([this](const KZMessageWindow::Request& request) {
      alerts.push_back(request.text.ToUtf8());
      return 16;
    });
  }
  void TearDown() override {
    // The control holds the host by reference, so it goes first; the application goes last, after
    // every widget.
    control_.reset();
    host_.reset();
    KZMessageWindow::SetResponder({});
    app_.reset();
  }

  TZControl& Make(int lock = TUserInterfaceLock::kNone) {
    host_ = std::make_unique<FakeHost>(home.Path());
    host_->lock = lock;
    control_ = std::make_unique<TZControl>(*host_);
    return *control_;
  }
  // A click on the entry, after the update that precedes a menu's opening.
  bool Click(KCommand command) {
    // Menu entries are enabled only when they are updated, so a click without this update could
    // meet a stale state; Trigger returns false for an entry that is disabled.
    control_->UpdateMenus();
    return control_->Menus().Trigger(CommandId(command));
  }

  TempHome home;
  std::vector<std::string> alerts;
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<FakeHost> host_;
  std::unique_ptr<TZControl> control_;
};

TEST_F(ControlHostTest, ExitFromTheMenuOrTheWindowManagerIsTheHostsRequest) {
  TZControl& control = Make();
  EXPECT_TRUE(Click(KCommand::kExit));
  EXPECT_EQ(host_->exitRequests, 1);
  // The window stays until the host's exit query agrees.
  EXPECT_FALSE(control.QueryClose());
  EXPECT_EQ(host_->exitRequests, 2);
  EXPECT_EQ(control.Command(CommandId(KCommand::kExitQuery)), 1);
}

TEST_F(ControlHostTest, TheLockIsTheHostsAndRefusesTheMenu) {
  Make(TUserInterfaceLock::kNone);
  EXPECT_EQ(control_->Menus().Find(CommandId(KCommand::kLock)), nullptr);
  // Make replaces host_ before control_, so the old control is destroyed first and never outlives
  // the host it refers to.
  control_.reset();

  TZControl& control = Make(TUserInterfaceLock::kUnlocked);
  ASSERT_NE(control.Menus().Find(CommandId(KCommand::kLock)), nullptr);
  EXPECT_TRUE(Click(KCommand::kNew));
  EXPECT_EQ(control.LayoutWindows().size(), 1u);
  EXPECT_TRUE(Click(KCommand::kLock));
  EXPECT_EQ(host_->lock, TUserInterfaceLock::kLocked);
  // While locked, each of these clicks is refused, and so is the same command sent without the
  // menu.
  for (KCommand command : {KCommand::kNew, KCommand::kExit, KCommand::kCloseWindow,
                           KCommand::kOptions, KCommand::kSave})
    EXPECT_FALSE(Click(command)) << CommandId(command);
  EXPECT_EQ(control.Command(CommandId(KCommand::kNew)), 0);
  EXPECT_EQ(host_->exitRequests, 0);
  EXPECT_EQ(control.LayoutWindows().size(), 1u);

  // The lock is released only in the host, and the next click already obeys it.
  host_->lock = TUserInterfaceLock::kUnlocked;
  EXPECT_TRUE(Click(KCommand::kCloseWindow));
  EXPECT_TRUE(control.LayoutWindows().empty());
}

TEST_F(ControlHostTest, OpenErrorsReachTheHostsAlertsOrOnlyTheStatusLine) {
  TZControl& control = Make();
  // With a status line attached, an attended open still raises one alert and leaves the status
  // line empty.
  host_->Alerts().SetStatusLine(
      [&control](const KString& line) { control.ShowStatusMessage(line); });
  const KString missing((home.Path() + "/none.tln").c_str());
  EXPECT_FALSE(control.OpenLayoutFile(missing));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_TRUE(control.StatusMessage().isEmpty());

  // kUnattended sends the error to the status line only, starting with the path; no further alert
  // appears.
  EXPECT_FALSE(control.OpenLayoutFile(missing, TZControl::kUnattended));
  EXPECT_EQ(alerts.size(), 1u);
  EXPECT_TRUE(control.StatusMessage().startsWith(QString::fromStdString(missing.ToUtf8())))
      << control.StatusMessage().toStdString();
}

TEST_F(ControlHostTest, RestoredRelativePathsAreInTheHostsHome) {
  TLayoutContext context;
  TLayout layout(context);
  ASSERT_EQ(layout.SaveTo(KString((home.Path() + "/Results.tln").c_str())), 0);
  // The host is built by hand, not with Make, because its registry must be edited before a control
  // exists to read it.
  host_ = std::make_unique<FakeHost>(home.Path());
  KRegistry& settings = *host_->Registry();
  settings.Apply(KString("\\Layout\\RestoreOpen:Int=1"));
  settings.Apply(KString("\\Layout\\Open\\:="));
  settings.Apply(KString("\\Layout\\Open\\1:String=Results.tln"));
  control_ = std::make_unique<TZControl>(*host_);
  control_->RestoreOpenLayouts();
  ASSERT_EQ(control_->LayoutWindows().size(), 1u);
  EXPECT_EQ(control_->LayoutWindows()[0]->Title().ToUtf8(), "Results");
  EXPECT_TRUE(alerts.empty());
}

}  // namespace
