/*
 * Tests TCommandServerAdapter::ParseOpenLayout, which takes the path out of a command line of the
 * form OpenLayout,<path> and refuses every other line. The command word must match in case, a path
 * must follow the comma, and only a quoted path may hold commas.
 */
#include <gtest/gtest.h>

#include "app/t_command_server_adapter.h"

namespace {

TEST(TCommandServerAdapter, OnlyOpenLayoutWithAPathIsCarriedOut) {
  KString path;
  ASSERT_TRUE(TCommandServerAdapter::ParseOpenLayout(KString("OpenLayout,/a/results.tln"), path));
  EXPECT_EQ(path, KString("/a/results.tln"));
  // Quotes keep commas inside the path.
  ASSERT_TRUE(TCommandServerAdapter::ParseOpenLayout(KString("OpenLayout,\"/a,b/c.tln\""), path));
  EXPECT_EQ(path, KString("/a,b/c.tln"));
  // Without quotes the second field ends at the next comma.
  ASSERT_TRUE(TCommandServerAdapter::ParseOpenLayout(KString("OpenLayout,/a,b/c.tln"), path));
  EXPECT_EQ(path, KString("/a"));
  EXPECT_FALSE(TCommandServerAdapter::ParseOpenLayout(KString("openlayout,/a.tln"), path));
  EXPECT_FALSE(TCommandServerAdapter::ParseOpenLayout(KString("OpenLayout"), path));
  EXPECT_FALSE(TCommandServerAdapter::ParseOpenLayout(KString("OpenLayout,"), path));
  EXPECT_FALSE(TCommandServerAdapter::ParseOpenLayout(KString("Close,/a.tln"), path));
}

}  // namespace
