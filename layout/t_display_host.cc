/*
 * Passes a layout's host requests on to the display pipeline when one is set: the screen size,
 * redraws of an area, and detaching a closing layout. Without a display, each request does
 * nothing.
 */
#include "layout/t_display_host.h"

#include "layout/t_layout.h"
#include "render/t_display.h"

bool TDisplayHost::DisplaySize(KPoint& size) const {
  if (display_ == nullptr) return false;
  size = display_->Geometry().ScreenSize();
  return size.x > 0 && size.y > 0;
}

void TDisplayHost::RedrawObject(TLayout& layout, TLayoutObject& /*object*/, const KRect& area) {
  if (display_ != nullptr) display_->RedrawObject(&layout, area);
}

void TDisplayHost::LayoutClosing(TLayout& layout) {
  if (display_ != nullptr && display_->Layout() == &layout) display_->SetLayout(nullptr, -1);
}
