#pragma once

#include <functional>

#include "layout/t_layout_host.h"

// A host whose answers a test sets one by one; unset ones answer as nobody
// there would. It counts the wait cursor's depth.
struct TestLayoutHost : TLayoutHost {
  std::function<bool(KString& path)> saveDialog;
  std::function<bool(KPoint& size)> displaySize;
  std::function<void(TLayout& layout, TLayoutObject& object, const KRect& area)> redraw;
  std::function<void(TLayout& layout)> closing;
  int waitDepth = 0;
  int waitShown = 0;

  bool ChooseSavePath(KString& path) override { return saveDialog && saveDialog(path); }
  void ShowWaitCursor(bool on) override {
    waitDepth += on ? 1 : -1;
    if (on) ++waitShown;
  }
  bool DisplaySize(KPoint& size) const override { return displaySize && displaySize(size); }
  void RedrawObject(TLayout& layout, TLayoutObject& object, const KRect& area) override {
    if (redraw) redraw(layout, object, area);
  }
  void LayoutClosing(TLayout& layout) override {
    if (closing) closing(layout);
  }
};
