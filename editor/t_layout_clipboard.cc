/*
 * Keeps layout-free clones of the added objects; the list owns each clone until Clear.
 */
#include "editor/t_layout_clipboard.h"

#include "layout/t_layout_object.h"

void TLayoutClipboard::Add(const TLayoutObject& object) {
  objects_.Append(object.Clone(nullptr, 0).release());
}
