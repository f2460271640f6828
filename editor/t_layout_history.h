#pragma once

#include <memory>

#include "base/k_list.h"
#include "layout/t_layout_state.h"

class TLayout;

// The undo and redo lists of one layout editor. A snapshot of the layout is
// kept pending from tick to tick; when the layout reports a change, the
// pending snapshot (the state before the change) becomes an undo step.
// Changes between two ticks thus form one step, and a drag, which keeps the
// ticks from running, is one step as a whole.
class TLayoutHistory {
 public:
  TLayoutHistory() = default;
  TLayoutHistory(const TLayoutHistory&) = delete;
  TLayoutHistory& operator=(const TLayoutHistory&) = delete;

  // The bookkeeping of one tick; `levels` of 0 or less switches undo off.
  void Tick(TLayout& layout, int levels);

  bool CanUndo() const { return !undo_.IsEmpty(); }
  bool CanRedo() const { return !redo_.IsEmpty(); }
  int UndoCount() const { return undo_.Count(); }
  int RedoCount() const { return redo_.Count(); }
  bool HasPendingSnapshot() const { return pending_ != nullptr; }

  // Swaps the most recent step into the layout and keeps the state it
  // replaced on the other list. The caller drops every reference into the
  // layout's objects first (they are swapped out). False when there is none.
  bool Undo(TLayout& layout);
  bool Redo(TLayout& layout);

 private:
  static bool Swap(TLayout& layout, KList& from, KList& to, std::unique_ptr<TLayoutState>& pending);

  // Most recent first; owned.
  KList undo_;
  KList redo_;
  std::unique_ptr<TLayoutState> pending_;
};
