#include "sources/t_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/k_stream_menu.h"
#include "base/k_wait_set.h"
#include "config/k_default_settings.h"
#include "config/k_r_group.h"
#include "config/k_r_string.h"
#include "config/k_registry.h"
#include "sources/t_field.h"
#include "sources/t_field_string_processor.h"
#include "sources/t_fields.h"
#include "sources/t_source_owner.h"
#include "tests/support/temp_home.h"

namespace {

// Matches packets of the form \x02 R, one Lane character, then \x03; for example "\x02R4\x03"
// delivers lane 4.
const char kScript[] =
    ";;Result\n"
    "header=\\02R,length=2\n"
    "trailer=\\03,length=1\n"
    "textfield=Lane,length=1\n";

// What a FeedPort hands out, and whether its peer is still there.
struct Feed {
  std::string bytes;
  bool open = true;
};

// A port of kind 9 that hands out what the test put into the shared feed.
class FeedPort : public KStream {
 public:
  explicit FeedPort(std::shared_ptr<Feed> feed) : feed_(std::move(feed)) {}
  bool Accepts(int kind) const override { return kind == 9; }
  // The clone shares the same Feed, so the port the source opens from the menu reads what the test
  // writes.
  std::unique_ptr<KStream> Clone() const override { return std::make_unique<FeedPort>(feed_); }
  bool SetSpec(const KString&) override { return true; }
  bool IsOpen() const override { return feed_->open; }

 protected:
  // Hands out as many queued bytes as fit and removes them from the queue, returning 0 when the
  // queue is empty; whether the port is open depends only on the open flag.
  int Fetch(std::span<uint8_t> into) override {
    const int count =
        std::min(static_cast<int>(into.size()), static_cast<int>(feed_->bytes.size()));
    std::memcpy(into.data(), feed_->bytes.data(), static_cast<size_t>(count));
    feed_->bytes.erase(0, static_cast<size_t>(count));
    return count;
  }

 private:
  std::shared_ptr<Feed> feed_;
};

// The collection around one source, as far as the source can tell: what it
// reports is recorded, and the clock is the test's.
class FakeOwner : public TSourceOwner {
 public:
  // With Accepts(9), this registration is what lets the setting "9,feed" open a FeedPort.
  explicit FakeOwner(const std::string& home) : home_(home.c_str()) {
    menu_.Register(std::make_unique<FeedPort>(feed));
  }

  KRGroup& Root() const override { return *root_; }
  const KString& Home() const override { return home_; }
  TFieldStringProcessor& Processor() const override { return processor_; }
  int PacketBufferSize() const override { return 256; }
  const KStreamMenu& PortMenu() const override { return menu_; }
  bool SerialPortsOff() const override { return true; }
  KDebugPort* DebugPort() const override { return nullptr; }
  bool DebugActive() const override { return false; }
  int64_t NowMs() const override { return now; }

  void Deliver(TSource& source, TFields& definition) override {
    const TField* lane = definition.FindField(u"Lane");
    delivered.push_back({source.Index(), lane ? lane->Value().ToUtf8() : "<none>"});
  }
  void StaleChanged(TSource& source, bool stale) override {
    staleChanges.push_back({source.Index(), stale});
  }
  void Execute(TSource& source, const KString& line) override {
    executed.push_back({source.Index(), line.ToUtf8()});
  }
  void TakePort(int port, const KRString* except) override {
    taken.push_back(port);
    takenExcept = except;
  }

  std::shared_ptr<Feed> feed = std::make_shared<Feed>();
  int64_t now = 1000;
  std::vector<std::pair<int, std::string>> delivered;
  std::vector<std::pair<int, bool>> staleChanges;
  std::vector<std::pair<int, std::string>> executed;
  std::vector<int> taken;
  const KRString* takenExcept = nullptr;

 private:
  KString home_;
  std::unique_ptr<KRegistry> root_ = std::make_unique<KRegistry>(KDefaultSettings::Table());
  // Processor() is const but hands out a non-const reference, so the member must be mutable.
  mutable TFieldStringProcessor processor_;
  KStreamMenu menu_;
};

class SourceOwnerTest : public ::testing::Test {
 protected:
  // The ":=" line creates the group before the settings inside it. The source is configured with
  // StaleAfter=500 ms and a stale trigger named NoData.
  void SetUp() override {
    ASSERT_FALSE(home.Path().empty());
    std::ofstream(home.File("race.rss")) << kScript;
    const std::string prefix = "\\Sources\\7\\";
    for (const std::string& line :
         {prefix + ":=", prefix + "Name:String=Pool", prefix + "Script:String=race.rss",
          prefix + "SerialPort:String=9,feed", prefix + "CharMode:Int=0",
          prefix + "StaleAfter:Int=500", prefix + "StaleTrigger:String=NoData"})
      owner.Root().Apply(KString(line.c_str()));
    group = owner.Root().LookupGroup(KString(prefix.c_str()));
    ASSERT_NE(group, nullptr);
  }

  TempHome home;
  FakeOwner owner{home.Path()};
  KRGroup* group = nullptr;
};

// The index 3 given to the constructor is the one that appears in every report to the owner.
TEST_F(SourceOwnerTest, PacketsAndCommandLinesGoToTheOwner) {
  TSource source(owner, 3);
  KString why;
  // The script is found in the owner's home, the port made by its menu.
  ASSERT_TRUE(source.Configure(*group, why)) << why.ToUtf8();
  ASSERT_EQ(source.PortOpen(), 0);

  owner.feed->bytes =
      "\x02R4\x03"
      "Command=Trigger;Name=Go\n"
      "\x02R5\x03";
  source.Poll(false);
  // The command line ends the pass; the packet after it waits for the next.
  EXPECT_EQ(owner.delivered, (std::vector<std::pair<int, std::string>>{{3, "4"}}));
  EXPECT_EQ(owner.executed,
            (std::vector<std::pair<int, std::string>>{{3, "Command=Trigger;Name=Go"}}));
  source.Poll(false);
  ASSERT_EQ(owner.delivered.size(), 2u);
  EXPECT_EQ(owner.delivered[1].second, "5");
  EXPECT_TRUE(owner.staleChanges.empty());
}

// The bytes already queued are still worked through on later polls after the peer hangs up. The
// two bare LFs add two more executions to the first, three in all. The nonzero timeout shows the
// closed source asks for no immediate wake.
TEST_F(SourceOwnerTest, WhatWasReadBeforeThePeerLeftIsStillDelivered) {
  TSource source(owner, 2);
  KString why;
  ASSERT_TRUE(source.Configure(*group, why)) << why.ToUtf8();
  owner.feed->bytes = "Command=Trigger;Name=Go\n\n\n\x02R6\x03";
  source.Poll(false);
  ASSERT_EQ(owner.executed.size(), 1u);
  // The console hangs up while the rest waits for the next pass.
  owner.feed->open = false;
  for (int pass = 0; pass < 3; ++pass) source.Poll(false);
  EXPECT_EQ(owner.executed.size(), 3u);  // each bare LF repeats the command
  EXPECT_EQ(owner.delivered, (std::vector<std::pair<int, std::string>>{{2, "6"}}));
  // Nothing is left to wake the loop for.
  KWaitSet waits;
  source.CollectWaits(waits);
  EXPECT_NE(waits.TimeoutMs(KWaitSet::NowMs()), 0);
}

// Starting at 1000, staleness comes exactly 500 ms later: at 499 it is not yet stale. Becoming
// stale is reported only through CheckStale's return value, so the recorded changes hold only the
// clearing that the next packet brings.
TEST_F(SourceOwnerTest, StalenessRunsOnTheOwnersClockAndThePacketAfterEndsIt) {
  TSource source(owner, 0);
  KString why;
  ASSERT_TRUE(source.Configure(*group, why)) << why.ToUtf8();
  EXPECT_EQ(source.StaleTriggerName(), KString("NoData"));

  owner.now += 499;
  EXPECT_FALSE(source.CheckStale(owner.now));
  owner.now += 1;
  EXPECT_TRUE(source.CheckStale(owner.now));
  EXPECT_FALSE(source.CheckStale(owner.now + 1000));  // told once

  owner.feed->bytes = "\x02R1\x03";
  source.Poll(false);
  EXPECT_EQ(owner.staleChanges, (std::vector<std::pair<int, bool>>{{0, false}}));
  EXPECT_FALSE(source.IsStale());
  EXPECT_EQ(source.LastPacketMs(), owner.now);
}

// After Configure, changing the SerialPort string to a serial spec for port 3 makes the source ask
// the owner to take that port, and passes its own setting as the one to spare.
TEST_F(SourceOwnerTest, ASerialPortTakenFromOthersGoesThroughTheOwner) {
  TSource source(owner, 0);
  KString why;
  ASSERT_TRUE(source.Configure(*group, why)) << why.ToUtf8();
  KRString* port = group->LookupString(u"SerialPort");
  port->SetValue(KString("3,9600,8,N,1.0"));
  EXPECT_EQ(owner.taken, std::vector<int>{3});
  // The source's own setting is never among those put on port 0.
  EXPECT_EQ(owner.takenExcept, port);
}

}  // namespace
