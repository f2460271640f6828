#include "gui/k_z_application.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QDialog>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <climits>
#include <utility>

#include "base/k_wait_set.h"
#include "gui/k_z_modal.h"

namespace {

volatile std::sig_atomic_t gSignalCount = 0;
volatile std::sig_atomic_t gLastSignal = 0;
// Written by the signal handler so that a sleeping loop wakes up.
int gSignalPipe[2] = {-1, -1};
// The signal count when the current application object was made: signals an
// earlier one of this process took are not requests to this one.
std::sig_atomic_t gSignalsBefore = 0;

extern "C" void OnTerminationSignal(int signal) {
  if (gSignalCount > 0) {
    // The operator insists: end now, with the signal's own status.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  gSignalCount = gSignalCount + 1;
  gLastSignal = signal;
  if (gSignalPipe[1] >= 0) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(gSignalPipe[1], &byte, 1);
    errno = saved;
  }
}

void DrainSignalPipe() {
  if (gSignalPipe[0] < 0) return;
  char bytes[16];
  while (::read(gSignalPipe[0], bytes, sizeof bytes) > 0) {
  }
}

}  // namespace

KZApplication::KZApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // Closing the last window must not bypass the exit query.
  setQuitOnLastWindowClosed(false);
  // Signals an earlier application object of this process took are not
  // requests to this one.
  handledSignals_ = gSignalCount;
  gSignalsBefore = gSignalCount;
  wakeSources_ = new QObject(this);
  wakeTimer_ = new QTimer(wakeSources_);
  wakeTimer_->setSingleShot(true);
  wakeTimer_->setTimerType(Qt::PreciseTimer);
  QObject::connect(wakeTimer_, &QTimer::timeout, wakeSources_, [this] { OnWake(-1); });
}

KZApplication::~KZApplication() {
  // The notifiers are children of wakeSources_ too; they go first.
  notifiers_.clear();
}

bool KZApplication::HasDisplay() {
  const QString platform = QGuiApplication::platformName();
  return !platform.isEmpty() && platform != QLatin1String("offscreen") &&
         platform != QLatin1String("minimal") && !Ending();
}

bool KZApplication::Ending() {
  return gSignalCount > gSignalsBefore;
}

bool KZApplication::InNestedLoop() {
  // Our own loop dispatches without a QEventLoop; any running one is Qt's.
  return QThread::currentThread()->loopLevel() > 0;
}

void KZApplication::InstallTerminationHandlers() {
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (gSignalPipe[0] < 0) {
    if (::pipe2(gSignalPipe, O_NONBLOCK | O_CLOEXEC) != 0) gSignalPipe[0] = gSignalPipe[1] = -1;
  }
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

int KZApplication::PendingTerminationSignal() {
  return gSignalCount > 0 ? gLastSignal : 0;
}

void KZApplication::ExitLoop(int result) {
  if (loops_.empty()) return;
  loops_.back().result = result;
  loops_.back().ended = true;
}

void KZApplication::ExitMainLoop(int result) {
  if (loops_.empty()) return;
  loops_.front().result = result;
  loops_.front().ended = true;
}

bool KZApplication::DispatchPendingEvents() {
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  if (!dispatcher) return false;
  eventSeen_ = false;
  dispatcher->processEvents(QEventLoop::AllEvents);
  return eventSeen_;
}

int KZApplication::EventLoop(KZModal* modal, bool returnWhenIdle, bool idleProcessing) {
  loops_.push_back(Loop{modal, idleProcessing});
  const size_t depth = loops_.size();
  int idleCount = 0;
  ArmWaits();
  for (;;) {
    try {
      if (modal && !modal->HasWindow()) {
        loops_.back().result = -3;
        break;
      }
      if (!modal && gSignalCount > handledSignals_) {
        handledSignals_ = gSignalCount;
        OnTerminateRequest(gLastSignal);
      }
      if (loops_.back().ended) break;
      idleSleepMs_ = 1;
      // A sleep that only our own wake-ups ended dispatched everything Qt
      // had; asking Qt again would cost a second poll for nothing.
      const bool askQt = !std::exchange(wokeForWork_, false);
      if (askQt && DispatchPendingEvents()) {
        idleCount = 0;
        if (idleProcessing && !loops_.back().ended &&
            KWaitSet::NowMs() - lastPassMs_ >= kMaxPassGapMs) {
          RunPass(0);
        }
        continue;
      }
      if (loops_.back().ended) break;
      if (returnWhenIdle) break;
      if (idleCount >= 0) {
        if (!idleProcessing) {
          idleCount = -1;
        } else if (RunPass(idleCount)) {
          if (idleCount < INT_MAX) ++idleCount;
        } else {
          idleCount = -1;
        }
      }
      if (loops_.back().ended) break;
      if (modal && modal->HasEnded()) {
        loops_.back().result = -2;
        break;
      }
      if (idleSleepMs_ > 0 && WaitForWork()) idleCount = 0;
    } catch (...) {
      ReportLoopException();
    }
    if (loops_.size() != depth) loops_.resize(depth);  // a nested loop died by exception
  }
  const int result = loops_.back().result;
  loops_.pop_back();
  return result;
}

void KZApplication::RequestPass() {
  dueNow_ = true;
  wakeTimer_->start(0);
}

void KZApplication::CollectWaits(KWaitSet&) {}

bool KZApplication::RunPass(int count) {
  passRunning_ = true;
  lastPassMs_ = KWaitSet::NowMs();
  bool more = false;
  try {
    more = OnIdle(count);
  } catch (...) {
    passRunning_ = false;
    ArmWaits();
    throw;
  }
  passRunning_ = false;
  ArmWaits();
  return more;
}

void KZApplication::ArmWaits() {
  // Kept between passes, so arming allocates nothing.
  KWaitSet& set = waits_;
  set.Clear();
  CollectWaits(set);
  if (gSignalPipe[0] >= 0) set.Add(gSignalPipe[0], POLLIN);
  int timeoutMs = set.TimeoutMs(KWaitSet::NowMs());
  if (idleSleepMs_ == 0) timeoutMs = 0;
  dueNow_ = timeoutMs == 0;
  ArmNotifiers(set);
  ArmTimer(timeoutMs);
}

void KZApplication::ArmTimer(int timeoutMs) {
  if (timeoutMs < 0) {
    timerDueMs_ = -1;
    wakeTimer_->stop();
    return;
  }
  // Re-arming costs a timer list update in the dispatcher; a pass that left
  // the deadline where it was keeps the running timer.
  const int64_t dueMs = KWaitSet::NowMs() + timeoutMs;
  if (wakeTimer_->isActive() && dueMs == timerDueMs_) return;
  timerDueMs_ = dueMs;
  wakeTimer_->start(timeoutMs);
}

bool KZApplication::WaitForWork() {
  // Due already, or a signal came during the pass: no sleep.
  if (dueNow_ || gSignalCount > handledSignals_) return false;
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  if (!dispatcher) return false;
  eventSeen_ = false;
  dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
  ++wakeCount_;
  wokeForWork_ = !eventSeen_;
  return eventSeen_;
}

bool KZApplication::PassFollowsWake() const {
  if (passRunning_) return false;
  if (InNestedLoop()) return true;
  return !loops_.empty() && loops_.back().idleProcessing;
}

void KZApplication::OnWake(int fd) {
  if (fd >= 0 && fd == gSignalPipe[0]) {
    DrainSignalPipe();
    // Our own loop takes the signal at its next turn; a loop of Qt's must
    // return to it first.
    if (Ending() && InNestedLoop()) EndNestedLoops();
    return;
  }
  if (!InNestedLoop() || passRunning_) return;
  try {
    RunPass(0);
  } catch (...) {
    ReportLoopException();
  }
}

void KZApplication::EndNestedLoops() {
  // A popup that refuses to close must not hold the loop here forever.
  for (int tries = 0; tries < 16; ++tries) {
    QWidget* popup = QApplication::activePopupWidget();
    if (!popup) break;
    popup->close();
  }
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(widget);
    if (dialog && dialog->isVisible() && dialog->isModal()) dialog->done(QDialog::Rejected);
  }
}

void KZApplication::ArmNotifiers(const KWaitSet& set) {
  // The usual pass watches what the last one did: only re-enable.
  const std::vector<pollfd>& wanted = set.Descriptors();
  size_t count = 0;
  bool same = true;
  for (const pollfd& want : wanted) {
    for (const auto type : {QSocketNotifier::Read, QSocketNotifier::Write}) {
      if (!(want.events & (type == QSocketNotifier::Read ? POLLIN : POLLOUT))) continue;
      ++count;
      same = same && notifiers_.contains({want.fd, static_cast<int>(type)});
    }
  }
  if (same && count == notifiers_.size()) {
    for (auto& [key, notifier] : notifiers_) notifier->setEnabled(true);
    return;
  }
  std::map<std::pair<int, int>, std::unique_ptr<QSocketNotifier>> armed;
  auto arm = [&](int fd, QSocketNotifier::Type type) {
    const std::pair<int, int> key{fd, static_cast<int>(type)};
    auto known = notifiers_.find(key);
    std::unique_ptr<QSocketNotifier> notifier;
    if (known != notifiers_.end()) {
      notifier = std::move(known->second);
      notifiers_.erase(known);
    } else {
      // Its activations are taken in notify, before Qt's dispatch.
      notifier = std::make_unique<QSocketNotifier>(fd, type, wakeSources_);
    }
    notifier->setEnabled(true);
    armed[key] = std::move(notifier);
  };
  for (const pollfd& want : wanted) {
    if (want.events & POLLIN) arm(want.fd, QSocketNotifier::Read);
    if (want.events & POLLOUT) arm(want.fd, QSocketNotifier::Write);
  }
  // Descriptors no longer watched may be closed by now: their notifiers go.
  notifiers_ = std::move(armed);
}

void KZApplication::OnNotifierActivated(QSocketNotifier& notifier) {
  // Level-triggered: a descriptor whose pass cannot follow at once (one is
  // running, or the loop makes none) is kept quiet until the pass after it
  // has read and the next arming, or the loop would spin. Otherwise it
  // stays armed, which spares the dispatcher a removal and a new
  // registration at every datagram.
  if (!PassFollowsWake()) notifier.setEnabled(false);
  OnWake(static_cast<int>(notifier.socket()));
}

bool KZApplication::notify(QObject* receiver, QEvent* event) {
  const bool ours = receiver == wakeTimer_ || receiver->parent() == wakeSources_;
  // A wake-up of our own is the busiest event of a live feed; it needs
  // none of the application's event handling, and the notifier does
  // nothing with it but emit a signal.
  if (ours && event->type() == QEvent::SockAct && receiver != wakeTimer_) {
    try {
      OnNotifierActivated(*static_cast<QSocketNotifier*>(receiver));
    } catch (...) {
      ReportLoopException();
    }
    return true;
  }
  if (!ours) eventSeen_ = true;
  // A window that would wait for the operator while the program ends is
  // closed as soon as it shows.
  if (event->type() == QEvent::Show && Ending()) {
    if (auto* dialog = qobject_cast<QDialog*>(receiver); dialog && dialog->isModal())
      QTimer::singleShot(0, dialog, [dialog] { dialog->done(QDialog::Rejected); });
  }
  try {
    if (!loops_.empty() && loops_.back().modal) {
      int result = -2;
      if (loops_.back().modal->JudgeEvent(receiver, event, result) == KZModal::kEnd) {
        ExitLoop(result);
        return true;
      }
    }
    if (!FilterEvent(receiver, event)) return true;
    return QApplication::notify(receiver, event);
  } catch (...) {
    // Qt cannot unwind through its own frames; the event counts as handled.
    ReportLoopException();
    return false;
  }
}

bool KZApplication::FilterEvent(QObject*, QEvent*) {
  return true;
}

bool KZApplication::OnIdle(int) {
  return false;
}

void KZApplication::ReportLoopException() {}

void KZApplication::OnTerminateRequest(int) {
  ExitLoop(kExitResult);
}
