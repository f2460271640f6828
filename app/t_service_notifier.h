#pragma once

#include <cstdint>

class KWaitSet;

// Tells the service manager how the program is doing: ready once start-up is
// done, stopping at the end, and alive from the main loop's passes at half
// the watchdog interval. A loop stuck in a pass or a handler stops the pings,
// and systemd restarts the program as it would after a crash. Silent unless
// systemd asked for it (NOTIFY_SOCKET, WATCHDOG_USEC).
class TServiceNotifier {
 public:
  // Reads the watchdog interval from the environment.
  TServiceNotifier();

  // Half the watchdog interval, the time between pings; 0 without a watchdog.
  int64_t PingIntervalMs() const { return pingIntervalMs_; }

  void Ready();
  void Stopping();
  // Called from every pass: pings when the next ping is due.
  void OnPass(int64_t nowMs);
  // The next ping is a deadline of the loop's sleep, so an idle program
  // wakes for it and for nothing else.
  void CollectWaits(KWaitSet& set) const;

 private:
  int64_t pingIntervalMs_ = 0;
  int64_t nextPingMs_ = 0;
};
