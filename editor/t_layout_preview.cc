/*
 * Produces a scaled bitmap of a layout for the editor. A private settings registry, sized to the
 * clamped layout area, drives a TDisplay into a memory surface. Each editor pixel then picks one
 * source pixel by converting its coordinates back with the editor's scale, taking the nearest
 * sample with no filtering.
 */
#include "editor/t_layout_preview.h"

#include <algorithm>

#include "config/k_default_settings.h"
#include "config/k_r_int.h"
#include "config/k_registry.h"
#include "editor/t_layout_editor_settings.h"
#include "layout/t_layout.h"
#include "layout/t_layout_context.h"
#include "render/k_memory_surface.h"
#include "render/t_display.h"

namespace {

// A wall of screens can be wide; beyond this the preview is cut, not the
// memory blown.
constexpr int kMaxSide = 8192;

}  // namespace

TLayoutPreview::TLayoutPreview()
    : settings_(std::make_unique<KRegistry>(KDefaultSettings::Table())) {
  settings_->LookupInt(u"\\Display\\Monitor")->Assign(-1);
  settings_->LookupInt(u"\\Display\\Rotate")->Assign(0);
  settings_->LookupInt(u"\\Display\\Screens")->Assign(1);
}

TLayoutPreview::~TLayoutPreview() = default;

void TLayoutPreview::Render(TLayout& layout, const KPoint& area, const TLayoutEditorSettings& scale,
                            K3DFonts* fonts) {
  // Clamping keeps the surface between 1 pixel and kMaxSide on each side, even for an empty or
  // invalid area.
  const int areaWidth = std::clamp(area.x, 1, kMaxSide);
  const int areaHeight = std::clamp(area.y, 1, kMaxSide);
  settings_->LookupInt(u"\\Display\\Width")->Assign(areaWidth);
  settings_->LookupInt(u"\\Display\\Height")->Assign(areaHeight);
  KMemorySurface surface(areaWidth, areaHeight);
  {
    TDisplay display(*settings_, surface);
    display.SetFonts(fonts);
    display.SetLayout(&layout, -1);
    display.Redraw();
    display.SetLayout(nullptr, -1);
  }
  // At a scale of 3/4 with an area 100 wide, width_ is 75.
  width_ = std::clamp(scale.ToEditor(areaWidth), 1, kMaxSide);
  height_ = std::clamp(scale.ToEditor(areaHeight), 1, kMaxSide);
  pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0);
  // Columns are mapped once and reused for every row; the clamp keeps each converted coordinate
  // inside the surface, so at 3/4 editor x 74 maps to layout 98.
  std::vector<int> columns(static_cast<size_t>(width_));
  for (int x = 0; x < width_; ++x)
    columns[static_cast<size_t>(x)] = std::clamp(scale.ToLayout(x), 0, areaWidth - 1);
  for (int y = 0; y < height_; ++y) {
    const int row = std::clamp(scale.ToLayout(y), 0, areaHeight - 1);
    uint32_t* out = pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
    for (int x = 0; x < width_; ++x)
      out[x] = surface.ShownPixel(columns[static_cast<size_t>(x)], row);
  }
}
