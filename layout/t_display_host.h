#pragma once

#include "layout/t_layout_host.h"

class TDisplay;

// A host whose layouts are shown on one display pipeline: objects' redraws
// go to it, its screen size is the display size, and a closing layout leaves
// it. No dialogs: a layout without a file cannot be saved.
class TDisplayHost : public TLayoutHost {
 public:
  explicit TDisplayHost(TDisplay* display = nullptr) : display_(display) {}

  // Null while there is no display.
  void SetDisplay(TDisplay* display) { display_ = display; }
  TDisplay* Display() const { return display_; }

  bool DisplaySize(KPoint& size) const override;
  void RedrawObject(TLayout& layout, TLayoutObject& object, const KRect& area) override;
  void LayoutClosing(TLayout& layout) override;

 private:
  TDisplay* display_;
};
