#include "base/k_function_ref.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int Twice(KFunctionRef<int(int)> f, int value) {
  return f(f(value));
}

TEST(KFunctionRef, CallsTheCallableItRefersToWithItsState) {
  int calls = 0;
  auto addOne = [&calls](int value) {
    ++calls;
    return value + 1;
  };
  EXPECT_EQ(Twice(addOne, 5), 7);
  EXPECT_EQ(calls, 2);
  // A temporary lives for the whole call it is passed to.
  EXPECT_EQ(Twice([](int value) { return value * 3; }, 2), 18);
  // A const callable, arguments passed by reference, results converted.
  const auto append = [](std::string& text, const std::string& more) {
    text += more;
    return text.size();
  };
  KFunctionRef<long(std::string&, const std::string&)> ref = append;
  std::string text = "ab";
  EXPECT_EQ(ref(text, "cd"), 4);
  EXPECT_EQ(text, "abcd");
  // Copies refer to the same callable.
  const KFunctionRef<int(int)> first = addOne;
  const KFunctionRef<int(int)> second = first;
  second(0);
  EXPECT_EQ(calls, 3);
}

}  // namespace
