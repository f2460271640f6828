/*
 * Works on a layout's selected objects by walking its objects from the back with NextObject. The
 * restack functions move the current frontmost or backmost selected object again and again,
 * reporting each move through the optional callback. The align functions pick a reference among
 * the selected objects and move the others by it.
 */
#include "editor/t_layout_edit.h"

#include <limits>

#include "layout/t_layout.h"
#include "layout/t_layout_object.h"

std::vector<TLayoutObject*> TLayoutEdit::Selected(const TLayout& layout) {
  std::vector<TLayoutObject*> selected;
  for (TLayoutObject* object = layout.NextObject(nullptr); object;
       object = layout.NextObject(object)) {
    if (object->IsSelected()) selected.push_back(object);
  }
  return selected;
}

// The walk runs backmost first, so the last selected object met is the frontmost; null when none
// is selected.
TLayoutObject* TLayoutEdit::FrontmostSelected(const TLayout& layout) {
  TLayoutObject* found = nullptr;
  for (TLayoutObject* object = layout.NextObject(nullptr); object;
       object = layout.NextObject(object)) {
    if (object->IsSelected()) found = object;
  }
  return found;
}

void TLayoutEdit::MoveSelectedToBack(TLayout& layout, const Moved& moved) {
  // Sending the frontmost selected object back, again and again, until the
  // first one sent comes round as the frontmost: the selection's order holds.
  TLayoutObject* first = FrontmostSelected(layout);
  if (first == nullptr) return;
  TLayoutObject* object = first;
  do {
    layout.MoveToBack(object);
    if (moved) moved(*object);
    // Example: with A, B and C selected from back to front, C is sent back first, then B, then A,
    // leaving A, B, C behind the rest; C is frontmost again and the loop stops.
    object = FrontmostSelected(layout);
  } while (object != first);
}

void TLayoutEdit::MoveSelectedToFront(TLayout& layout, const Moved& moved) {
  const auto backmost = [&layout]() -> TLayoutObject* {
    for (TLayoutObject* object = layout.NextObject(nullptr); object;
         object = layout.NextObject(object)) {
      if (object->IsSelected()) return object;
    }
    return nullptr;
  };
  TLayoutObject* first = backmost();
  if (first == nullptr) return;
  TLayoutObject* object = first;
  do {
    layout.MoveToFront(object);
    if (moved) moved(*object);
    // Mirror of the above: with A, B and C selected, A goes to the front, then B, then C, and A
    // comes round as the backmost.
    object = backmost();
  } while (object != first);
}

void TLayoutEdit::AlignVertical(TLayout& layout) {
  const std::vector<TLayoutObject*> selected = Selected(layout);
  const TLayoutObject* reference = nullptr;
  for (const TLayoutObject* object : selected) {
    // The strict < keeps the first object met when two share the same y.
    if (reference == nullptr || object->Position().y < reference->Position().y) reference = object;
  }
  if (reference == nullptr) return;
  const int x = reference->Position().x;
  for (TLayoutObject* object : selected) object->SetPosition(x, object->Position().y);
}

void TLayoutEdit::AlignHorizontal(TLayout& layout) {
  const std::vector<TLayoutObject*> selected = Selected(layout);
  const TLayoutObject* reference = nullptr;
  for (const TLayoutObject* object : selected) {
    if (reference == nullptr || object->Position().x < reference->Position().x) reference = object;
  }
  if (reference == nullptr) return;
  // Computed in long long, since bottom minus height can leave the int range.
  const long long bottom = reference->Rect().bottom;
  for (TLayoutObject* object : selected) {
    // The +1 puts the object's bottom row on the reference's, so bottom 99 and height 20 give a
    // top of 80.
    const long long y = bottom - object->Size().y + 1;
    // An object whose new top would not fit in an int stays where it is.
    if (y < std::numeric_limits<int>::min() || y > std::numeric_limits<int>::max()) continue;
    object->SetPosition(object->Position().x, static_cast<int>(y));
  }
}
