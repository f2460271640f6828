#include "editor/t_neighbour_finder.h"

#include <cstdlib>

namespace {

// One axis of the search: `Along` is the edge compared in the direction of
// travel, `Across` the edge whose distance breaks ties.
struct Axis {
  bool horizontal;
  int Along(const KRect& r) const { return horizontal ? r.left : r.top; }
  int Across(const KRect& r) const { return horizontal ? r.top : r.left; }
  bool Level(const KRect& a, const KRect& b) const {
    return horizontal ? a.top <= b.bottom && a.bottom >= b.top
                      : a.left <= b.right && a.right >= b.left;
  }
};

// Coordinates from a damaged file may span the whole int range.
long long Distance(int a, int b) {
  return std::llabs(static_cast<long long>(a) - b);
}

}  // namespace

int TNeighbourFinder::Find(Direction direction, const std::vector<Item>& items) {
  if (items.empty()) return -1;
  const bool backward = direction == kLeft || direction == kUp;
  const Axis axis{direction == kLeft || direction == kRight};

  int reference = -1;
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    if (!items[i].selected) continue;
    const int edge = axis.Along(items[i].rect);
    // The first met wins ties, so only a strictly better edge replaces it.
    if (reference < 0 || (backward ? edge < axis.Along(items[reference].rect)
                                   : edge > axis.Along(items[reference].rect)))
      reference = i;
  }
  if (reference < 0) return backward ? 0 : static_cast<int>(items.size()) - 1;

  const KRect& ref = items[reference].rect;
  int winner = -1;
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    const KRect& rect = items[i].rect;
    const int edge = axis.Along(rect);
    if (backward ? edge >= axis.Along(ref) : edge <= axis.Along(ref)) continue;
    if (!axis.Level(rect, ref)) continue;
    if (winner < 0) {
      winner = i;
      continue;
    }
    const KRect& best = items[winner].rect;
    if (edge == axis.Along(best)) {
      if (Distance(axis.Across(rect), axis.Across(ref)) <
          Distance(axis.Across(best), axis.Across(ref)))
        winner = i;
    } else if (backward ? edge > axis.Along(best) : edge < axis.Along(best)) {
      winner = i;
    }
  }
  return winner;
}
