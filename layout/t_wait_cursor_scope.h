#pragma once

#include "layout/t_layout_host.h"

// Shows the host's wait cursor for the life of the scope.
class TWaitCursorScope {
 public:
  explicit TWaitCursorScope(TLayoutHost& host) : host_(host) { host_.ShowWaitCursor(true); }
  ~TWaitCursorScope() { host_.ShowWaitCursor(false); }
  TWaitCursorScope(const TWaitCursorScope&) = delete;
  TWaitCursorScope& operator=(const TWaitCursorScope&) = delete;

 private:
  TLayoutHost& host_;
};
