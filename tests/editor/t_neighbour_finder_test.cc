#include "editor/t_neighbour_finder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Item = TNeighbourFinder::Item;

Item At(int x, int y, int w, int h, bool selected = false) {
  return Item{KRect::FromSize(x, y, w, h), selected};
}

int Find(TNeighbourFinder::Direction direction, const std::vector<Item>& items) {
  return TNeighbourFinder::Find(direction, items);
}

TEST(NeighbourFinderTest, WithNothingSelectedLeftAndUpTakeTheBackmostRightAndDownTheFrontmost) {
  const std::vector<Item> items{At(500, 0, 10, 10), At(0, 0, 10, 10), At(200, 200, 10, 10)};
  EXPECT_EQ(Find(TNeighbourFinder::kLeft, items), 0);
  EXPECT_EQ(Find(TNeighbourFinder::kUp, items), 0);
  EXPECT_EQ(Find(TNeighbourFinder::kRight, items), 2);
  EXPECT_EQ(Find(TNeighbourFinder::kDown, items), 2);
  EXPECT_EQ(Find(TNeighbourFinder::kLeft, {}), -1);
}

TEST(NeighbourFinderTest, NothingLevelInThatDirectionSelectsNothing) {
  // The other object lies to the left but entirely below the selection.
  const std::vector<Item> items{At(100, 0, 50, 20, true), At(0, 21, 50, 20)};
  EXPECT_EQ(Find(TNeighbourFinder::kLeft, items), -1);
  EXPECT_EQ(Find(TNeighbourFinder::kRight, items), -1);
  // Touching by one row counts as level.
  const std::vector<Item> touching{At(100, 0, 50, 20, true), At(0, 19, 50, 20)};
  EXPECT_EQ(Find(TNeighbourFinder::kLeft, touching), 1);
}

TEST(NeighbourFinderTest, TheNearestLevelObjectWinsAndTiesGoToTheNearerCrossEdge) {
  const std::vector<Item> items{
      At(0, 0, 20, 20),                               // far left
      At(60, 30, 20, 20),                             // nearest left edge, top 30 away
      At(60, 5, 20, 20),                              // same left edge, top 5 away: wins the tie
      At(100, 0, 20, 40, true), At(60, 300, 20, 20),  // not level
      At(150, 10, 20, 20),                            // right
      At(150, -10, 20, 20),  // same left edge, equally near: the first met stays
  };
  EXPECT_EQ(Find(TNeighbourFinder::kLeft, items), 2);
  EXPECT_EQ(Find(TNeighbourFinder::kRight, items), 5);
}

TEST(NeighbourFinderTest, TheReferenceIsTheExtremeSelectedObject) {
  // Left starts from the selected object furthest left, Right from the one
  // furthest right; the other selected objects are candidates like any.
  const std::vector<Item> items{At(0, 0, 10, 10), At(50, 0, 10, 10, true), At(100, 0, 10, 10),
                                At(150, 0, 10, 10, true), At(200, 0, 10, 10)};
  EXPECT_EQ(Find(TNeighbourFinder::kLeft, items), 0);
  EXPECT_EQ(Find(TNeighbourFinder::kRight, items), 4);
}

TEST(NeighbourFinderTest, UpAndDownUseHorizontalOverlapAndLeftEdgeDistance) {
  const std::vector<Item> items{
      At(0, 0, 40, 10),                               // above, left edge 20 away
      At(30, 0, 40, 10),                              // above, same top, left edge 10 away: wins
      At(20, 50, 40, 10, true), At(200, 80, 10, 10),  // below but not overlapping
      At(10, 120, 40, 10),                            // below, further
      At(50, 90, 40, 10),                             // below, nearest
  };
  EXPECT_EQ(Find(TNeighbourFinder::kUp, items), 1);
  EXPECT_EQ(Find(TNeighbourFinder::kDown, items), 5);
}

}  // namespace
