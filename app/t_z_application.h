#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "app/t_command_line.h"
#include "app/t_command_server_adapter.h"
#include "app/t_copy_counter.h"
#include "app/t_service_notifier.h"
#include "app/t_stopwatch.h"
#include "app/t_user_interface_lock.h"
#include "app/t_z_alerts.h"
#include "app/t_z_control_host.h"
#include "app/t_z_startup.h"
#include "base/k_file.h"
#include "base/k_string.h"
#include "gui/k_z_application.h"

class K3DFonts;
class KLog;
class KMonitorList;
class KRegistry;
class QMouseEvent;
class TFieldStringProcessor;
class TLayoutContext;
class TSources;
class THttpHost;
class TZLayoutHost;
class THttpOutput;
class TZControl;
class TZDisplayWindow;

// The one application object: counts the running copies, builds the
// process-wide objects in a fixed order, runs the event loop until the
// operator ends the program, tears everything down and saves the profile.
// The main window reaches it only as its host.
class TZApplication : public KZApplication, public TZControlHost {
 public:
  // CapturePointer mode bits.
  enum Capture : int { kCaptureHidePointer = 1, kCaptureRepeatEvent = 2, kCaptureKeepTicks = 4 };

  // Counts the copies (in the runtime folder) and calibrates the stopwatch.
  TZApplication(int& argc, char** argv);
  ~TZApplication() override;

  // The start-up sequence, the event loop and the shutdown; returns 0.
  int Run();

  // The operator's request to end the program (File|Exit, a close of the
  // main window, SIGTERM): ends the main loop when the exit query agrees.
  void RequestExit() override;
  void RequestPass() override { KZApplication::RequestPass(); }

  // Error and message windows.
  TZAlerts& Alerts() override { return alerts_; }
  KString Text(const KString& path, const KString& builtIn) const override {
    return alerts_.Text(path, builtIn);
  }

  // The 10-microsecond stopwatch.
  void StartTimer(unsigned* stamp) const { stopwatch_.StartTimer(stamp); }
  void ElapsedTime(int* stamp) const { stopwatch_.ElapsedTime(stamp); }
  void AdvanceTime(unsigned* stamp, int count) const { stopwatch_.AdvanceTime(stamp, count); }
  const TStopwatch& Stopwatch() const { return stopwatch_; }

  const KString* HasSwitch(const KString& name) const { return arguments_.HasSwitch(name); }
  void SetWaitPointer(bool on) override;
  // With a window: exclusive pointer input for it unless another holds it.
  // With null: releases the capture.
  void CapturePointer(QWidget* window, int mode) override;
  QWidget* CapturedWindow() const { return captured_.data(); }

  int CopyNumber() const { return copyNumber_; }
  const KString& Home() const override { return home_; }
  const KFile& ProgramFile() const override { return programFile_; }
  const KFile& SettingsFile() const { return startup_->SettingsFile(); }
  const KString63& ProfileName() const override { return startup_->ProfileName(); }
  bool SettingsLoaded() const { return startup_->SettingsLoaded(); }
  int SettingsEncoding() const { return startup_->SettingsEncoding(); }
  const TCommandLine& Arguments() const { return arguments_; }

  // Process-wide objects; null outside their lifetime.
  KRegistry* Registry() const override { return startup_->Registry(); }
  KLog* Log() const { return startup_->Log(); }
  TSources* Sources() const override { return sources_.get(); }
  K3DFonts* Fonts() const override { return fonts_.get(); }
  // What the run's layouts share; exists from the reading of the settings on.
  TLayoutContext* LayoutContext() const override { return layouts_.get(); }
  TZControl* Control() const { return control_; }
  TZDisplayWindow* DisplayWindow() const override { return displayWindow_; }
  const KMonitorList* Monitors() const override { return monitors_.get(); }
  // The board over HTTP; null when \\Output\\Http\\Port is 0 or it could not listen.
  THttpOutput* HttpOutput() const { return http_.get(); }

  // An external command waiting for the next idle pass; empty when none.
  const KString511& PendingCommand() const { return commands_.PendingCommand(); }

  // The user-interface lock: 0 none configured, 1 open, 2 locked.
  int LockState() const override { return lock_.GetState(); }
  void SetLockState(int state) override { lock_.SetState(state); }

 protected:
  bool FilterEvent(QObject* receiver, QEvent* event) override;
  bool OnIdle(int count) override;
  void ReportLoopException() override;
  void OnTerminateRequest(int signal) override;
  void CollectWaits(KWaitSet& set) override;

 private:
  // Start-up steps of the program's own; the settings' are TZStartup's.
  void StartCommandServer();
  void SetUpLock();
  bool AskSecondCopy();
  void CreateLayoutContext();
  void CreateSources();
  void CreateFonts();
  void CreateDisplayWindow();
  void CreateMainWindow();
  void StartHttpOutput();
  // Idle pass step 1: the command socket's waiting command.
  void RunPendingCommand();
  // Shutdown steps of the program's own.
  void CloseWindows();
  void DeleteSources();
  void ForgetLock();

  TCommandLine arguments_;
  KString home_;
  KFile programFile_;
  TCopyCounter copies_;
  int copyNumber_ = 1;
  TStopwatch stopwatch_;
  // systemd's readiness and watchdog.
  TServiceNotifier service_;
  TZAlerts alerts_;
  // The settings tree and the log; made once the home is known.
  std::unique_ptr<TZStartup> startup_;

  // Every escape and process= evaluation shares this one processor, so its
  // registers carry across sources; it outlives the sources.
  std::unique_ptr<TFieldStringProcessor> processor_;
  std::unique_ptr<TSources> sources_;
  std::unique_ptr<K3DFonts> fonts_;
  // The layouts' host and context outlive the layouts, which the main
  // window's layout windows own.
  std::unique_ptr<TZLayoutHost> layoutHost_;
  std::unique_ptr<TLayoutContext> layouts_;
  std::unique_ptr<KMonitorList> monitors_;
  TZDisplayWindow* displayWindow_ = nullptr;
  TZControl* control_ = nullptr;

  std::unique_ptr<THttpHost> httpHost_;
  std::unique_ptr<THttpOutput> http_;

  TCommandServerAdapter commands_;
  TUserInterfaceLock lock_;

  QPointer<QWidget> captured_;
  int captureMode_ = 0;
  std::unique_ptr<QMouseEvent> lastPointerEvent_;
  bool waitPointer_ = false;
  bool exiting_ = false;
};
