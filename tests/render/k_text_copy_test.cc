#include "render/k_text_copy.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(KTextCopy, HoldsTheWholeTextAtAnyLengthAndChangesAlone) {
  // Around the room kept on the stack: nothing may be cut there.
  for (const size_t length : {size_t{0}, size_t{7}, size_t{63}, size_t{64}, size_t{1000}}) {
    std::u16string original(length, u'7');
    if (length > 0) original.back() = u'\u20AC';
    KTextCopy copy(original);
    EXPECT_EQ(copy->View(), original) << length;
    copy->Truncate(static_cast<int>(length / 2));
    EXPECT_EQ(copy->Length(), static_cast<int>(length / 2));
    copy->Append(u"12");
    EXPECT_EQ(copy->View(), original.substr(0, length / 2) + u"12");
  }
}

}  // namespace
