/*
 * Drives the running application's own widgets inside its event loop to check the File|Options
 * entry and what the Options dialog stores. A short-period timer, started before a modal dialog
 * opens, keeps firing inside that dialog's loop, so a step function can inspect and operate the
 * dialog while the call that opened it is still blocked. One test clicks and keys the Options
 * entry with different modifiers and records which dialog appeared. The other fills the dialog in
 * stages, restarts the application and checks that the profile and the display rectangle come
 * back.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <string>

#include "app/t_z_control.h"
#include "app/t_z_display_window.h"
#include "app_run.h"
#include "config/k_r_group.h"
#include "config/k_r_int.h"
#include "config/k_registry.h"
#include "gui/k_z_menu_bar.h"
#include "options/k_z_registry_dialog.h"
#include "options/t_z_options_dialog.h"
#include "options/t_z_port_control.h"
#include "options/t_z_source_selector.h"
#include "sources/t_sources.h"
#include "test_home.h"
#include "tests/ports/loopback.h"

namespace {

// A packet is STX plus 'R' as its two-byte header, one Lane character, then ETX; "\x02R1\x03"
// gives Lane 1.
const char kScript[] =
    ";;Result\n"
    "header=\\02R,length=2\n"
    "trailer=\\03,length=1\n"
    "textfield=Lane,length=1\n";

// Runs `step` on every turn of whatever loop runs (a modal dialog's too)
// until it answers true.
void Repeat(QObject* owner, std::function<bool()> step) {
  // Parented to `owner`, so the timer dies with it even if `step` never answers true.
  auto* timer = new QTimer(owner);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, owner, [timer, step] {
    // The timer is copied into the lambda, so it can stop and delete itself from its own timeout.
    if (step()) timer->deleteLater(), timer->stop();
  });
  timer->start();
}

// Which modal window a choice of File|Options opened; it is closed at once.
std::string ChooseOptions(TZControl& control, Qt::KeyboardModifiers modifiers, bool byKey) {
  // Takes the first menu of the bar to be File.
  QMenu* file = control.menuBar()->actions().at(0)->menu();
  QAction* options = control.Menus().Find(CommandId(KCommand::kOptions));
  // Stays "none" when no modal window appeared before the click returned.
  std::string opened = "none";
  Repeat(&control, [&opened] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return false;
    if (dynamic_cast<KZRegistryDialog*>(modal)) opened = "Other Settings";
    if (dynamic_cast<TZOptionsDialog*>(modal)) opened = "Options";
    static_cast<QDialog*>(modal)->reject();
    return true;
  });
  // The click triggers the action, and its dialog's exec blocks here. The timer from Repeat
  // rejects the dialog from inside that loop, so `opened` is set by the time this returns.
  file->popup(QPoint(0, 0));
  if (byKey) {
    file->setActiveAction(options);
    QTest::keyClick(file, Qt::Key_Return, modifiers);
  } else {
    QTest::mouseClick(file, Qt::LeftButton, modifiers, file->actionGeometry(options).center());
  }
  return opened;
}

// Ctrl+Shift, by mouse or by Return, opens the other settings; no modifier or Ctrl alone opens the
// normal Options dialog.
TEST(TelvaneOptions, CtrlShiftWithTheOptionsEntryOpensOtherSettings) {
  TestHome home;
  AppRun run({"--home", home.Home()});
  std::vector<std::string> seen;
  run.At(20, [&](TZApplication& a) {
    TZControl& control = *a.Control();
    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
    seen.push_back(ChooseOptions(control, Qt::NoModifier, false));
    seen.push_back(ChooseOptions(control, both, false));
    seen.push_back(ChooseOptions(control, Qt::ControlModifier, false));
    seen.push_back(ChooseOptions(control, Qt::NoModifier, true));
    seen.push_back(ChooseOptions(control, both, true));
    a.RequestExit();
  });
  EXPECT_EQ(run.app->Run(), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"Options", "Other Settings", "Options", "Options",
                                            "Other Settings"}));
  EXPECT_TRUE(run.alerts.empty());
}

// As an operator would: a new source on a console's port with a script of
// the home, and the display on a rectangle of its own, always on top; all
// of it is in the profile at the end and comes back at the next start.
TEST(TelvaneOptions, ANewSourceAndAPlacedDisplayAreKeptInTheProfile) {
  TestHome home;
  TestHome::WriteFile(home.InHome("race.rss"), kScript);
  const int console = Loopback::Listener(0);
  ASSERT_GE(console, 0);
  const std::string spec = "-1,127.0.0.1," + std::to_string(Loopback::PortOf(console));
  int peer = -1;
  std::string status;
  int64_t packetAge = -1;
  KRect target;
  bool onTop = false;
  {
    // Each run has its own scope, so the application is gone and its exit save is done before the
    // profile is read or the second run starts.
    AppRun run({"--home", home.Home()});
    run.At(20, [&](TZApplication& a) {
      int stage = 0;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      // `stage` and `deadline` are copies held in the mutable lambda the timer keeps, so each 10
      // ms tick sees the stage the previous tick advanced to.
      Repeat(a.Control(), [&, stage, deadline]() mutable {
        auto* options = dynamic_cast<TZOptionsDialog*>(QApplication::activeModalWidget());
        if (options == nullptr) return false;
        // Rejecting at the deadline lets the Trigger call below return, so a stuck stage fails the
        // expectations instead of hanging.
        if (std::chrono::steady_clock::now() > deadline) {
          options->reject();
          return true;
        }
        TZSourceSelector* list = options->SourceList();
        switch (stage) {
          case 0: {
            options->Tabs()->setCurrentIndex(TZOptionsDialog::kSources);
            QTest::mouseClick(options->NewButton(), Qt::LeftButton);
            QComboBox* script = options->ScriptList();
            script->setCurrentIndex(script->findText("race.rss"));
            options->NameField()->setText("Pool");
            TZPortControl* port = options->PortControl();
            const int connect = port->PortList()->findText("Network (connect)");
            port->PortList()->setCurrentIndex(connect);
            // setCurrentIndex does not emit activated, which Qt sends only for user choices, so it
            // is emitted by hand. The same applies to the location list below.
            emit port->PortList()->activated(connect);
            QTest::keyClicks(port->AddressField(), "127.0.0.1");
            port->IPPortField()->setValue(Loopback::PortOf(console));
            // Showing the first source again stores and starts the new one.
            const QRect row = list->visualItemRect(list->topLevelItem(0));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
            ++stage;
            return false;
          }
          case 1:
            // A zero wait makes Accept return at once, so the dialog's loop is not blocked; it is
            // retried on each tick until the source connects.
            if (peer < 0) peer = Loopback::Accept(console, std::chrono::milliseconds(0));
            // Column 1 of the last row is the status of the newly added source.
            status = list->topLevelItem(list->topLevelItemCount() - 1)->text(1).toStdString();
            if (peer < 0 || status != "Running") return false;
            Loopback::SendAll(peer, "\x02R1\x03");
            ++stage;
            return false;
          case 2:
            // The feed of the source started here runs while the dialog is open.
            packetAge = a.Sources()->States().back().ageMs;
            if (packetAge < 0) return false;
            ++stage;
            return false;
          default: {
            options->Tabs()->setCurrentIndex(TZOptionsDialog::kDisplay);
            QComboBox* location = options->LocationList();
            location->setCurrentIndex(location->findText("Other"));
            emit location->activated(location->currentIndex());
            options->LeftField()->setValue(100);
            options->TopField()->setValue(50);
            options->WidthField()->setValue(320);
            options->HeightField()->setValue(240);
            options->AlwaysOnTopBox()->setChecked(true);
            QTest::mouseClick(options->Buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
            return true;
          }
        }
      });
      // Opens the dialog modally; the staged steps above run inside it, and control returns here
      // after OK or the deadline.
      ASSERT_TRUE(a.Control()->Menus().Trigger(CommandId(KCommand::kOptions)));
      target = a.DisplayWindow()->Target();
      onTop = a.DisplayWindow()->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
      a.RequestExit();
    });
    EXPECT_EQ(run.app->Run(), 0);
  }
  EXPECT_EQ(status, "Running");
  EXPECT_GE(packetAge, 0) << "a packet completed while the dialog was open";
  // Right and bottom are inclusive: 100+320-1=419 and 50+240-1=289.
  EXPECT_EQ(target, (KRect{100, 50, 419, 289}));
  EXPECT_TRUE(onTop);

  const std::string bytes = TestHome::ReadFile(home.InHome("telvane.cfg"));
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF") << "UTF-8 with its byte-order mark";
  const std::string text = TestHome::ReadProfileText(home.InHome("telvane.cfg"));
  // The new source is number 2 because the first-run source already holds number 1.
  for (const std::string& line : std::vector<std::string>{
           std::string("\\Sources\\2\\Name:String,1=Pool\n"),
           "\\Sources\\2\\Script:String,1=race.rss\n",
           "\\Sources\\2\\SerialPort:String,1=" + spec + "\n", "\\Display\\Monitor:Int,1,,=-1\n",
           "\\Display\\Left:Int,1,,=100\n", "\\Display\\Top:Int,1,,=50\n",
           "\\Display\\Width:Int,1,,=320\n", "\\Display\\Height:Int,1,,=240\n",
           std::string("\\Display\\AlwaysOnTop:Int,1,,=1\n")})
    EXPECT_NE(text.find(line), std::string::npos) << line;

  // The next start reads it all back and runs the source.
  int sources = 0;
  std::string name;
  {
    AppRun again({"--home", home.Home()});
    again.At(20, [&](TZApplication& a) {
      sources = a.Sources()->Count();
      name = a.Registry()->LookupText(u"\\Sources\\2\\Name").ToUtf8();
      target = a.DisplayWindow()->Target();
      a.RequestExit();
    });
    EXPECT_EQ(again.app->Run(), 0);
  }
  EXPECT_EQ(sources, 1) << "the first-run source has no script here";
  EXPECT_EQ(name, "Pool");
  EXPECT_EQ(target, (KRect{100, 50, 419, 289}));
  // `peer` stays -1 when the source never connected.
  if (peer >= 0) close(peer);
  close(console);
}

}  // namespace
