/*
 * Turns the layout's change flag into undo steps, holding the snapshot taken on an earlier tick as
 * the candidate step. Undo and Redo move states between the two lists through the layout's
 * ReplaceState.
 */
#include "editor/t_layout_history.h"

#include "layout/t_layout.h"

void TLayoutHistory::Tick(TLayout& layout, int levels) {
  if (levels <= 0) return;
  if (layout.IsSnapshotPending()) {
    // The flag is cleared even when no snapshot is pending, so a change before the first snapshot
    // records no step.
    layout.ClearSnapshotPending();
    if (pending_) {
      // A new change drops every redo step.
      redo_.DeleteAll();
      while (undo_.Count() >= levels) delete undo_.Unlink(undo_.Last());
      undo_.Prepend(pending_.release());
    }
  }
  if (!pending_) pending_ = layout.Snapshot();
}

bool TLayoutHistory::Undo(TLayout& layout) {
  return Swap(layout, undo_, redo_, pending_);
}

bool TLayoutHistory::Redo(TLayout& layout) {
  return Swap(layout, redo_, undo_, pending_);
}

bool TLayoutHistory::Swap(TLayout& layout, KList& from, KList& to,
                          std::unique_ptr<TLayoutState>& pending) {
  if (from.IsEmpty()) return false;
  std::unique_ptr<TLayoutState> entry(static_cast<TLayoutState*>(from.Unlink(from.First())));
  // Drops the snapshot so that the next tick takes one of the state swapped in.
  pending.reset();
  std::unique_ptr<TLayoutState> previous = layout.ReplaceState(std::move(entry));
  if (previous) to.Prepend(previous.release());
  return true;
}
