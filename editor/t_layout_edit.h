#pragma once

#include <functional>
#include <vector>

class TLayout;
class TLayoutObject;

// Edits of a layout's selected objects that need no window: restacking
// that keeps the selection's own order, and the two alignments. Each tells
// `moved` of every object it restacked so the editor can restack its box.
class TLayoutEdit {
 public:
  using Moved = std::function<void(TLayoutObject& object)>;

  // In layout order, backmost first.
  static std::vector<TLayoutObject*> Selected(const TLayout& layout);
  static TLayoutObject* FrontmostSelected(const TLayout& layout);

  // The selected objects go behind (in front of) all others and keep their
  // order among themselves.
  static void MoveSelectedToBack(TLayout& layout, const Moved& moved = {});
  static void MoveSelectedToFront(TLayout& layout, const Moved& moved = {});

  // Every selected object takes the x of the selected object with the
  // smallest y (the first met on equal y).
  static void AlignVertical(TLayout& layout);
  // Every selected object moves vertically so that its bottom edge meets
  // that of the selected object with the smallest x (the first met).
  static void AlignHorizontal(TLayout& layout);
};
