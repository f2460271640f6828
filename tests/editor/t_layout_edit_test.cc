/*
 * Tests TLayoutEdit's restacking and alignment on five text objects, a to e, made backmost first
 * with b, c and e selected. Order() walks the stack from the back and spells it in letters.
 * Restacking keeps the selected objects' own order and can report each moved object to a callback.
 * Alignment moves only the selected objects.
 */
#include "editor/t_layout_edit.h"

#include <gtest/gtest.h>

#include <string>

#include "layout/t_layout.h"
#include "layout/t_layout_context.h"
#include "layout/t_layout_object.h"

namespace {

class LayoutEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // a b c d e, backmost first; b, c and e selected.
    for (int i = 0; i < 5; ++i) {
      TLayoutObject* object = layout_.NewObject(TLayoutContext::kText);
      // Each object has a different height, so matching bottom edges needs a different y for each.
      object->SetSize(40 + i, 20 + 10 * i);
      objects_[i] = object;
    }
    objects_[0]->SetPosition(10, 10);
    objects_[1]->SetPosition(300, 50);
    objects_[2]->SetPosition(100, 20);
    objects_[3]->SetPosition(5, 5);
    objects_[4]->SetPosition(200, 20);
    for (int i : {1, 2, 4}) objects_[i]->SetSelected(true);
  }

  std::string Order() const {
    std::string order;
    for (TLayoutObject* object = layout_.NextObject(nullptr); object;
         object = layout_.NextObject(object)) {
      for (int i = 0; i < 5; ++i)
        if (objects_[i] == object) order += static_cast<char>('a' + i);
    }
    return order;
  }

  TLayoutContext context;
  TLayout layout_{context};
  TLayoutObject* objects_[5] = {};
};

TEST_F(LayoutEditTest, RestackingKeepsTheSelectionsOwnOrder) {
  std::string moved;
  const auto record = [&](TLayoutObject& object) {
    for (int i = 0; i < 5; ++i)
      if (objects_[i] == &object) moved += static_cast<char>('a' + i);
  };
  // Moving to the back visits the selection frontmost first, e then c then b, and sends each
  // behind the rest. This leaves b, c, e at the back in their old order.
  TLayoutEdit::MoveSelectedToBack(layout_, record);
  EXPECT_EQ(Order(), "bcead");
  EXPECT_EQ(moved, "ecb");
  moved.clear();
  TLayoutEdit::MoveSelectedToFront(layout_, record);
  EXPECT_EQ(Order(), "adbce");
  EXPECT_EQ(moved, "bce");
  // Already in front: the round trip ends in the same order.
  TLayoutEdit::MoveSelectedToFront(layout_);
  EXPECT_EQ(Order(), "adbce");
}

TEST_F(LayoutEditTest, NothingSelectedRestacksNothing) {
  for (TLayoutObject* object : objects_) object->SetSelected(false);
  TLayoutEdit::MoveSelectedToBack(layout_);
  TLayoutEdit::MoveSelectedToFront(layout_);
  EXPECT_EQ(Order(), "abcde");
}

TEST_F(LayoutEditTest, AlignVerticalTakesTheXOfTheTopmostSelected) {
  // c and e share the smallest y; c is met first.
  TLayoutEdit::AlignVertical(layout_);
  EXPECT_EQ(objects_[1]->Position().x, 100);
  EXPECT_EQ(objects_[4]->Position().x, 100);
  EXPECT_EQ(objects_[1]->Position().y, 50);
  EXPECT_EQ(objects_[4]->Position().y, 20);
  EXPECT_EQ(objects_[0]->Position().x, 10) << "not selected";
}

TEST_F(LayoutEditTest, AlignHorizontalMatchesTheBottomEdgeOfTheLeftmostSelected) {
  // c is leftmost among the selected.
  const int bottom = objects_[2]->Rect().bottom;
  // c, at x 100, is leftmost of the selected (b is at 300, e at 200), so its bottom edge is the
  // target; only y changes.
  TLayoutEdit::AlignHorizontal(layout_);
  for (int i : {1, 2, 4}) EXPECT_EQ(objects_[i]->Rect().bottom, bottom) << i;
  EXPECT_NE(objects_[1]->Position().y, 50);
  EXPECT_EQ(objects_[1]->Position().x, 300);
  EXPECT_EQ(objects_[4]->Position().x, 200);
  EXPECT_EQ(objects_[3]->Position().y, 5) << "not selected";
}

}  // namespace
