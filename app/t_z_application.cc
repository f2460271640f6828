#include "app/t_z_application.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <iostream>
#include <string>

#include "app/t_home.h"
#include "app/t_http_host.h"
#include "app/t_z_control.h"
#include "app/t_z_display_window.h"
#include "app/t_z_layout_host.h"
#include "base/k_log.h"
#include "base/k_wait_set.h"
#include "config/k_registry.h"
#include "gui/k_z_message_rules.h"
#include "layout/t_layout.h"
#include "layout/t_layout_context.h"
#include "layout/t_layout_object.h"
#include "outputs/t_http_output.h"
#include "render/k_3d_fonts.h"
#include "render/k_3d_sport_font.h"
#include "render/t_display_placement.h"
#include "sources/t_field_string_processor.h"
#include "sources/t_sources.h"

TZApplication::TZApplication(int& argc, char** argv)
    : KZApplication(argc, argv), arguments_(argc, argv), stopwatch_(TStopwatch::MonotonicClock()) {
  home_ = THome::Settle(arguments_, KHome::FromProcess(), THome::ExecutablePath(arguments_));
  programFile_.SetPath(THome::ProgramFile(home_));
  copyNumber_ = copies_.Acquire(TCopyCounter::RuntimeFolder());
  startup_ = std::make_unique<TZStartup>(home_, programFile_, alerts_);
  alerts_.SetStatusLine([this](const KString& line) {
    if (control_) control_->ShowStatusMessage(line);
  });
  InstallTerminationHandlers();
}

TZApplication::~TZApplication() {
  delete control_;
  control_ = nullptr;
  startup_.reset();
}

int TZApplication::Run() {
  TZStartup::RaisePriority();
  if (copyNumber_ == 1) StartCommandServer();
  startup_->OpenSettings();
  alerts_.ReadTexts();
  SetUpLock();
  if (copyNumber_ > 1 && !AskSecondCopy()) {
    startup_->CloseSettings();
    return 0;
  }
  startup_->StartServices(HasSwitch(KString("-noserialport")) != nullptr);
  CreateLayoutContext();
  CreateSources();
  CreateDisplayWindow();
  CreateMainWindow();
  StartHttpOutput();
  service_.Ready();

  EventLoop(nullptr, false, true);
  service_.Stopping();

  CloseWindows();
  DeleteSources();
  layouts_.reset();
  layoutHost_.reset();
  TZStartup::ReleaseSubsystems();
  ForgetLock();
  const Qt::KeyboardModifiers keys = QGuiApplication::queryKeyboardModifiers();
  if ((keys & Qt::ControlModifier) && (keys & Qt::ShiftModifier)) startup_->WriteBackLanguage();
  startup_->SaveSettings();
  startup_->CloseSettings();
  return 0;
}

// Start-up steps.

void TZApplication::StartCommandServer() {
  std::string error;
  if (commands_.Listen(TCopyCounter::RuntimeFolder(), home_, error)) return;
  std::cerr << "telvane: no external commands: " << error << "\n";
  alerts_.ReportError(1002, -1, KString(error.c_str()));
}

void TZApplication::SetUpLock() {
  lock_.SetUp(Registry()->LookupString(KString("\\General\\Unlock")));
}

bool TZApplication::AskSecondCopy() {
  KString title = Text(KString("\\Strings\\Alerts\\CopyTitle"), KString("Copy"));
  title.Append(u' ');
  title.AppendInt(copyNumber_);
  const KString text = Text(KString("\\Strings\\Alerts\\CopyText"),
                            KString("A copy of Telvane is already running."));
  return alerts_.ShowMessageWindow(title, text, KZMessageRules::kOk | KZMessageRules::kCancel,
                                   KZMessageRules::kCancel, KZMessageRules::kQuestion);
}

void TZApplication::CreateLayoutContext() {
  layoutHost_ = std::make_unique<TZLayoutHost>(
      Text(KString("\\Strings\\FileTypes\\Layout"), KString("Telvane Layout")));
  layouts_ = std::make_unique<TLayoutContext>();
  layouts_->SetHost(layoutHost_.get());
  layouts_->ReadSettings(*Registry(), programFile_.Path());
}

void TZApplication::CreateSources() {
  processor_ = std::make_unique<TFieldStringProcessor>();
  sources_ = std::make_unique<TSources>(*Registry(), home_, *processor_);
  sources_->SetSerialPortsOff(HasSwitch(KString("-noserialport")) != nullptr);
  sources_->Prepare(!SettingsLoaded());
  // Command lines reach the main window once it exists; none can arrive
  // before the first tick, which the main window runs.
  sources_->SetCommandSink([this](TSource& /*source*/, const KString& line) {
    if (control_) control_->ExecuteSourceCommand(line);
    if (http_) http_->State().SourceCommand(line);
  });
  sources_->SetStaleSink([this](TSource& /*source*/, const KString& trigger, bool stale) {
    if (control_) control_->SourceStale(trigger, stale);
    if (http_) http_->State().Trigger(trigger, stale ? "on" : "off");
  });
  sources_->Create();
  layouts_->ConnectSources(sources_.get());
  CreateFonts();
}

void TZApplication::CreateFonts() {
  // A new home gets the sport fonts shipped beside the program, so texts in
  // the sport font show from the first run.
  const KString shipped = THome::ShippedFonts(THome::ExecutablePath(arguments_));
  if (!shipped.IsEmpty()) K3DSportFont::InstallShipped(shipped, home_);
  fonts_ = std::make_unique<K3DFonts>(Registry(), home_);
  layouts_->SetFonts(fonts_.get());
}

void TZApplication::CreateDisplayWindow() {
  monitors_ = std::make_unique<KMonitorList>();
  monitors_->Fill(KZScreen::PrimaryRect(), KZScreen::PlatformMonitors());
  const TStopwatch& watch = stopwatch_;
  TDisplay::Clock clock = TDisplay::Clock::Monotonic();
  if (watch.HasCounter()) {
    clock.stamp10us = [&watch] {
      unsigned stamp = 0;
      watch.StartTimer(&stamp);
      return static_cast<uint32_t>(stamp);
    };
  }
  displayWindow_ = new TZDisplayWindow(*Registry(), *monitors_, std::move(clock));
  TDisplay& display = displayWindow_->Display();
  display.SetFonts(fonts_.get());
  layoutHost_->SetDisplay(&display);
  displayWindow_->show();
  displayWindow_->Display().Refresh();
  // --snapshot FILE.png[,MS] lets a headless or remote run be watched.
  KString snapshot;
  if (arguments_.OptionValue(KString("--snapshot"), snapshot) && !snapshot.IsEmpty()) {
    int intervalMs = 1000;
    const int comma = snapshot.FindLast(u',');
    if (comma > 0) {
      const std::string ms = snapshot.Mid(comma + 1).ToUtf8();
      char* end = nullptr;
      const long value = std::strtol(ms.c_str(), &end, 10);
      if (end != ms.c_str() && *end == 0 && value > 0 && value <= 3600000) {
        intervalMs = static_cast<int>(value);
        snapshot.Truncate(comma);
      }
    }
    displayWindow_->StartSnapshots(QString::fromStdU16String(snapshot.ToU16()), intervalMs);
  }
}

void TZApplication::CreateMainWindow() {
  control_ = new TZControl(*this);
  control_->ShowPlaced();
  control_->RestoreOpenLayouts();
}

void TZApplication::StartHttpOutput() {
  const THttpSettings settings = THttpSettings::FromRegistry(*Registry());
  if (!settings.Enabled()) return;
  httpHost_ = std::make_unique<THttpHost>(*this);
  http_ = std::make_unique<THttpOutput>(displayWindow_->Image(), *httpHost_);
  httpHost_->SetSourceCommandSink(
      [this](const KString& line) { http_->State().SourceCommand(line); });
  std::string error;
  if (!http_->Start(settings, error)) {
    http_.reset();
    httpHost_.reset();
    std::cerr << "telvane: no HTTP output: " << error << "\n";
    KLog::Log(KString(std::string_view("HTTP output: " + error)), KLog::kError);
    return;
  }
  sources_->AddConsumer(&http_->State());
  const std::string where =
      "HTTP output on http://" +
      (settings.address.empty() ? std::string("127.0.0.1") : settings.address) + ":" +
      std::to_string(http_->Server().Port()) + "/";
  KLog::Log(KString(std::string_view(where)), KLog::kMessage);
}

// Shutdown steps.

void TZApplication::CloseWindows() {
  // The HTTP clients read the display's picture and the layouts.
  if (http_) {
    sources_->RemoveConsumer(&http_->State());
    http_.reset();
    httpHost_.reset();
  }
  // Destroying the main window writes its geometry into the tree, so it goes
  // before the profile is saved.
  delete control_;
  control_ = nullptr;
  // Layouts belong to the main window's layout windows; the display only
  // refers to one, so it goes after them.
  if (layoutHost_) layoutHost_->SetDisplay(nullptr);
  delete displayWindow_;
  displayWindow_ = nullptr;
}

void TZApplication::DeleteSources() {
  if (layouts_) {
    layouts_->ConnectSources(nullptr);
    layouts_->SetFonts(nullptr);
  }
  sources_.reset();
  processor_.reset();
  fonts_.reset();
}

void TZApplication::ForgetLock() {
  lock_.Forget();
}

// Exit.

void TZApplication::RequestExit() {
  if (exiting_) return;
  exiting_ = true;
  const bool agreed = !control_ || control_->Command(CommandId(KCommand::kExitQuery)) != 0;
  exiting_ = false;
  if (agreed) ExitMainLoop(kExitResult);
}

void TZApplication::OnTerminateRequest(int) {
  // The exit query still runs (layouts with a name are saved by its default
  // answer), but a signal is not a question: a lock or an untitled layout
  // must not keep a service that is being stopped alive until it is killed
  // without its profile.
  if (exiting_) return;
  exiting_ = true;
  if (control_) control_->Command(CommandId(KCommand::kExitQuery));
  exiting_ = false;
  ExitMainLoop(kExitResult);
}

// Event loop hooks.

bool TZApplication::FilterEvent(QObject* receiver, QEvent* event) {
  if (captured_ && receiver == captured_.data()) {
    switch (event->type()) {
      case QEvent::MouseMove:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
        lastPointerEvent_.reset(static_cast<QMouseEvent*>(event->clone()));
        break;
      default:
        break;
    }
  }
  switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      break;
    default:
      return true;
  }
  if (lock_.IsLocked()) {
    // Nothing sees a key while locked; an accepted override keeps the
    // shortcuts from being matched at all.
    if (event->type() == QEvent::ShortcutOverride) event->accept();
    if (event->type() == QEvent::KeyPress) {
      const QString text = static_cast<QKeyEvent*>(event)->text();
      if (text.size() == 1 && lock_.Type(text.at(0).unicode())) {
        QApplication::beep();
        if (control_) control_->UpdateMenus();
      }
    }
    return false;
  }
  // Before a shortcut is matched, the menu entries are brought up to date.
  if (event->type() == QEvent::ShortcutOverride && control_) control_->UpdateMenus();
  return true;
}

bool TZApplication::OnIdle(int) {
  // Whatever this pass draws reaches the screen in one flush at its end.
  const TZDisplayWindow::PaintBatch paints(displayWindow_);
  service_.OnPass(KWaitSet::NowMs());
  // A remote request waits until the operator's dialog is closed; the feed
  // and the display do not.
  if (!InNestedLoop()) RunPendingCommand();
  if (http_) http_->Poll();
  if (displayWindow_) {
    displayWindow_->Display().Tick();
    SetIdleSleep(displayWindow_->Display().SleepAfterPass() ? 1 : 0);
  }
  if (captured_ && (captureMode_ & kCaptureRepeatEvent) && lastPointerEvent_) {
    std::unique_ptr<QEvent> repeat(lastPointerEvent_->clone());
    QCoreApplication::sendEvent(captured_.data(), repeat.get());
  }
  const bool ticksSuspended = captured_ && !(captureMode_ & kCaptureKeepTicks);
  if (control_ && !ticksSuspended) control_->Command(CommandId(KCommand::kTick));
  return true;
}

void TZApplication::RunPendingCommand() {
  // The command waits until the main window exists.
  if (control_ == nullptr) return;
  commands_.RunPending([this](const KString& path) {
    SetWaitPointer(true);
    control_->OpenLayoutFile(path, TZControl::kUnattended);
    SetWaitPointer(false);
  });
}

void TZApplication::CollectWaits(KWaitSet& set) {
  service_.CollectWaits(set);
  if (sources_) sources_->CollectWaits(set);
  if (http_) http_->CollectWaits(set);
  // A drag repeats its last pointer event at every pass, so it keeps the
  // passes coming as the fixed 1 ms sleep did.
  if (captured_ && (captureMode_ & kCaptureRepeatEvent) && lastPointerEvent_) set.DueIn(1);
  // The display's redraw deadline and scroll step, and the timed triggers
  // of the layout it shows.
  if (displayWindow_) {
    const int displayMs = displayWindow_->Display().MillisecondsToNextWork();
    if (displayMs >= 0) set.DueIn(displayMs);
    if (const TDisplayContent* shown = displayWindow_->Display().Layout()) {
      const int tickMs = shown->MillisecondsToNextTick();
      if (tickMs >= 0) set.DueIn(tickMs);
    }
  }
}

void TZApplication::ReportLoopException() {
  alerts_.ReportError(1001);
}

// Pointer.

void TZApplication::SetWaitPointer(bool on) {
  if (on == waitPointer_) return;
  waitPointer_ = on;
  if (on)
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  else
    QGuiApplication::restoreOverrideCursor();
}

void TZApplication::CapturePointer(QWidget* window, int mode) {
  if (window) {
    if (captured_ && captured_.data() != window) return;
    captured_ = window;
    captureMode_ = mode;
    if (mode & kCaptureHidePointer)
      window->grabMouse(QCursor(Qt::BlankCursor));
    else
      window->grabMouse();
    return;
  }
  if (captured_) captured_->releaseMouse();
  captured_ = nullptr;
  captureMode_ = 0;
  lastPointerEvent_.reset();
}
