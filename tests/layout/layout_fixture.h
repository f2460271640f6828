#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "layout/t_layout.h"
#include "layout/t_layout_context.h"
#include "layout/t_layout_object.h"
#include "tests/support/test_layout_host.h"

// Every test has a context of its own: no sources, the untitled counter at
// 0, the redraws recorded, and a clock the test moves by hand.
class LayoutTest : public ::testing::Test {
 protected:
  LayoutTest() {
    context.SetClock([this] { return now; });
    context.SetHost(&host);
    host.redraw = [this](TLayout& layout, TLayoutObject& object, const KRect& area) {
      redraws.emplace_back(&layout, object.Id());
      areas.push_back(area);
    };
  }

  uint32_t now = 1000;
  TestLayoutHost host;
  TLayoutContext context;
  std::vector<std::pair<TLayout*, int32_t>> redraws;
  std::vector<KRect> areas;
};
