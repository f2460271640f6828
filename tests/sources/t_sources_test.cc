#include "sources/t_sources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "base/k_wait_set.h"
#include "config/k_default_settings.h"
#include "config/k_r_group.h"
#include "config/k_r_int.h"
#include "config/k_r_string.h"
#include "config/k_registry.h"
#include "ports/k_serial_port_info.h"
#include "ports/k_socket.h"
#include "ports/k_tcp_socket.h"
#include "sources/t_field.h"
#include "sources/t_field_string_processor.h"
#include "sources/t_fields.h"
#include "tests/base/captured_log.h"
#include "tests/ports/loopback.h"
#include "tests/ports/pty_pair.h"
#include "tests/sources/result_feed.h"
#include "tests/support/temp_home.h"

namespace {

using namespace std::chrono_literals;

// A listener on a loopback port of the system's choosing.
std::string ListenSpec() {
  // The leading -2 selects a listening socket, where the later tests use -1 for a client; port 0
  // lets the system choose, and SourcePort reads the chosen port back.
  return "-2,127.0.0.1,0";
}

// One completed packet as the consumer saw it; lane and name stay empty when the definition lacks
// that field.
struct Received {
  int source;
  std::string definition;
  std::string lane;
  std::string name;
};

// Deriving from TSources::PacketConsumer lets Make register the fixture itself, so every
// PacketComplete lands in packets.
class SourcesTest : public ::testing::Test, public TSources::PacketConsumer {
 protected:
  // Two .rss copies of the same script plus one non-script file give the script-list test its
  // expected contents. StartNetwork must succeed before any TCP source or debug port can open.
  void SetUp() override {
    ASSERT_FALSE(home.Path().empty());
    std::ofstream(home.File("race.rss")) << kResultScript;
    std::ofstream(home.File("other.rss")) << kResultScript;
    std::ofstream(home.File("notes.txt")) << "not a script";
    ASSERT_TRUE(KSocket::StartNetwork());
  }
  void TearDown() override {
    // Serial ports close before the port list goes.
    sources.reset();
    KSerialPortInfo::Clear();
  }

  // Values are converted to std::string at call time, so later packets reusing the same TFields
  // cannot change what was recorded.
  void PacketComplete(TSource& source, TFields& definition) override {
    Received got{source.Index(), definition.Name().ToUtf8(), "", ""};
    if (TField* lane = definition.FindField(u"Lane")) got.lane = lane->Value().ToUtf8();
    if (TField* name = definition.FindField(u"Name")) got.name = name->Value().ToUtf8();
    packets.push_back(got);
  }

  // Writes all four settings a source needs. The ":=" line creates the subgroup before its values;
  // tests that need a setting missing build their subgroups by hand instead.
  void AddSource(const std::string& number, const std::string& script, const std::string& port,
                 const std::string& name = "Source") {
    const std::string prefix = "\\Sources\\" + number + "\\";
    root.Apply(KString((prefix + ":=").c_str()));
    root.Apply(KString((prefix + "Name:String=" + name).c_str()));
    root.Apply(KString((prefix + "Script:String=" + script).c_str()));
    root.Apply(KString((prefix + "SerialPort:String=" + port).c_str()));
    root.Apply(KString((prefix + "CharMode:Int=0").c_str()));
  }

  // Builds a fresh TSources each call. A clock is installed only when the test assigned one
  // beforehand, and before Create builds the sources.
  TSources& Make(bool firstRun = false) {
    sources = std::make_unique<TSources>(root, KString(home.Path().c_str()), processor);
    if (clock) sources->SetClock(clock);
    sources->Prepare(firstRun);
    sources->Create();
    sources->AddConsumer(this);
    sources->SetCommandSink([this](TSource& source, const KString& line) {
      commands.emplace_back(source.Index(), line.ToUtf8());
    });
    return *sources;
  }

  // Polls until `done` holds; false when the deadline passes first.
  bool PollUntil(const std::function<bool()>& done, std::chrono::seconds limit = 10s) {
    // Each iteration gives the sources exactly one Poll pass before checking `done`, so a
    // condition already true still costs one pass.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      sources->Poll();
      if (done()) return true;
      pollfd none{};
      poll(&none, 0, 2);  // yield the core between passes
    }
    return false;
  }

  // Returns 0 when the source's port is not a TCP socket, for example a serial port, so callers
  // can assert a real port was bound.
  uint16_t SourcePort(int index) {
    auto* tcp = dynamic_cast<KTCPSocket*>(sources->At(index)->Port());
    return tcp ? tcp->LocalPort() : 0;
  }
  // Same pattern for the debug port's stream; 0 means no TCP stream, for example when no debug
  // port is configured.
  uint16_t DebugPortNumber() {
    auto* tcp = dynamic_cast<KTCPSocket*>(sources->DebugPort()->Stream());
    return tcp ? tcp->LocalPort() : 0;
  }
  // Connects a client to a source and waits until the source has it.
  int ConnectClient(int index) {
    const int fd = Loopback::Connect(SourcePort(index));
    EXPECT_GE(fd, 0);
    // Throughout these tests PortOpen() returning 0 means the port is open with a peer, and -1
    // means closed or waiting.
    EXPECT_TRUE(PollUntil([&] { return sources->At(index)->PortOpen() == 0; }));
    return fd;
  }
  // Dereferences the group lookup directly, so the subgroup must exist in the registry before
  // Status is asked.
  KString Status(const std::string& number) {
    return sources->Status(*root.LookupGroup(KString(("\\Sources\\" + number + "\\").c_str())));
  }
  std::string Text(const std::string& path) {
    return root.LookupText(KString(path.c_str())).ToUtf8();
  }

  TempHome home;
  KRegistry root{KDefaultSettings::Table()};
  TFieldStringProcessor processor;
  // Declared after root and processor, so it is destroyed before them; TearDown also resets it
  // first on purpose.
  std::unique_ptr<TSources> sources;
  std::vector<Received> packets;
  std::vector<std::pair<int, std::string>> commands;
  // Empty unless a test assigns it before Make; Make tests it for truthiness.
  TSources::Clock clock;
};

TEST_F(SourcesTest, FirstRunMakesTheChronvaleSource) {
  // Prepare(true) seeds a default subgroup "1"; the checks below pin each default setting it
  // writes.
  Make(true);
  ASSERT_EQ(sources->SubgroupCount(), 1);
  KRGroup* group = sources->Subgroup(0);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->Name().ToUtf8(), "1");
  EXPECT_EQ(group->LookupText(u"Name").ToUtf8(), "Source");
  EXPECT_EQ(group->LookupText(u"Script").ToUtf8(), "Chronvale.rss");
  EXPECT_EQ(group->LookupText(u"SerialPort").ToUtf8(), "1,9600,8,N,1.0");
  EXPECT_EQ(group->LookupInt(u"CharMode", -1), 0);
  // No Chronvale.rss in this home: the subgroup stays, without a source.
  EXPECT_EQ(sources->Count(), 0);
  EXPECT_EQ(Status("1").ToUtf8(), "Not Loaded");
}

TEST_F(SourcesTest, ScriptListIsFilledAndNeverSaved) {
  // A stale entry under Scripts must not survive: the list is rebuilt from the home directory on
  // Prepare.
  root.Apply(u"\\Sources\\Scripts\\9:String=stale.rss");
  Make();
  KRGroup* scripts = root.LookupGroup(u"\\Sources\\Scripts\\");
  ASSERT_NE(scripts, nullptr);
  EXPECT_FALSE(scripts->IsSaved());
  EXPECT_EQ(scripts->LookupString(u"9"), nullptr);
  // Entries are numbered from 1 in name order, so other.rss comes before race.rss; notes.txt is
  // excluded, which is why there is no "3".
  EXPECT_EQ(scripts->LookupText(u"1").ToUtf8(), "other.rss");
  EXPECT_EQ(scripts->LookupText(u"2").ToUtf8(), "race.rss");
  EXPECT_EQ(scripts->LookupString(u"3"), nullptr);
}

TEST_F(SourcesTest, OnlyNumericSubgroupsAreSources) {
  AddSource("1", "race.rss", "0,9600,8,N,1.0", "One");
  AddSource("3", "race.rss", "0,9600,8,N,1.0", "Three");
  Make();
  // "Scripts" and "Fields" live under \Sources\ too.
  ASSERT_NE(root.LookupGroup(u"\\Sources\\Fields\\"), nullptr);
  EXPECT_EQ(sources->SubgroupCount(), 2);
  ASSERT_EQ(sources->Count(), 2);
  // Sources are indexed densely in subgroup order: subgroups "1" and "3" become indices 0 and 1,
  // so At(1) is "Three".
  EXPECT_EQ(sources->At(1)->SourceName().ToUtf8(), "Three");
  EXPECT_EQ(sources->Index(*sources->At(1)), 1);
  EXPECT_EQ(Status("1").ToUtf8(), "Not Running");

  KRGroup* added = sources->NewSourceGroup();
  ASSERT_NE(added, nullptr);
  // The new group takes the number above the highest existing one: with 1 and 3 present it is 4,
  // not the gap 2.
  EXPECT_EQ(added->Name().ToUtf8(), "4");
  EXPECT_EQ(added->LookupText(u"SerialPort").ToUtf8(), "0,9600,8,N,1.0");
  EXPECT_EQ(added->LookupText(u"Script").ToUtf8(), "");
  EXPECT_EQ(sources->SubgroupCount(), 3);
  // Added while running: no source until the next start.
  EXPECT_EQ(sources->Count(), 2);
  EXPECT_EQ(Status("4").ToUtf8(), "Not Loaded");
}

TEST_F(SourcesTest, MissingSettingsOrScriptGiveNoSource) {
  AddSource("1", "missing.rss", "0,9600,8,N,1.0");
  AddSource("2", "race.rss", "0,9600,8,N,1.0");
  // Subgroup 3 lacks Name and CharMode, so it stays unloaded even though its script exists.
  root.Apply(u"\\Sources\\3\\:=");
  root.Apply(u"\\Sources\\3\\Script:String=race.rss");
  root.Apply(u"\\Sources\\3\\SerialPort:String=0");
  Make();
  ASSERT_EQ(sources->Count(), 1);
  EXPECT_EQ(Status("1").ToUtf8(), "Not Loaded");
  EXPECT_EQ(Status("3").ToUtf8(), "Not Loaded");
  // Fixing the script does not bring the source to life before the next start.
  root.LookupString(u"\\Sources\\1\\Script")->SetValue(KString(u"race.rss"));
  EXPECT_EQ(sources->Count(), 1);
  EXPECT_EQ(Status("1").ToUtf8(), "Not Loaded");
  // Only source 2 loaded race.rss, so the shared definition set holds its single definition.
  EXPECT_EQ(sources->Definitions().Count(), 1);
}

TEST_F(SourcesTest, AComPortIsTakenFromEveryOtherSource) {
  AddSource("1", "race.rss", "0,9600,8,N,1.0");
  AddSource("2", "race.rss", "2,19200,7,E,1.0,500");
  AddSource("3", "missing.rss", "2,4800,8,N,2.0");
  AddSource("4", "race.rss", "3,9600,8,N,1.0");
  Make();
  // Claiming COM 2 for source 1 moves every other source on COM 2 to port 0, including source 3
  // whose script is missing.
  root.LookupString(u"\\Sources\\1\\SerialPort")->SetValue(KString(u"2,9600,8,N,1.0"));
  EXPECT_EQ(Text("\\Sources\\1\\SerialPort"), "2,9600,8,N,1.0");
  // The rewritten text keeps baud, bits, parity and stop bits but drops the trailing ",500".
  EXPECT_EQ(Text("\\Sources\\2\\SerialPort"), "0,19200,7,E,1.0");
  EXPECT_EQ(Text("\\Sources\\3\\SerialPort"), "0,4800,8,N,2.0");
  EXPECT_EQ(Text("\\Sources\\4\\SerialPort"), "3,9600,8,N,1.0");
  // At(1) is subgroup 2, because unloaded subgroup 3 has no source; its port is now closed.
  EXPECT_EQ(sources->At(1)->PortOpen(), -1);
  EXPECT_EQ(Status("2").ToUtf8(), "Not Running");
}

TEST_F(SourcesTest, SerialSourceOnAPseudoTerminalGivesItsPortAway) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  KSerialPortInfo::Enumeration devices;
  // The enumeration maps COM 2 to the pseudo-terminal's slave and every other number to a path
  // that does not exist, so exactly one device is found.
  devices.device = [&](int number) {
    return number == 2 ? pty.SlaveName() : home.File("no-tty-" + std::to_string(number));
  };
  ASSERT_EQ(KSerialPortInfo::Enumerate(devices), 1);
  AddSource("1", "race.rss", "2,9600,8,N,1.0", "Pool");
  AddSource("2", "race.rss", "0,9600,8,N,1.0", "Track");
  Make();
  ASSERT_TRUE(PollUntil([&] { return sources->At(0)->PortOpen() == 0; }));
  EXPECT_EQ(Status("1").ToUtf8(), "Running");

  // Line ends arrive untranslated: the CR stays part of the command line.
  ASSERT_TRUE(pty.Send(ResultPacket('1', "Serial") + "Command=Trigger;Name=Go\r\n"));
  ASSERT_TRUE(PollUntil([&] { return commands.size() == 1; }));
  EXPECT_EQ(commands[0].second, "Command=Trigger;Name=Go\r");
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].source, 0);

  // Giving COM 2 to source 2 takes it from source 1, which then reports Not Running while source 2
  // opens the same device.
  root.LookupString(u"\\Sources\\2\\SerialPort")->SetValue(KString(u"2,9600,8,N,1.0"));
  EXPECT_EQ(Text("\\Sources\\1\\SerialPort"), "0,9600,8,N,1.0");
  EXPECT_EQ(sources->At(0)->PortOpen(), -1);
  EXPECT_EQ(Status("1").ToUtf8(), "Not Running");
  ASSERT_TRUE(PollUntil([&] { return sources->At(1)->PortOpen() == 0; }));
  ASSERT_TRUE(pty.Send(ResultPacket('2', "Moved")));
  ASSERT_TRUE(PollUntil([&] { return packets.size() == 2; }));
  EXPECT_EQ(packets[1].source, 1);
  EXPECT_EQ(packets[1].name, "Moved");
}

TEST_F(SourcesTest, ScriptAndCodeSetChangesApply) {
  AddSource("1", "race.rss", "0,9600,8,N,1.0");
  Make();
  TSource& source = *sources->At(0);
  // race.rss declares one definition.
  ASSERT_EQ(source.Definitions().Count(), 1);
  // Appends a second definition to a copy of the script, so reloading two.rss must yield two
  // definitions.
  std::ofstream(home.File("two.rss")) << kResultScript << ";;Second\nheader=\\02S,length=2\n";
  root.LookupString(u"\\Sources\\1\\Script")->SetValue(KString(u"two.rss"));
  // A Script change reloads a running source's definitions at once, unlike the unloaded source in
  // the earlier test, which needed a restart.
  EXPECT_EQ(source.Definitions().Count(), 2);
  EXPECT_EQ(sources->Definitions().Count(), 2);
  root.LookupString(u"\\Sources\\1\\Script")->SetValue(KString(u"gone.rss"));
  // A script that cannot be found leaves the source running with no definitions rather than
  // removing it.
  EXPECT_EQ(source.Definitions().Count(), 0);
  root.LookupInt(u"\\Sources\\1\\CharMode")->SetValue(1);
  // CharMode 1 switches the port's read encoding to 16-bit.
  EXPECT_EQ(source.Port()->ReadEncoding(), KStream::kEncoding16Bit);
}

TEST_F(SourcesTest, PacketsNoiseAndCommandsOverTcp) {
  AddSource("1", "race.rss", ListenSpec(), "Pool");
  Make();
  ASSERT_EQ(sources->Count(), 1);
  ASSERT_NE(SourcePort(0), 0);
  // A listening source reads Not Connected until a client arrives, then Running.
  EXPECT_EQ(Status("1").ToUtf8(), "Not Connected");
  const int client = ConnectClient(0);
  EXPECT_EQ(Status("1").ToUtf8(), "Running");

  // Leading noise, one packet and one command line go in a single send, so all three must be
  // separated out of one read.
  ASSERT_TRUE(Loopback::SendAll(client, "\x01\xff garbage " + ResultPacket('4', "Ada Okonkwo") +
                                            "Command=Trigger;Name=Go\n"));
  ASSERT_TRUE(PollUntil([&] { return commands.size() == 1; }));
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].lane, "4");
  EXPECT_EQ(packets[0].name, "Ada Okonkwo");
  // The noise before the packet was dropped with the packet traffic.
  EXPECT_EQ(commands[0].second, "Command=Trigger;Name=Go");

  // A bare LF repeats the last command; packet traffic forgets it.
  ASSERT_TRUE(Loopback::SendAll(client, "\n"));
  ASSERT_TRUE(PollUntil([&] { return commands.size() == 2; }));
  EXPECT_EQ(commands[1].second, "Command=Trigger;Name=Go");
  // The LF right after the packet must not repeat the earlier command; if it did, commands[2]
  // would be that command instead of LayoutDraw.
  ASSERT_TRUE(
      Loopback::SendAll(client, ResultPacket('5', "Lena Brandt") + "\nCommand=LayoutDraw\n"));
  ASSERT_TRUE(PollUntil([&] { return commands.size() == 3; }));
  EXPECT_EQ(commands[2].second, "Command=LayoutDraw");
  EXPECT_EQ(packets.size(), 2u);

  // Two commands in one burst: one per tick, none lost.
  ASSERT_TRUE(Loopback::SendAll(client, "A=1\nB=2\n"));
  ASSERT_TRUE(PollUntil([&] { return commands.size() == 5; }));
  EXPECT_EQ(commands[3].second, "A=1");
  EXPECT_EQ(commands[4].second, "B=2");
  close(client);
}

TEST_F(SourcesTest, UnicodeCodeSetSurvivesCharactersSplitAcrossReads) {
  AddSource("1", "race.rss", ListenSpec());
  // CharMode 1 makes the port read two bytes per character.
  root.Apply(u"\\Sources\\1\\CharMode:Int=1");
  Make();
  const int client = ConnectClient(0);
  size_t observed = 0;
  sources->At(0)->Port()->SetReadObserver(
      [&](const uint8_t*, int count) { observed += static_cast<size_t>(count); });
  std::string wide;
  // Each ASCII character is followed by a zero byte, the little-endian 16-bit form of that
  // character.
  for (const char ch : ResultPacket('7', "Sofia") + "Go=1\n") {
    wide += ch;
    wide += '\0';
  }
  // Odd-sized pieces, each read by a pass of its own.
  for (size_t at = 0; at < wide.size(); at += 7) {
    ASSERT_TRUE(Loopback::SendAll(client, wide.substr(at, 7)));
    // For example, with a 30-byte stream the pieces end at 7, 14, 21, 28 and the last want is
    // clipped to 30.
    const size_t want = std::min(at + 7, wide.size());
    ASSERT_TRUE(PollUntil([&] { return observed == want; }));
  }
  ASSERT_TRUE(PollUntil([&] { return commands.size() == 1; }));
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].name, "Sofia");
  EXPECT_EQ(commands[0].second, "Go=1");
  close(client);
}

TEST_F(SourcesTest, APeerThatComesBackResumes) {
  AddSource("1", "race.rss", ListenSpec());
  Make();
  int client = ConnectClient(0);
  ASSERT_TRUE(Loopback::SendAll(client, ResultPacket('1', "First")));
  ASSERT_TRUE(PollUntil([&] { return packets.size() == 1; }));
  // An abortive reset closes the connection from the peer's side; the source must notice it and
  // return to listening, not stop.
  Loopback::Reset(client);
  ASSERT_TRUE(PollUntil([&] { return sources->At(0)->PortOpen() == -1; }));
  // The same listener accepts a new client, and packets from it are delivered as before.
  client = ConnectClient(0);
  ASSERT_TRUE(Loopback::SendAll(client, ResultPacket('2', "Second")));
  ASSERT_TRUE(PollUntil([&] { return packets.size() == 2; }));
  EXPECT_EQ(packets[1].name, "Second");
  close(client);
}

TEST_F(SourcesTest, DebugPortEchoesEventsAndFiltersBySource) {
  AddSource("1", "race.rss", ListenSpec(), "Pool");
  AddSource("2", "race.rss", ListenSpec(), "Track");
  // Assign sets the debug port before Make, so it opens at creation.
  root.LookupString(u"\\Sources\\DebugPort")->Assign(KString(ListenSpec().c_str()));
  Make();
  ASSERT_EQ(sources->Count(), 2);
  ASSERT_NE(DebugPortNumber(), 0);
  const int debug = Loopback::Connect(DebugPortNumber());
  ASSERT_GE(debug, 0);
  // DebugActive turns true only after a Poll pass has accepted the debug client.
  ASSERT_TRUE(PollUntil([&] { return sources->DebugActive(); }));
  const int pool = ConnectClient(0);
  const int track = ConnectClient(1);

  ASSERT_TRUE(Loopback::SendAll(pool, ResultPacket('3', "Hana")));
  ASSERT_TRUE(PollUntil([&] { return packets.size() == 1; }));
  std::string seen = Loopback::Receive(debug, 1u << 20, 300ms);
  // The echo labels each definition event with the source name; both header and body-plus-trailer
  // events must appear.
  EXPECT_NE(seen.find("{Pool Result HDR}"), std::string::npos) << seen;
  EXPECT_NE(seen.find("{Pool Result BDY TRL}"), std::string::npos) << seen;
  EXPECT_NE(seen.find("000000:"), std::string::npos) << seen;
  // Raw bytes are echoed in a dump with offsets, with non-printable bytes shown as bracketed hex.
  EXPECT_NE(seen.find("[02]R"), std::string::npos) << seen;

  // "2" shows only the second source.
  ASSERT_TRUE(Loopback::SendAll(debug, "2"));
  ASSERT_TRUE(PollUntil([&] { return sources->DebugPort()->Filter() == 1; }));
  // Drains echo left over from before the filter took effect, so the next read shows only filtered
  // traffic.
  Loopback::Receive(debug, 1u << 20, 100ms);
  ASSERT_TRUE(Loopback::SendAll(pool, ResultPacket('1', "Mara")));
  ASSERT_TRUE(Loopback::SendAll(track, ResultPacket('6', "Zoe")));
  ASSERT_TRUE(PollUntil([&] { return packets.size() == 3; }));
  seen = Loopback::Receive(debug, 1u << 20, 300ms);
  EXPECT_NE(seen.find("{Track Result BDY TRL}"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("Pool"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("Mara"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Zoe"), std::string::npos) << seen;
  close(pool);
  close(track);
  close(debug);
}

TEST_F(SourcesTest, DebugPortIsRemadeWhenItsSettingChanges) {
  AddSource("1", "race.rss", ListenSpec(), "Pool");
  Make();
  sources->Poll();
  EXPECT_FALSE(sources->DebugActive());
  // Setting the value on a running TSources creates the debug port at once, without a restart.
  root.LookupString(u"\\Sources\\DebugPort")->SetValue(KString(ListenSpec().c_str()));
  ASSERT_NE(DebugPortNumber(), 0);
  const int debug = Loopback::Connect(DebugPortNumber());
  ASSERT_GE(debug, 0);
  ASSERT_TRUE(PollUntil([&] { return sources->DebugActive(); }));
  const int pool = ConnectClient(0);
  ASSERT_TRUE(Loopback::SendAll(pool, "Hi\n"));
  ASSERT_TRUE(PollUntil([&] { return commands.size() == 1; }));
  const std::string seen = Loopback::Receive(debug, 1u << 20, 300ms);
  // The LF ending the command line appears in the echo as bracketed hex.
  EXPECT_NE(seen.find("Hi[0A]"), std::string::npos) << seen;
  // Setting "0" closes the debug port on the next pass.
  root.LookupString(u"\\Sources\\DebugPort")->SetValue(KString(u"0"));
  sources->Poll();
  EXPECT_FALSE(sources->DebugActive());
  close(pool);
  close(debug);
}

TEST_F(SourcesTest, ConsumersComeAndGo) {
  AddSource("1", "race.rss", ListenSpec());
  Make();
  const int client = ConnectClient(0);
  // Commands still arrive after removal: the command sink is separate from the consumer list.
  sources->RemoveConsumer(this);
  ASSERT_TRUE(Loopback::SendAll(client, ResultPacket('1', "Unseen") + "X=1\n"));
  ASSERT_TRUE(PollUntil([&] { return commands.size() == 1; }));
  EXPECT_TRUE(packets.empty());
  sources->AddConsumer(this);
  // Adding the same consumer twice must not deliver each packet twice; packets grows by one.
  sources->AddConsumer(this);  // once only
  ASSERT_TRUE(Loopback::SendAll(client, ResultPacket('2', "Seen") + "X=2\n"));
  ASSERT_TRUE(PollUntil([&] { return commands.size() == 2; }));
  EXPECT_EQ(packets.size(), 1u);
  close(client);
}

}  // namespace

// Checks that one Poll pass reads at most a fixed budget of characters, and that everything beyond
// the budget arrives over later passes, in order.
TEST_F(SourcesTest, APassTakesItsBudgetAndTheRestFollowsInOrder) {
  AddSource("1", "race.rss", ListenSpec(), "Pool");
  Make();
  const int client = ConnectClient(0);
  // Far more than one pass may take: 24 characters a packet.
  constexpr int kPackets = 12000;
  std::string burst;
  for (int i = 0; i < kPackets; ++i)
    burst += ResultPacket(static_cast<char>('0' + i % 10), "N" + std::to_string(i));
  // The send runs on its own thread because a burst this large can fill the socket buffer, and
  // only Poll on this thread drains it.
  std::thread sender([&] { EXPECT_TRUE(Loopback::SendAll(client, burst)); });
  size_t mostInOnePass = 0;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (packets.size() < static_cast<size_t>(kPackets) &&
         std::chrono::steady_clock::now() < deadline) {
    const size_t before = packets.size();
    sources->Poll();
    // Counts packets delivered by this pass alone, tracking the largest count any single pass
    // produced.
    mostInOnePass = std::max(mostInOnePass, packets.size() - before);
  }
  sender.join();
  ASSERT_EQ(packets.size(), static_cast<size_t>(kPackets));
  // Sampling every 997th packet checks order across the whole burst without comparing every entry.
  for (int i = 0; i < kPackets; i += 997) EXPECT_EQ(packets[i].name, "N" + std::to_string(i));
  // The +1 allows for a packet that began inside one pass's budget and completes within it.
  EXPECT_LE(mostInOnePass, static_cast<size_t>(TSource::kPassChars / 24 + 1));
  close(client);
}

// Checks that a command line ends a pass, and that a line already read and waiting makes the wait
// set due at once.
TEST_F(SourcesTest, ACommandEndsThePassAndTheRestIsDueAtOnce) {
  AddSource("1", "race.rss", ListenSpec(), "Pool");
  Make();
  const int client = ConnectClient(0);
  ASSERT_TRUE(Loopback::SendAll(client, "A=1\nB=2\n"));
  ASSERT_TRUE(PollUntil([&] { return commands.size() == 1; }));
  // The second line is read already: the loop must not sleep on the port.
  KWaitSet set;
  sources->CollectWaits(set);
  // A timeout of 0 means the loop's wait returns immediately instead of blocking on the port.
  EXPECT_EQ(set.TimeoutMs(KWaitSet::NowMs()), 0);
  sources->Poll();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[1].second, "B=2");
  // Nothing left: the loop sleeps on the connection and the debug port only.
  set.Clear();
  sources->CollectWaits(set);
  // -1 means no deadline, so the loop blocks on descriptors alone; the set still holds the
  // connection.
  EXPECT_EQ(set.TimeoutMs(KWaitSet::NowMs()), -1);
  EXPECT_FALSE(set.Descriptors().empty());
  close(client);
}

namespace {

// 82 bytes on the wire: STX, "R", a lane, a 78-character name and ETX.
std::string LongPacket(int n) {
  // Pads the name with dots to exactly 78 characters, so every packet has the same length whatever
  // n is.
  std::string name = "Runner " + std::to_string(n);
  name.resize(78, '.');
  return std::string("\x02R") + static_cast<char>('0' + n % 10) + name + "\x03";
}

// Header of two bytes, trailer of one, and fields of 1 and 78 bytes match LongPacket's layout
// exactly.
const char kLongScript[] =
    ";;Result\n"
    "header=\\02R,length=2\n"
    "trailer=\\03,length=1\n"
    "textfield=Lane,length=1\n"
    "textfield=Name,length=78\n";

}  // namespace

TEST_F(SourcesTest, DebugEchoKeepsUpWithAThousandPacketsASecond) {
  std::ofstream(home.File("long.rss")) << kLongScript;
  AddSource("1", "long.rss", ListenSpec(), "Pool");
  root.LookupString(u"\\Sources\\DebugPort")->Assign(KString(ListenSpec().c_str()));
  Make();
  const int debug = Loopback::Connect(DebugPortNumber());
  ASSERT_GE(debug, 0);
  ASSERT_TRUE(PollUntil([&] { return sources->DebugActive(); }));
  int writes = 0;
  // Counts writes to the debug stream so the test can compare them with the number of passes.
  sources->DebugPort()->Stream()->SetWriteObserver([&](const uint8_t*, int) { ++writes; });
  const int pool = ConnectClient(0);
  constexpr int kPackets = 2000;
  std::atomic<int> events{0};
  std::atomic<bool> stop{false};
  // Reads the echo on its own thread so the debug socket never fills, and counts one event per
  // body-and-trailer marker.
  std::thread reader([&] {
    std::string tail;
    // Stops when the main loop sets stop or once every packet's event is counted; a closed or
    // failing recv ends it early.
    while (!stop && events < kPackets) {
      pollfd waiting{debug, POLLIN, 0};
      if (poll(&waiting, 1, 20) <= 0) continue;
      char block[65536];
      const ssize_t got = recv(debug, block, sizeof block, 0);
      if (got <= 0) return;
      tail.append(block, static_cast<size_t>(got));
      for (size_t at = tail.find("BDY TRL}"); at != std::string::npos;
           at = tail.find("BDY TRL}", at + 1)) {
        ++events;
      }
      tail.erase(0, tail.size() > 8 ? tail.size() - 8 : 0);
    }
  });
  std::atomic<bool> sent{false};
  // Pacing at ten packets per 10 ms keeps the feed steady rather than one burst, to measure
  // whether the echo keeps up.
  std::thread sender([&] {
    // Ten packets every 10 ms: a thousand a second.
    for (int i = 0; i < kPackets; i += 10) {
      std::string ten;
      for (int k = i; k < i + 10; ++k) ten += LongPacket(k);
      EXPECT_TRUE(Loopback::SendAll(pool, ten));
      std::this_thread::sleep_for(10ms);
    }
    sent = true;
  });
  int passes = 0;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  // Runs until everything is sent and every echo event is counted, with a 60-second guard; the 1
  // ms poll yields the core between passes.
  while ((!sent || events < kPackets) && std::chrono::steady_clock::now() < deadline) {
    sources->Poll();
    ++passes;
    pollfd none{};
    poll(&none, 0, 1);
  }
  stop = true;
  sender.join();
  reader.join();
  EXPECT_EQ(static_cast<int>(packets.size()), kPackets);
  EXPECT_EQ(events.load(), kPackets);
  // A reader that keeps up loses nothing: no echo bytes may be dropped.
  EXPECT_EQ(sources->DebugPort()->Dropped(), 0);
  // One write a pass at most, however many bytes it echoed.
  EXPECT_LE(writes, passes);
  close(pool);
  close(debug);
}

TEST_F(SourcesTest, ASlowDebugReaderLosesEchoButNeverHoldsUpTheSources) {
  CapturedLog log;
  ASSERT_TRUE(log.IsOpen());
  const auto began = std::chrono::steady_clock::now();
  std::ofstream(home.File("long.rss")) << kLongScript;
  AddSource("1", "long.rss", ListenSpec(), "Pool");
  root.LookupString(u"\\Sources\\DebugPort")->Assign(KString(ListenSpec().c_str()));
  Make();
  // Connected, never reading.
  const int debug = Loopback::Connect(DebugPortNumber());
  ASSERT_GE(debug, 0);
  ASSERT_TRUE(PollUntil([&] { return sources->DebugActive(); }));
  const int pool = ConnectClient(0);
  constexpr int kPackets = 40000;  // some 3 MiB, several times the echo the socket holds
  std::string burst;
  for (int i = 0; i < kPackets; ++i) burst += LongPacket(i);
  // Sent from another thread so the large burst does not block this thread, which must keep
  // calling Poll.
  std::thread sender([&] { EXPECT_TRUE(Loopback::SendAll(pool, burst)); });
  auto longest = std::chrono::steady_clock::duration::zero();
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (packets.size() < static_cast<size_t>(kPackets) &&
         std::chrono::steady_clock::now() < deadline) {
    const auto start = std::chrono::steady_clock::now();
    sources->Poll();
    // Records the slowest single pass; a pass blocked on the debug socket would show up here.
    longest = std::max(longest, std::chrono::steady_clock::now() - start);
  }
  sender.join();
  EXPECT_EQ(static_cast<int>(packets.size()), kPackets);
  // With the reader stalled, echo must be dropped rather than queued or waited for, while every
  // packet still reaches the consumer.
  EXPECT_GT(sources->DebugPort()->Dropped(), 0);
  // A pass that waited for the reader would wait for ever; the bound leaves
  // room for a loaded machine.
  EXPECT_LT(longest, 10s);
  // The loss is logged, at most once every ten seconds rather than once a pass.
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began);
  const std::string lines = log.Text();
  const std::string said = "Debug port: the reader is too slow, echo bytes dropped: ";
  int times = 0;
  for (size_t at = lines.find(said); at != std::string::npos; at = lines.find(said, at + 1)) {
    ++times;
  }
  EXPECT_GE(times, 1) << lines;
  // For example, a 25-second run allows at most 1 + 2 = 3 log lines.
  EXPECT_LE(times, 1 + seconds.count() / 10) << lines;
  close(pool);
  close(debug);
}

TEST_F(SourcesTest, EveryReasonASourceDoesNotStartIsLoggedWithItsName) {
  CapturedLog log;
  ASSERT_TRUE(log.IsOpen());
  // Holding a listener on a system-chosen port makes that port busy, so source 10 cannot bind it.
  const int taken = Loopback::Listener(0);
  ASSERT_GE(taken, 0);
  const std::string busyPort = std::to_string(Loopback::PortOf(taken));
  // RACE.rss differs from race.rss only in case, which the log must point out.
  AddSource("1", "RACE.rss", "0", "Pool");
  AddSource("2", "nothere.rss", "0", "Deck");
  AddSource("3", "", "0", "Empty");
  root.Apply(u"\\Sources\\4\\:=");
  root.Apply(u"\\Sources\\4\\Name:String=Unscripted");
  root.Apply(u"\\Sources\\5\\:=");
  root.Apply(u"\\Sources\\5\\Name:String=Portless");
  root.Apply(u"\\Sources\\5\\Script:String=race.rss");
  root.Apply(u"\\Sources\\6\\:=");
  root.Apply(u"\\Sources\\6\\Name:String=Modeless");
  root.Apply(u"\\Sources\\6\\Script:String=race.rss");
  root.Apply(u"\\Sources\\6\\SerialPort:String=0");
  AddSource("7", "race.rss", "9,9600,8,N,1.0", "Board");
  AddSource("8", "race.rss", "-3,999.1.1.1,5", "Typo");
  AddSource("9", "race.rss", "-7,127.0.0.1,5", "Odd");
  AddSource("10", "race.rss", "-2,127.0.0.1," + busyPort, "Busy");
  Make();
  // The bind attempt happened during Make, so the held port can be released now.
  close(taken);
  const std::string text = log.Text();
  const std::string lines[] = {
      "Source 1 'Pool' is not loaded: script " + home.File("RACE.rss") +
          " not found; 'race.rss' differs only in case",
      "Source 2 'Deck' is not loaded: script " + home.File("nothere.rss") + " not found\n",
      "Source 3 'Empty' is not loaded: no script chosen",
      "Source 4 'Unscripted' is not loaded: no Script setting",
      "Source 5 'Portless' is not loaded: no SerialPort setting",
      "Source 6 'Modeless' is not loaded: no CharMode setting",
      "Source 'Board': port '9,9600,8,N,1.0' has no device: COM 9 was not found at start-up",
      "Source 'Typo': port '-3,999.1.1.1,5' is malformed: ",
      "Source 'Odd': port '-7,127.0.0.1,5' is malformed: no such kind of port",
      "Source 'Busy': port '-2,127.0.0.1," + busyPort + "' did not open (",
  };
  for (const std::string& line : lines) EXPECT_NE(text.find(line), std::string::npos) << line;
  // Each once: the sources that run are Board, Typo, Odd and Busy.
  EXPECT_EQ(sources->Count(), 4);
  // find and rfind agree only when 'Busy' appears exactly once in the log.
  EXPECT_EQ(text.find("'Busy'"), text.rfind("'Busy'")) << text;
}

// Port 0 is a listener's only: it takes a port the system chooses, named in
// the log for whoever must connect; a client cannot connect to port 0.
TEST_F(SourcesTest, AListenerOnPortZeroLogsThePortItGot) {
  CapturedLog log;
  ASSERT_TRUE(log.IsOpen());
  AddSource("1", "race.rss", "-2,127.0.0.1,0", "Pool");
  // An empty address still listens, on a port distinct from Pool's.
  AddSource("2", "race.rss", "-2,,0", "Track");
  AddSource("3", "race.rss", "-1,127.0.0.1,0", "Client");
  AddSource("4", "race.rss", "-2,127.0.0.1,65536", "Wide");
  Make();
  ASSERT_NE(SourcePort(0), 0);
  ASSERT_NE(SourcePort(1), 0);
  EXPECT_NE(SourcePort(0), SourcePort(1));
  const std::string text = log.Text();
  for (const auto& [name, spec, port] :
       {std::tuple{"Pool", "-2,127.0.0.1,0", SourcePort(0)}, {"Track", "-2,,0", SourcePort(1)}}) {
    const std::string line = std::string("Source '") + name + "': port '" + spec +
                             "' listens on port " + std::to_string(port) + "\n";
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  }
  // A client names its refusal itself (the source leaves client ports to it).
  EXPECT_NE(text.find("Port \"-1,127.0.0.1,0\" not opened: the port is outside 1 to 65535"),
            std::string::npos)
      << text;
  // A listener allows port 0 but nothing above 65535, so 65536 is rejected as malformed.
  EXPECT_NE(text.find("Source 'Wide': port '-2,127.0.0.1,65536' is malformed: the port is outside "
                      "0 to 65535"),
            std::string::npos)
      << text;
  // Pool's successful listen must produce no failure or malformed line.
  EXPECT_EQ(text.find("Pool': port '-2,127.0.0.1,0' is"), std::string::npos) << text;
  // A client reaches it on the port named, and the text stays as written.
  const int client = ConnectClient(0);
  ASSERT_TRUE(Loopback::SendAll(client, ResultPacket('1', "Ann")));
  EXPECT_TRUE(PollUntil([&] { return !packets.empty(); }));
  // The chosen port is logged but not written back: the setting still says port 0.
  EXPECT_EQ(root.LookupString(u"\\Sources\\1\\SerialPort")->Value().ToUtf8(), "-2,127.0.0.1,0");
  close(client);
}

TEST_F(SourcesTest, AStaleFeedSwitchesItsTriggerOnAndTheNextPacketOff) {
  // The injected clock starts at 1000 ms; with StaleAfter 5000 the feed goes stale at 6000.
  int64_t now = 1000;
  clock = [&now] { return now; };
  AddSource("1", "race.rss", ListenSpec(), "Pool");
  AddSource("2", "race.rss", "0", "Quiet");
  root.Apply(u"\\Sources\\1\\StaleAfter:Int=5000");
  root.Apply(u"\\Sources\\1\\StaleTrigger:String=NoData");
  Make();
  std::vector<std::pair<std::string, bool>> switched;
  // Records each trigger switch with its direction, so repeats and order can be checked.
  sources->SetStaleSink([&](TSource&, const KString& trigger, bool stale) {
    switched.emplace_back(trigger.ToUtf8(), stale);
  });
  // At 5999, one millisecond short of the limit, nothing switches.
  now += 4999;
  sources->CheckStale();
  EXPECT_TRUE(switched.empty());
  // The loop wakes when the feed goes stale, with no traffic to wake it.
  KWaitSet waits;
  sources->CollectWaits(waits);
  // The wait set carries the stale deadline, at most 1 ms away, so the loop wakes with no traffic.
  ASSERT_TRUE(waits.HasDeadline());
  EXPECT_LE(waits.TimeoutMs(KWaitSet::NowMs()), 1);
  now += 1;
  sources->CheckStale();
  // The second check at the same instant must not switch the trigger again.
  sources->CheckStale();
  ASSERT_EQ(switched.size(), 1u);
  EXPECT_EQ(switched[0], (std::pair<std::string, bool>{"NoData", true}));
  std::vector<TSources::SourceState> states = sources->States();
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0].name.ToUtf8(), "Pool");
  EXPECT_TRUE(states[0].stale);
  // -1 age means no packet has arrived yet.
  EXPECT_EQ(states[0].ageMs, -1);
  // StaleAfter 0 is off.
  EXPECT_FALSE(states[1].stale);
  EXPECT_EQ(states[1].status.ToUtf8(), "Not Running");

  const int client = ConnectClient(0);
  ASSERT_TRUE(Loopback::SendAll(client, ResultPacket('1', "Ada Okonkwo")));
  ASSERT_TRUE(PollUntil([&] { return packets.size() == 1; }));
  // The first packet switches the trigger off again.
  ASSERT_EQ(switched.size(), 2u);
  EXPECT_EQ(switched[1], (std::pair<std::string, bool>{"NoData", false}));
  now += 2500;
  states = sources->States();
  EXPECT_FALSE(states[0].stale);
  EXPECT_TRUE(states[0].running);
  // Age is measured from the last packet: 2500 ms later by the injected clock.
  EXPECT_EQ(states[0].ageMs, 2500);
  EXPECT_EQ(states[0].status.ToUtf8(), "Running");
  now += 2500;
  sources->CheckStale();
  // Another 2500 ms makes 5000 since the packet, reaching the limit again, so the trigger switches
  // on a second time.
  EXPECT_EQ(switched.size(), 3u);
  close(client);
}
