#pragma once

#include <cstdint>
#include <functional>

// The display's two clocks, handed in so that tests can drive them.
struct TDisplayClock {
  // Milliseconds, wrapping.
  std::function<uint32_t()> tickMs;
  // The stopwatch in 10 µs units, wrapping.
  std::function<uint32_t()> stamp10us;
  static TDisplayClock Monotonic();

  // How far `now` is past `then` on a wrapping clock (negative: before).
  static int32_t Since(uint32_t now, uint32_t then) { return static_cast<int32_t>(now - then); }
};
