/*
 * Tests TLayoutHistory, which turns the layout's changes into undo steps when Tick is called.
 * Every change made between two ticks becomes one step. Tick takes the number of levels each time
 * and keeps at most that many undo steps. Undo and Redo change the layout and return false when
 * there is nothing to do. The fixture ticks after each Undo or Redo, as the editor's tick would,
 * before it checks the next state.
 */
#include "editor/t_layout_history.h"

#include <gtest/gtest.h>

#include "layout/t_layout.h"
#include "layout/t_layout_context.h"
#include "layout/t_layout_object.h"

namespace {

class LayoutHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    layout_.NewObject(TLayoutContext::kText)->SetPosition(100, 10);
    // This first tick takes the state the later steps undo back to: x 100 with one object.
    history_.Tick(layout_, levels_);
  }

  TLayoutObject& First() { return *layout_.NextObject(nullptr); }
  // One change, noticed at the next tick.
  void MoveTo(int x) {
    First().SetPosition(x, 10);
    history_.Tick(layout_, levels_);
  }

  // Passed on every tick; 2 keeps at most two undo steps.
  int levels_ = 2;
  // Declared before layout_, which takes it in its initializer, because members are built in
  // declaration order.
  TLayoutContext context;
  TLayout layout_{context};
  TLayoutHistory history_;
};

TEST_F(LayoutHistoryTest, KeepsOnlyAsManyStepsAsTheLevelsAllow) {
  MoveTo(200);
  MoveTo(300);
  MoveTo(400);
  // Three moves at two levels: the steps to 300 and to 400 are kept, and the step from 100 to 200
  // is dropped.
  EXPECT_EQ(history_.UndoCount(), 2);
  ASSERT_TRUE(history_.Undo(layout_));
  EXPECT_EQ(First().Position().x, 300);
  history_.Tick(layout_, levels_);
  ASSERT_TRUE(history_.Undo(layout_));
  EXPECT_EQ(First().Position().x, 200);
  history_.Tick(layout_, levels_);
  EXPECT_FALSE(history_.Undo(layout_)) << "the first change fell off the list";
  EXPECT_EQ(First().Position().x, 200);
  // Both undone steps can still be redone.
  EXPECT_EQ(history_.RedoCount(), 2);
}

TEST_F(LayoutHistoryTest, RedoSurvivesUndoAndRedoButNotANewChange) {
  MoveTo(200);
  MoveTo(300);
  ASSERT_TRUE(history_.Undo(layout_));
  history_.Tick(layout_, levels_);
  ASSERT_TRUE(history_.Redo(layout_));
  history_.Tick(layout_, levels_);
  EXPECT_EQ(First().Position().x, 300);
  ASSERT_TRUE(history_.Undo(layout_));
  history_.Tick(layout_, levels_);
  // After the second undo only the step back to 300 is left to redo.
  EXPECT_EQ(history_.RedoCount(), 1);
  MoveTo(250);
  // A new change after an undo clears the redo steps.
  EXPECT_FALSE(history_.CanRedo());
  ASSERT_TRUE(history_.Undo(layout_));
  EXPECT_EQ(First().Position().x, 200);
}

TEST_F(LayoutHistoryTest, ChangesBetweenTwoTicksAreOneStep) {
  // 59 moves and a new object, all before one tick, make a single step, so one undo restores x 100
  // and one object.
  for (int x = 101; x < 160; ++x) First().SetPosition(x, 10);
  layout_.NewObject(TLayoutContext::kBitmap);
  history_.Tick(layout_, levels_);
  EXPECT_EQ(history_.UndoCount(), 1);
  ASSERT_TRUE(history_.Undo(layout_));
  EXPECT_EQ(layout_.ObjectCount(), 1);
  EXPECT_EQ(First().Position().x, 100);
}

TEST_F(LayoutHistoryTest, NoLevelsMeansNoUndo) {
  // Zero or negative levels record no step.
  levels_ = 0;
  MoveTo(200);
  EXPECT_FALSE(history_.CanUndo());
  levels_ = -3;
  MoveTo(300);
  EXPECT_FALSE(history_.CanUndo());
  EXPECT_FALSE(history_.Undo(layout_));
  EXPECT_FALSE(history_.Redo(layout_));
}

TEST_F(LayoutHistoryTest, UndoKeepsIdsAndTheIdCounter) {
  const int32_t id = First().Id();
  layout_.NewObject(TLayoutContext::kText);
  history_.Tick(layout_, levels_);
  ASSERT_TRUE(history_.Undo(layout_));
  // Undo restores the old id. The counter is not rolled back: the undone object took id + 1, so
  // the next one gets id + 2.
  EXPECT_EQ(First().Id(), id);
  // The undone object's id is not handed out again.
  EXPECT_EQ(layout_.NewObject(TLayoutContext::kText)->Id(), id + 2);
}

}  // namespace
