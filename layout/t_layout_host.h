#pragma once

#include "base/k_rect.h"
#include "base/k_string.h"

class TLayout;
class TLayoutObject;

// What the program around the layouts does for them. The display and the
// GUI sit above layout/, so they serve through this; every answer has a
// default that means "nobody is there".
class TLayoutHost {
 public:
  virtual ~TLayoutHost() = default;

  // Asked for the path to save a layout under: `path` holds the suggestion
  // and receives the choice. False = cancelled.
  virtual bool ChooseSavePath(KString& /*path*/) { return false; }
  virtual void ShowWaitCursor(bool /*on*/) {}
  // The display's size; false when there is no display.
  virtual bool DisplaySize(KPoint& /*size*/) const { return false; }
  // An object asks the display to redraw `area`, all of it or the part that
  // changed (the display ignores layouts it does not show).
  virtual void RedrawObject(TLayout& /*layout*/, TLayoutObject& /*object*/, const KRect& /*area*/) {
  }
  // `layout` is about to be destroyed: the display stops showing it.
  virtual void LayoutClosing(TLayout& /*layout*/) {}
};
