// Packets from real sources reach the objects of every open layout.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "config/k_default_settings.h"
#include "config/k_registry.h"
#include "layout/t_layout.h"
#include "layout/t_layout_feed.h"
#include "layout/t_text_object.h"
#include "ports/k_socket.h"
#include "ports/k_tcp_socket.h"
#include "sources/t_field_string_processor.h"
#include "sources/t_sources.h"
#include "tests/layout/layout_fixture.h"
#include "tests/ports/loopback.h"
#include "tests/support/temp_home.h"

namespace {

using namespace std::chrono_literals;

// Two packet definitions, so the layouts can choose between them.
const char kScript[] =
    ";;Result\n"
    "header=\\02R,length=2\n"
    "trailer=\\03,length=1\n"
    "textfield=Name,length=8,process=%s\\L0\\P0\n"
    ";;Clock\n"
    "header=\\02C,length=2\n"
    "trailer=\\03,length=1\n"
    "textfield=Name,length=8\n";

// Adds a real source on top of the layout fixture: a temporary home holding the script, one
// configured source listening on the loopback address, and a poll loop to drive it.
class LayoutSourcesTest : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    ASSERT_FALSE(home.Path().empty());
    // The script is written into the temporary home, where the source's Script setting finds it by
    // name.
    std::ofstream(home.File("race.rss")) << kScript;
    ASSERT_TRUE(KSocket::StartNetwork());
    const std::string listen = "\\Sources\\1\\SerialPort:String=-2,127.0.0.1,0";
    for (const char* line :
         {"\\Sources\\1\\:=", "\\Sources\\1\\Name:String=Pool",
          "\\Sources\\1\\Script:String=race.rss", listen.c_str(), "\\Sources\\1\\CharMode:Int=0"}) {
      root.Apply(KString(line));
    }
    sources = std::make_unique<TSources>(root, KString(home.Path().c_str()), processor);
    sources->Prepare(false);
    sources->Create();
    // Exactly one source must come out of the registry settings above.
    ASSERT_EQ(sources->Count(), 1);
  }
  void TearDown() override {
    // The context lets go of the sources before they are destroyed, so it never keeps a pointer to
    // a freed TSources.
    context.ConnectSources(nullptr);
    sources.reset();
    LayoutTest::TearDown();
  }

  // Polls the sources until done() holds or 10 s pass, waiting 2 ms between rounds through poll on
  // no descriptors. It returns false on timeout, which the callers turn into a failed assertion.
  bool PollUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      sources->Poll();
      if (done()) return true;
      pollfd none{};
      poll(&none, 0, 2);
    }
    return false;
  }
  int Connect() {
    // Only a TCP port can be reached; any other port gives -1 and a failed expectation.
    auto* tcp = dynamic_cast<KTCPSocket*>(sources->At(0)->Port());
    const int fd = tcp ? Loopback::Connect(tcp->LocalPort()) : -1;
    EXPECT_GE(fd, 0);
    // Waits until PortOpen() reaches 0 after the client connects.
    EXPECT_TRUE(PollUntil([&] { return sources->At(0)->PortOpen() == 0; }));
    return fd;
  }
  // Returns a fresh text object bound to the Name field, which both definitions carry.
  static TTextObject* BoundText(TLayout& layout) {
    auto* text = static_cast<TTextObject*>(layout.NewObject(TLayoutContext::kText));
    text->SetField(KString(u"Name"));
    return text;
  }

  TempHome home;
  KRegistry root{KDefaultSettings::Table()};
  TFieldStringProcessor processor;
  std::unique_ptr<TSources> sources;
};

TEST_F(LayoutSourcesTest, EveryOpenLayoutTakesEveryPacket) {
  TLayout before(context);  // open before the sources are connected
  TTextObject* first = BoundText(before);
  // Layouts made both before and after the connection listen.
  context.ConnectSources(sources.get());
  TLayout after(context);
  TTextObject* second = BoundText(after);
  // The second layout listens to the clock definition (index 1) only.
  after.SetSourceMode(1);
  after.SetSourceSelected(1, true);
  auto closed = std::make_unique<TLayout>(context);
  BoundText(*closed);
  closed.reset();  // a closed layout is no longer called

  const int client = Connect();
  ASSERT_TRUE(Loopback::SendAll(client, "\x02RAda     \x03"));
  // The Result packet, definition 0, reaches the first layout, which takes every definition.
  ASSERT_TRUE(PollUntil([&] { return first->Value() == KString(u"Ada"); }));
  // The second layout selected only index 1, so it stays empty.
  EXPECT_TRUE(second->Value().IsEmpty());
  ASSERT_TRUE(Loopback::SendAll(client,
                                "\x02"
                                "C12:00:01\x03"));
  ASSERT_TRUE(PollUntil([&] { return second->Value() == KString(u"12:00:01"); }));
  // The clock packet reaches both layouts.
  EXPECT_EQ(first->Value(), KString(u"12:00:01"));

  // Disconnected layouts hear nothing more, though the packet arrives.
  struct Counter : TSources::PacketConsumer {
    void PacketComplete(TSource&, TFields&) override { ++packets; }
    int packets = 0;
  } counter;
  // The counter shows when the next packet has been processed, because the layouts can no longer
  // tell.
  sources->AddConsumer(&counter);
  context.ConnectSources(nullptr);
  ASSERT_TRUE(Loopback::SendAll(client, "\x02RLena    \x03"));
  ASSERT_TRUE(PollUntil([&] { return counter.packets == 1; }));
  EXPECT_EQ(first->Value(), KString(u"12:00:01"));
  // The consumer is removed before counter leaves scope.
  sources->RemoveConsumer(&counter);
  close(client);
}

}  // namespace

// A feed played straight into one layout (the command-line tool, the
// benchmarks): packets reach its objects by the lone source's numbering,
// and command lines between packets, even split across blocks, reach the
// caller once each.
TEST_F(LayoutTest, AFeedPlaysPacketsIntoItsLayoutAndHandsOnItsCommandLines) {
  TempHome home;
  std::ofstream(home.File("race.rss")) << kScript;
  TLayout layout(context);
  auto* text = static_cast<TTextObject*>(layout.NewObject(TLayoutContext::kText));
  text->SetField(KString(u"Name"));
  // Only the clock definition, the second of the lone source.
  text->SetLocalOverride(true);
  text->SetSourceMode(1);
  text->SetSourceSelected(1, true);
  TLayoutFeed feed(layout, KString(u"Pool"));
  std::string error;
  // A missing script fails, and the error names the file.
  EXPECT_FALSE(feed.LoadScript(home.File("missing.rss"), 4096, error));
  EXPECT_NE(error.find("missing.rss"), std::string::npos);
  ASSERT_TRUE(feed.LoadScript(home.File("race.rss"), 4096, error)) << error;
  // Both definitions of the script are known, with Result first.
  EXPECT_EQ(feed.Definitions().Count(), 2);
  std::vector<std::string> commands;
  std::vector<std::string> packets;
  // Command lines and completed packets are collected to check what the feed hands on.
  feed.OnCommand([&](const KString& line) { commands.push_back(line.ToUtf8()); });
  feed.OnPacket([&](TFields& definition) { packets.push_back(definition.Name().ToUtf8()); });
  auto play = [&](const std::string& bytes) {
    feed.Feed(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  };
  // The Result packet is index 0, which the text object's mask leaves out.
  play("\x02RAda     \x03");
  EXPECT_TRUE(text->Value().IsEmpty());
  // A command line is cut in the middle; the rest arrives with the next block.
  play("Command=Trigger;Na");
  play(
      "me=Go\n\x02"
      "C1:02.34 \x03");
  // The clock value keeps its trailing space.
  EXPECT_EQ(text->Value(), KString(u"1:02.34 "));
  EXPECT_EQ(commands, std::vector<std::string>{"Command=Trigger;Name=Go"});
  // Both packets are reported, including the one the object ignored.
  EXPECT_EQ(packets, (std::vector<std::string>{"Result", "Clock"}));
}
