#pragma once

#include <cstdint>
#include <functional>

#include "base/k_x.h"

// The numbered code `action` failed with, 0 when it did not fail; a stream
// failure also tells how many bytes it moved through `count`.
inline int32_t CodeOf(const std::function<void()>& action, int32_t* count = nullptr) {
  try {
    action();
  } catch (const KXStream& error) {
    if (count) *count = error.Count();
    return error.Code();
  } catch (const KX& error) {
    return error.Code();
  }
  return 0;
}
