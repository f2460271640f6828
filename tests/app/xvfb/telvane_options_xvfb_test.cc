// The Options dialog of the whole program on the two-monitor X desktop:
// the Location list offers the monitors X reports, and choosing one puts the
// display window on it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <memory>
#include <string>

#include "app/t_z_control.h"
#include "app/t_z_display_window.h"
#include "gui/k_z_menu_bar.h"
#include "gui/k_z_message_window.h"
#include "options/t_z_options_dialog.h"
#include "tests/app/app_run.h"
#include "tests/app/test_home.h"
#include "xvfb_desktop.h"

namespace {

// The second monitor's rectangle: it begins at x = kMainWidth, just right of the main monitor, at
// top 0, with the second monitor's width and height. The test expects the fields and the display
// window's target to match it once "Monitor 2" is chosen.
constexpr KRect kSecond = KRect::FromSize(XvfbDesktop::kMainWidth, 0, XvfbDesktop::kSecondWidth,
                                          XvfbDesktop::kSecondHeight);

class OptionsOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    // The desktop is started once for the whole program. When it is not ready, every test here is
    // skipped with the reason the desktop recorded, and no home or config is made.
    if (XvfbDesktop::Get().Status() != XvfbDesktop::State::kReady)
      GTEST_SKIP() << "no X desktop: " << XvfbDesktop::Get().Reason();
    home_ = std::make_unique<TestHome>();
    // The xcb platform makes the application use the X server named by DISPLAY instead of painting
    // nowhere.
    home_->Set("QT_QPA_PLATFORM", "xcb");
    // Monitor -1 together with an explicit rectangle of 40,30 and 320x200 is what the test expects
    // to read from the fields while the "Other" location is selected.
    TestHome::WriteFile(home_->InHome("telvane.cfg"),
                        "Registry Version: 1.00\n\\Display\\Monitor:Int=-1\n"
                        "\\Display\\Left:Int=40\n\\Display\\Top:Int=30\n"
                        "\\Display\\Width:Int=320\n\\Display\\Height:Int=200\n");
  }
  void TearDown() override { home_.reset(); }

  std::unique_ptr<TestHome> home_;
};

TEST_F(OptionsOnX, MonitorTwoFillsTheLocationAndMovesTheDisplayThere) {
  AppRun run({"--home", home_->Home()});
  KZMessageWindow::SetResponder({});
  QStringList locations;
  QList<int> onMonitor, onOther;
  bool locked = false;
  KRect target;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The driver timer is started before the Options command is triggered and looks for the modal
  // dialog every 20 ms. The dialog is only handled from inside the timer, and the target is read
  // only after Trigger returns.
  run.At(100, [&](TZApplication& a) {
    QTimer* driver = new QTimer(a.Control());
    driver->setInterval(20);
    QObject::connect(driver, &QTimer::timeout, [&, driver] {
      auto* options = dynamic_cast<TZOptionsDialog*>(QApplication::activeModalWidget());
      if (options == nullptr) {
        // If no dialog appears within 20 seconds, polling stops, so the lists stay empty and the
        // expectations fail instead of the test hanging.
        if (std::chrono::steady_clock::now() > deadline) driver->stop();
        return;
      }
      driver->stop();
      options->Tabs()->setCurrentIndex(TZOptionsDialog::kDisplay);
      QComboBox* location = options->LocationList();
      for (int row = 0; row < location->count(); ++row) locations << location->itemText(row);
      auto fields = [options] {
        return QList<int>{options->LeftField()->value(), options->TopField()->value(),
                          options->WidthField()->value(), options->HeightField()->value()};
      };
      // The fields are read before the location changes, so they hold the rectangle from the
      // config.
      onOther = fields();
      location->setCurrentIndex(1);
      // setCurrentIndex alone does not emit QComboBox::activated, which Qt sends only for a user's
      // choice. The signal is emitted by hand so that the dialog reacts as if "Monitor 2" had been
      // picked.
      emit location->activated(1);
      onMonitor = fields();
      // Choosing a monitor is expected to disable both the Left field and the always-on-top box.
      locked = !options->LeftField()->isEnabled() && !options->AlwaysOnTopBox()->isEnabled();
      // Clicking Ok closes the dialog, which lets Trigger return and the display window's target
      // be read.
      QTest::mouseClick(options->Buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    driver->start();
    a.Control()->Menus().Trigger(CommandId(KCommand::kOptions));
    target = a.DisplayWindow()->Target();
    // RequestExit makes Run return, and the test expects it to return 0.
    a.RequestExit();
  });
  EXPECT_EQ(run.app->Run(), 0);
  EXPECT_EQ(locations, QStringList({"Monitor 1", "Monitor 2", "Other"}));
  EXPECT_EQ(onOther, (QList<int>{40, 30, 320, 200}));
  EXPECT_EQ(onMonitor, (QList<int>{kSecond.left, kSecond.top, kSecond.Width(), kSecond.Height()}));
  EXPECT_TRUE(locked);
  EXPECT_EQ(target, kSecond);
}

}  // namespace
