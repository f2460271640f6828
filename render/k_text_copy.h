#pragma once

#include <cstddef>
#include <string_view>

#include "base/k_string.h"

// A copy of a text taken on every update (the text shown before it, or one
// to fit, which fitting cuts): on the stack when short, as a clock's or a
// name's is, and on the heap only when longer, so updates do not allocate.
class KTextCopy {
 public:
  explicit KTextCopy(std::u16string_view text)
      : text_(text.size() <= static_cast<size_t>(short_.MaxLength()) ? static_cast<KString&>(short_)
                                                                     : long_) {
    text_.Assign(text);
  }
  KTextCopy(const KTextCopy&) = delete;
  KTextCopy& operator=(const KTextCopy&) = delete;

  KString& operator*() { return text_; }
  const KString& operator*() const { return text_; }
  KString* operator->() { return &text_; }
  const KString* operator->() const { return &text_; }

 private:
  KString63 short_;
  KString long_;
  KString& text_;
};
