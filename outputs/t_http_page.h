#pragma once

#include <string_view>

// The page served at "/": the board full-window, scaled to fit, from the
// JPEG stream, and a small status panel kept up to date by the event
// stream. Everything it needs is in it; it loads nothing from elsewhere.
struct THttpPage {
  static std::string_view Html();
};
