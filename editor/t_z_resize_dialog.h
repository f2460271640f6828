#pragma once

#include <functional>

#include "base/k_rect.h"
#include "base/k_string.h"

// The dialog that rescales a whole layout: the old size (the design size)
// and the new one (the display's), both editable. Without a display (and
// no responder) it counts as cancelled.
class TZResizeDialog {
 public:
  struct Request {
    KString title;
    KString oldLabel;
    KString newLabel;
    KString widthLabel;
    KString heightLabel;
    KString okLabel;
    KString cancelLabel;
  };

  // Answers in place of the operator: edits the sizes, false = cancelled.
  using Responder = std::function<bool(const Request& request, KPoint& from, KPoint& to)>;
  static void SetResponder(Responder responder);

  // `from` and `to` come in as the proposal and go out as entered.
  static bool Ask(const Request& request, KPoint& from, KPoint& to);
};
