#pragma once

#include <chrono>
#include <thread>

// Checks `done` every few milliseconds until it holds or `patience` has
// passed, and says whether it held. The patience is generous: it only ends
// a test whose condition never comes, and a loaded machine may be slow.
template <class Done>
bool WaitUntil(Done&& done, std::chrono::milliseconds patience = std::chrono::seconds(20),
               std::chrono::milliseconds step = std::chrono::milliseconds(2)) {
  const auto giveUp = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= giveUp) return false;
    std::this_thread::sleep_for(step);
  }
}
