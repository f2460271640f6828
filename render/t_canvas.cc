/*
 * Forwards a bitmap to the pixmap overload; null or a bitmap without a view draws nothing.
 */
#include "render/t_canvas.h"

#include "render/k_bitmap.h"

void TCanvas::DrawBitmap(const KRect& rect, const KBitmap* bitmap, int key) {
  if (bitmap == nullptr) return;
  if (const std::optional<KPixmapView> pixmap = bitmap->View()) DrawBitmap(rect, *pixmap, key);
}
