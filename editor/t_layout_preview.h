#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/k_rect.h"

class K3DFonts;
class KRegistry;
class TLayout;
class TLayoutEditorSettings;

// The layout as the display draws it, at the editor's scale: the display
// pipeline renders into an in-memory surface of the layout area, and each
// editor pixel takes the layout pixel its coordinates convert back to.
class TLayoutPreview {
 public:
  TLayoutPreview();
  ~TLayoutPreview();
  TLayoutPreview(const TLayoutPreview&) = delete;
  TLayoutPreview& operator=(const TLayoutPreview&) = delete;

  // `area` in layout pixels (1 to 16384 each way); texts in `fonts` (null:
  // none).
  void Render(TLayout& layout, const KPoint& area, const TLayoutEditorSettings& scale,
              K3DFonts* fonts);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Words 0x00RRGGBB, row by row.
  const std::vector<uint32_t>& Pixels() const { return pixels_; }

 private:
  // The pipeline's own settings: a plain window of the area's size, not
  // the display window's monitor, rotation or screens.
  std::unique_ptr<KRegistry> settings_;
  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t> pixels_;
};
