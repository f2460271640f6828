#pragma once

#include <poll.h>

#include <chrono>
#include <functional>
#include <vector>

#include "base/k_wait_set.h"

// Runs `pass` as the main loop does (sleeping on what `collect` adds) until
// `done` holds or `seconds` have passed; returns `done`.
inline bool PumpUntil(const std::function<void(KWaitSet&)>& collect,
                      const std::function<void()>& pass, const std::function<bool()>& done,
                      int seconds = 10) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    KWaitSet set;
    collect(set);
    std::vector<pollfd> fds = set.Descriptors();
    int timeout = set.TimeoutMs(KWaitSet::NowMs());
    if (timeout < 0 || timeout > 50) timeout = 50;
    ::poll(fds.data(), fds.size(), timeout);
    pass();
  }
  return true;
}
