#pragma once

#include <vector>

#include "base/k_rect.h"

// Which object an arrow key selects: the nearest object in that direction
// that lies level with the selection (overlapping it across the direction).
class TNeighbourFinder {
 public:
  enum Direction : int { kLeft, kRight, kUp, kDown };

  struct Item {
    KRect rect;
    bool selected = false;
  };

  // `items` in layout order (backmost first). The index of the object that
  // becomes the only selected one, or -1 when none does.
  static int Find(Direction direction, const std::vector<Item>& items);
};
