#pragma once

#include "base/k_list.h"

class TLayoutObject;

// The objects cut or copied in any layout window, as clones without a
// layout, ready to be pasted into any other. One per run, owned by the main
// window and handed to every layout window.
class TLayoutClipboard {
 public:
  TLayoutClipboard() = default;
  TLayoutClipboard(const TLayoutClipboard&) = delete;
  TLayoutClipboard& operator=(const TLayoutClipboard&) = delete;

  void Clear() { objects_.DeleteAll(); }
  // Keeps a copy of `object`.
  void Add(const TLayoutObject& object);
  bool IsEmpty() const { return objects_.IsEmpty(); }
  int Count() const { return objects_.Count(); }
  // In the order they were added (the layout order of the copy).
  const KList& Objects() const { return objects_; }

 private:
  KList objects_;
};
