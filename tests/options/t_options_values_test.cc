/*
 * Checks the conversions between stored option settings and the dialog's values. The first test
 * covers restore-open setting numbers mapped to a restore choice and back. The second reads a
 * source's settings from its group into TSourceFields and stores them back, writing the port
 * setting through its change handler only when the caller says it changed.
 */
#include "options/t_options_values.h"

#include <gtest/gtest.h>

#include "config/k_r_group.h"
#include "config/k_r_string.h"
#include "tests/options/options_fixture.h"

namespace {

TEST(TOptionsValues, RestoreChoicesFollowTheBitsTheStartReads) {
  EXPECT_EQ(TOptionsValues::RestoreChoiceOf(0), TOptionsValues::kRestoreOff);
  EXPECT_EQ(TOptionsValues::RestoreChoiceOf(1), TOptionsValues::kRestoreMemorized);
  EXPECT_EQ(TOptionsValues::RestoreChoiceOf(3), TOptionsValues::kRestoreLeftOpen);
  // Settings 2 and 3 both read as left open, and left open is written as 3, so a stored 2 comes
  // back as 3 after a round trip.
  EXPECT_EQ(TOptionsValues::RestoreChoiceOf(2), TOptionsValues::kRestoreLeftOpen);
  EXPECT_EQ(TOptionsValues::RestoreSettingOf(TOptionsValues::kRestoreLeftOpen), 3);
}

TEST(TSourceFields, StoresThroughTheChangePathAndThePortOnlyWhenChanged) {
  auto root = DefaultTree();
  root->Apply(u"\\Sources\\7\\:=");
  root->Apply(u"\\Sources\\7\\SerialPort:String=-3,127.0.0.1,29250");
  KRGroup& group = *root->LookupGroup(u"\\Sources\\7\\");
  std::vector<std::string> seen;
  // The handler logs each value that reaches the port's change path and still assigns it, so the
  // test can see whether Store went through it.
  group.LookupString(u"SerialPort")
      ->SetHandler([&](KRString& node, const KString& value, intptr_t) {
        seen.push_back(value.ToUtf8());
        node.Assign(value);
        return true;
      });
  TSourceFields fields = TSourceFields::Read(group);
  EXPECT_EQ(fields.serialPort.ToUtf8(), "-3,127.0.0.1,29250");
  EXPECT_TRUE(fields.script.IsEmpty()) << "a missing Script reads as none";
  fields.name = KString("Pool");
  fields.script = KString("race.rss");
  fields.charMode = 1;
  fields.serialPort = KString("0,9600,8,N,1.0");
  // With false the port is skipped even though its text was edited, while the other fields are
  // written.
  fields.Store(group, false);
  EXPECT_TRUE(seen.empty()) << "an unchanged port is not stored again";
  EXPECT_EQ(group.LookupText(u"Name").ToUtf8(), "Pool") << "missing settings are made";
  EXPECT_EQ(group.LookupText(u"Script").ToUtf8(), "race.rss");
  EXPECT_EQ(group.LookupInt(u"CharMode", -1), 1);
  fields.Store(group, true);
  EXPECT_EQ(seen, std::vector<std::string>{"0,9600,8,N,1.0"});
}

}  // namespace
