#pragma once

#include <QApplication>
#include <csignal>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "base/k_wait_set.h"

class KZModal;
class QSocketNotifier;
class QTimer;

// The toolkit's application object with the program's own event loop: Qt
// dispatches the events, and when none is waiting the loop makes one idle
// pass and then sleeps until there is work: a Qt event, a descriptor that
// CollectWaits named becoming ready, or the earliest deadline it gave. An
// idle pass that sets the idle sleep to 0 skips the sleep.
//
// What the sleep waits on is armed as Qt notifiers and a timer after every
// pass and stays armed, so a loop Qt runs by itself (a dialog, a message box,
// a context menu) wakes on the same work and runs the passes too: the
// sources and the display never stop for a window the operator left open.
class KZApplication : public QApplication {
 public:
  // The toolkit's exit code, the result of a loop ended by ExitLoop.
  static constexpr int kExitResult = -32;
  // Events that keep coming still leave a pass at least this often, so the
  // feed and the display never wait on a busy user interface.
  static constexpr int kMaxPassGapMs = 20;

  KZApplication(int& argc, char** argv);
  ~KZApplication() override;

  // Result -2 when a modal window ended or returnWhenIdle found no event,
  // -3 when the modal window lost its window, -32 after ExitLoop, or the
  // code a modal window's judgement ended with.
  int EventLoop(KZModal* modal, bool returnWhenIdle, bool idleProcessing);
  // Ends the innermost loop with `result` at its next turn.
  void ExitLoop(int result = kExitResult);
  // Ends the outermost loop; loops inside it run on until their windows end.
  void ExitMainLoop(int result = kExitResult);
  int LoopDepth() const { return static_cast<int>(loops_.size()); }

  // Set to 1 before each idle check; an idle pass may lower it to 0, which
  // makes the next pass follow at once instead of sleeping until work comes.
  void SetIdleSleep(int ms) { idleSleepMs_ = ms; }
  int IdleSleep() const { return idleSleepMs_; }
  // An idle pass at the next turn of whichever loop runs, even a modal
  // window's: what an event handler opened (a port) is watched from then on.
  void RequestPass();
  // How often the loop woke from its sleep (for watching the idle cost).
  int64_t WakeCount() const { return wakeCount_; }

  // Whether an alert can be answered by anyone: false on the offscreen and
  // minimal platforms, and while a termination signal is being carried out.
  static bool HasDisplay();
  // A termination signal came: windows that would wait for the operator
  // are not shown, and open ones are closed.
  static bool Ending();
  // A loop of Qt's own (a modal window, a menu's exec) runs inside ours.
  static bool InNestedLoop();

  // SIGTERM and SIGINT ask the program to end through OnTerminateRequest;
  // a second signal ends the process at once.
  static void InstallTerminationHandlers();
  static int PendingTerminationSignal();

  bool notify(QObject* receiver, QEvent* event) override;

 protected:
  // False when the event is consumed and must not be dispatched.
  virtual bool FilterEvent(QObject* receiver, QEvent* event);
  // One idle pass; `count` is the number of passes since the last event.
  // False stops idle passes until the next event.
  virtual bool OnIdle(int count);
  // An exception escaped an event handler or an idle pass.
  virtual void ReportLoopException();
  // A termination signal arrived; called from the main loop.
  virtual void OnTerminateRequest(int signal);
  // What the sleep after an idle pass waits for: every part with work to
  // wake up for adds its descriptors and its next deadline. With nothing
  // added the loop sleeps until a Qt event arrives.
  virtual void CollectWaits(KWaitSet& set);

 private:
  struct Loop {
    KZModal* modal = nullptr;
    bool idleProcessing = true;
    int result = -2;
    bool ended = false;
  };
  // True when an event other than the loop's own wake-ups was dispatched.
  bool DispatchPendingEvents();
  // Sleeps until work comes; true when an event other than the loop's own
  // wake-ups was dispatched meanwhile.
  bool WaitForWork();
  // One idle pass, whichever loop runs it; false when it asked to stop the
  // passes until the next event.
  bool RunPass(int count);
  // Collects what the next sleep waits for and arms it.
  void ArmWaits();
  void ArmNotifiers(const KWaitSet& set);
  void ArmTimer(int timeoutMs);
  // A notifier or the wake timer fired.
  void OnWake(int fd);
  void OnNotifierActivated(QSocketNotifier& notifier);
  // Whether a pass will follow a wake-up at once: a loop of Qt's runs one
  // from the wake-up itself, ours right after its sleep.
  bool PassFollowsWake() const;
  // Closes every modal window and popup so that their loops return.
  void EndNestedLoops();

  std::vector<Loop> loops_;
  KWaitSet waits_;
  int idleSleepMs_ = 1;
  int handledSignals_ = 0;
  // (descriptor, QSocketNotifier::Type) of the ports the sleep watches.
  std::map<std::pair<int, int>, std::unique_ptr<QSocketNotifier>> notifiers_;
  // Parent of the notifiers and the wake timer, so their events are told
  // apart from everything else's.
  QObject* wakeSources_ = nullptr;
  QTimer* wakeTimer_ = nullptr;
  // When the running wake timer fires, in NowMs time.
  int64_t timerDueMs_ = -1;
  // The idle pass that armed the wake sources asked for no sleep.
  bool dueNow_ = false;
  bool eventSeen_ = false;
  // The last sleep ended by the loop's own wake-ups alone.
  bool wokeForWork_ = false;
  bool passRunning_ = false;
  int64_t lastPassMs_ = 0;
  int64_t wakeCount_ = 0;
};
