#include <gtest/gtest.h>

#include "xvfb_desktop.h"

// Starts the desktop; each test makes its own application object on it.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  XvfbDesktop& desktop = XvfbDesktop::Get();
  desktop.Start();
  const int result = RUN_ALL_TESTS();
  desktop.Stop();
  return result;
}
