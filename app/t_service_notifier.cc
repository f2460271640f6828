#include "app/t_service_notifier.h"

#include <systemd/sd-daemon.h>

#include "base/k_wait_set.h"

TServiceNotifier::TServiceNotifier() {
  uint64_t watchdogUs = 0;
  // The variables stay set; nothing the program starts runs under systemd's watch.
  if (sd_watchdog_enabled(0, &watchdogUs) > 0 && watchdogUs > 0) {
    pingIntervalMs_ = static_cast<int64_t>(watchdogUs / 2000);
    if (pingIntervalMs_ < 1) pingIntervalMs_ = 1;
  }
}

void TServiceNotifier::Ready() {
  sd_notify(0, "READY=1");
  nextPingMs_ = 0;  // the first pass pings at once
}

void TServiceNotifier::Stopping() {
  sd_notify(0, "STOPPING=1");
  pingIntervalMs_ = 0;
}

void TServiceNotifier::OnPass(int64_t nowMs) {
  if (pingIntervalMs_ <= 0 || nowMs < nextPingMs_) return;
  sd_notify(0, "WATCHDOG=1");
  nextPingMs_ = nowMs + pingIntervalMs_;
}

void TServiceNotifier::CollectWaits(KWaitSet& set) const {
  if (pingIntervalMs_ > 0) set.DueAt(nextPingMs_);
}
