#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "base/k_x.h"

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

// What `port` delivers, pass after pass, until `want` characters came or
// `patience` ran out. The end of what is there now is no error; a failing
// read ends the pass the same way, since a test asks for the bytes it sent.
template <class Port>
std::string DrainPort(Port& port, size_t want, std::chrono::milliseconds patience) {
  std::string got;
  WaitUntil(
      [&] {
        try {
          while (got.size() < want && port.HasMore()) got += static_cast<char>(port.ReadChar());
        } catch (const KX&) {
        }
        return got.size() >= want;
      },
      patience, std::chrono::milliseconds(1));
  return got;
}
