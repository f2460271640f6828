/*
 * Runs whole source sets against a local MQTT broker. One instance reads a console over a loopback
 * socket and publishes; others read its raw or per-definition topics through port specs from
 * MqttSpec, and all must deliver the same packets. Each Instance has its own registry tree and
 * builds its TSources in Start. PollUntil drives every instance's wait set and Poll until a
 * condition holds or a deadline passes. Other tests cover the JSON message, a bounded queue while
 * the broker is away, rejected settings, a source reading its own topic, malformed field messages
 * and a lost broker.
 */
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/k_wait_set.h"
#include "config/k_default_settings.h"
#include "config/k_r_group.h"
#include "config/k_registry.h"
#include "ports/k_mqtt_client.h"
#include "ports/k_socket.h"
#include "sources/t_field.h"
#include "sources/t_field_string_processor.h"
#include "sources/t_fields.h"
#include "sources/t_mqtt_publisher.h"
#include "sources/t_sources.h"
#include "tests/base/captured_log.h"
#include "tests/ports/loopback.h"
#include "tests/sources/result_feed.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/support/temp_home.h"

namespace {

// One program's sources: its own settings tree, the shared scripts.
class Instance : public TSources::PacketConsumer {
 public:
  // Keeps only a reference to home, so the TempHome must outlive the instance.
  explicit Instance(const TempHome& home) : home_(home) {}
  ~Instance() override { sources.reset(); }

  // Writes one source's settings under \Sources\<number>\: the group, its name, the shared
  // race.rss script, the port spec, CharMode 0, then any extra lines such as the Mqtt settings.
  void AddSource(const std::string& number, const std::string& name, const std::string& port,
                 const std::vector<std::string>& more = {}) {
    const std::string prefix = "\\Sources\\" + number + "\\";
    root.Apply(KString((prefix + ":=").c_str()));
    root.Apply(KString((prefix + "Name:String=" + name).c_str()));
    root.Apply(KString((prefix + "Script:String=race.rss").c_str()));
    root.Apply(KString((prefix + "SerialPort:String=" + port).c_str()));
    root.Apply(KString((prefix + "CharMode:Int=0").c_str()));
    for (const std::string& line : more) root.Apply(KString((prefix + line).c_str()));
  }
  // Call after every AddSource: TSources reads the registry as it stands. Prepare and Create run,
  // then this instance is added as a consumer.
  void Start() {
    sources = std::make_unique<TSources>(root, KString(home_.Path().c_str()), processor);
    sources->Prepare(false);
    sources->Create();
    sources->AddConsumer(this);
  }
  // Records index:definition:Lane:Name with empty text for a missing field, e.g. 0:Result:1:Ada
  // Okonkwo.
  void PacketComplete(TSource& source, TFields& definition) override {
    const TField* lane = definition.FindField(u"Lane");
    const TField* name = definition.FindField(u"Name");
    got.push_back(std::to_string(source.Index()) + ":" + definition.Name().ToUtf8() + ":" +
                  (lane ? lane->Value().ToUtf8() : "") + ":" +
                  (name ? name->Value().ToUtf8() : ""));
  }
  size_t Count(int source) const {
    size_t count = 0;
    // Counts lines starting with the source index and a colon.
    for (const std::string& line : got) count += line.rfind(std::to_string(source) + ":", 0) == 0;
    return count;
  }
  std::string Status(const std::string& number) {
    return sources->Status(*root.LookupGroup(KString(("\\Sources\\" + number + "\\").c_str())))
        .ToUtf8();
  }

  KRegistry root{KDefaultSettings::Table()};
  TFieldStringProcessor processor;
  std::unique_ptr<TSources> sources;
  std::vector<std::string> got;

 private:
  const TempHome& home_;
};

class MqttFanoutTest : public ::testing::Test {
 protected:
  // Writes the shared script into the temp home, where every instance loads it as race.rss, and
  // requires a running broker.
  void SetUp() override {
    ASSERT_TRUE(KSocket::StartNetwork());
    std::ofstream(home.File("race.rss")) << kResultScript;
    ASSERT_TRUE(broker.Running());
  }
  // host,port text used both in MqttBroker settings and in subscriber port specs.
  std::string Broker() const { return "127.0.0.1," + std::to_string(broker.Port()); }
  std::string MqttSpec(const std::string& topic) const { return "-4," + Broker() + "," + topic; }

  // Runs every instance's pass until `done`; false at the deadline.
  bool PollUntil(const std::vector<Instance*>& instances, const std::function<bool()>& done,
                 int seconds = 15) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      KWaitSet set;
      // Collects every instance's waits into one set so a single poll serves them all.
      for (Instance* instance : instances) instance->sources->CollectWaits(set);
      std::vector<pollfd> fds = set.Descriptors();
      int timeout = set.TimeoutMs(KWaitSet::NowMs());
      // Caps the wait at 20 ms, also when no timeout is asked for (negative), so done() is checked
      // often.
      if (timeout < 0 || timeout > 20) timeout = 20;
      ::poll(fds.data(), fds.size(), timeout);
      for (Instance* instance : instances) instance->sources->Poll();
    }
    return true;
  }

  // The console: a listener on a free port that source A connects to.
  int ConsoleListener() {
    // Port 0 lets the system pick a free port; PortOf reads it back for source A's spec.
    const int fd = Loopback::Listener(0);
    EXPECT_GE(fd, 0);
    return fd;
  }

  TempHome home;
  MosquittoBroker broker;
};

TEST_F(MqttFanoutTest, ASecondProgramShowsTheSameValuesAndALateOneIsRightAtOnce) {
  CapturedLog log;
  const int listener = ConsoleListener();
  Instance a(home);
  // A reads the console through a -1 port spec and publishes under telvane/aquatics with source
  // name Pool, which gives the topics B reads.
  a.AddSource("1", "Pool", "-1,127.0.0.1," + std::to_string(Loopback::PortOf(listener)),
              {"MqttBroker:String=" + Broker(), "MqttPrefix:String=telvane/aquatics",
               "MqttVenue:String=Aquatics Centre"});
  a.Start();
  ASSERT_NE(a.sources->At(0)->Publisher(), nullptr);
  Instance b(home);
  // B's source 1 reads the raw topic; source 2 reads every per-definition topic through the +
  // wildcard.
  b.AddSource("1", "Raw", MqttSpec("telvane/aquatics/Pool/raw"));
  b.AddSource("2", "Fields", MqttSpec("telvane/aquatics/Pool/+"));
  b.Start();
  int console = -1;
  ASSERT_TRUE(PollUntil({&a, &b}, [&] {
    // Accepts the console with no wait on each pass until source A has connected.
    if (console < 0) console = Loopback::Accept(listener, std::chrono::milliseconds(0));
    return console >= 0 && a.sources->At(0)->Publisher()->Client().Connected() &&
           b.Status("1") == "Running" && b.Status("2") == "Running";
  }));

  // Cut in pieces that do not follow the packets: the raw reader must join them.
  const std::string feed = ResultPacket('1', "Ada Okonkwo") + "noise" +
                           ResultPacket('2', "Lena Brandt") + ResultPacket('3', "Sofia Marin");
  // A ResultPacket is 24 characters, so the first ten are part of the first packet and nothing may
  // be delivered yet.
  ASSERT_TRUE(Loopback::SendAll(console, feed.substr(0, 10)));
  ASSERT_TRUE(
      PollUntil({&a, &b}, [&] { return a.sources->At(0)->Port()->IsOpen() && b.Count(0) == 0; }));
  ASSERT_TRUE(Loopback::SendAll(console, feed.substr(10)));
  // Both of B's sources must deliver all three; the noise between packets is skipped on either
  // path.
  ASSERT_TRUE(PollUntil({&a, &b}, [&] { return b.Count(0) == 3 && b.Count(1) == 3; }));
  ASSERT_EQ(a.got.size(), 3u);
  // The same packets, in the same order, through either topic.
  std::vector<std::string> fromRaw;
  std::vector<std::string> fromFields;
  for (const std::string& line : b.got)
    (line[0] == '0' ? fromRaw : fromFields).push_back(line.substr(1));
  for (std::string& line : a.got) line = line.substr(1);
  EXPECT_EQ(fromRaw, a.got);
  EXPECT_EQ(fromFields, a.got);
  EXPECT_EQ(fromFields, (std::vector<std::string>{":Result:1:Ada Okonkwo", ":Result:2:Lena Brandt",
                                                  ":Result:3:Sofia Marin"}));

  // Started after the packets: the retained message brings the last values.
  Instance late(home);
  late.AddSource("1", "Late", MqttSpec("telvane/aquatics/Pool/+"));
  late.Start();
  // Only one packet is expected: the latest message, not the three sent before.
  ASSERT_TRUE(PollUntil({&a, &b, &late}, [&] { return late.got.size() == 1; }));
  EXPECT_EQ(late.got[0], "0:Result:3:Sofia Marin");
  ::close(console);
  ::close(listener);
}

// Builds a definition with no source and values set by SetMatch, then checks topics and JSON. The
// prefix's trailing slash is not doubled, quotes are escaped, and non-ASCII text goes out as
// UTF-8.
TEST_F(MqttFanoutTest, ThePacketMessageIsJsonWithTheVenueAndEveryField) {
  TFieldStringProcessor processor;
  TFields definition(nullptr, processor, 64);
  definition.SetName(KString(u"Result"));
  definition.AddField(KString(u"Lane")).SetMatch(u"4");
  definition.AddField(KString(u"Name")).SetMatch(u"Zo\u00eb \"Z\" M\u00fcller");
  KString problem;
  auto publisher = TMqttPublisher::Make(
      {KString(u"127.0.0.1,1883"), KString(u"telvane/"), KString(u"Arena"), KString(u"Pool")},
      nullptr, problem);
  ASSERT_NE(publisher, nullptr) << problem.ToUtf8();
  EXPECT_EQ(publisher->RawTopic(), "telvane/Pool/raw");
  EXPECT_EQ(publisher->DefinitionTopic(KString(u"Result")), "telvane/Pool/Result");
  EXPECT_EQ(publisher->PacketJson(definition),
            "{\"venue\":\"Arena\",\"source\":\"Pool\",\"definition\":\"Result\",\"fields\":{"
            "\"Lane\":\"4\",\"Name\":\"Zo\xc3\xab \\\"Z\\\" M\xc3\xbcller\"}}");
}

TEST_F(MqttFanoutTest, ABrokerAwayTooLongCostsDroppedCountedLoggedMessagesNeverAWait) {
  CapturedLog log;
  const std::string at = Broker();
  // The broker stops before the publisher exists, so every Raw call can only queue.
  broker.Stop();
  KString problem;
  auto publisher = TMqttPublisher::Make(
      {KString(at.c_str()), KString(u"telvane"), KString(), KString(u"Pool")}, nullptr, problem);
  ASSERT_NE(publisher, nullptr) << problem.ToUtf8();
  const uint8_t block[] = {0x02, 'R', '1', 0x03};
  const auto start = std::chrono::steady_clock::now();
  // kMaxPending + 500 blocks with Process every 1000: the queue stays at its bound and exactly 500
  // are dropped.
  for (int i = 0; i < KMqttClient::kMaxPending + 500; ++i) {
    publisher->Raw(block, sizeof block);
    if (i % 1000 == 0) publisher->Process();
  }
  // Ten thousand blocks kept for the broker's return; a bound for a loaded
  // machine that still catches a client waiting for the broker per block.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(publisher->Client().Pending(), KMqttClient::kMaxPending);
  EXPECT_EQ(publisher->Client().Dropped(), 500u);
  const std::string text = log.Text();
  // The first drop is logged; the search after it makes sure no second line follows.
  const size_t line = text.find("messages dropped (1 so far");
  EXPECT_NE(line, std::string::npos) << text;
  // One line for the burst, not one per message.
  EXPECT_EQ(text.find("messages dropped", line + 1), std::string::npos);
}

TEST_F(MqttFanoutTest, BadTopicsAndBrokersGetAClearLogLineAndNothingElse) {
  CapturedLog log;
  Instance b(home);
  // A # wildcard in the read topic, and a + inside a raw topic, are both refused and logged.
  b.AddSource("1", "Wild", MqttSpec("telvane/#"));
  b.AddSource("2", "Middle", MqttSpec("telvane/+/raw"));
  // The password name has no entry under MqttPasswords.
  b.AddSource("3", "Secret", MqttSpec("t") + ",user,nosuchpassword");
  // Sources 4 to 6 read nothing (port 0) but name a broker: a name with a slash, a prefix with +,
  // and a broker without a port are each logged as not published.
  b.AddSource("4", "Bad/Name", "0", {"MqttBroker:String=" + Broker()});
  b.AddSource("5", "Plus", "0", {"MqttBroker:String=" + Broker(), "MqttPrefix:String=telvane/+"});
  b.AddSource("6", "NoPort", "0", {"MqttBroker:String=localhost"});
  b.Start();
  const std::string text = log.Text();
  EXPECT_NE(text.find("'Wild': port '-4,"), std::string::npos) << text;
  EXPECT_NE(text.find("' is missing, invalid or has wildcards"), std::string::npos) << text;
  EXPECT_NE(text.find("'Middle': port"), std::string::npos) << text;
  EXPECT_NE(text.find("MqttPasswords\\nosuchpassword does not exist"), std::string::npos) << text;
  EXPECT_NE(text.find("'Bad/Name': not published"), std::string::npos) << text;
  EXPECT_NE(text.find("'Plus': not published"), std::string::npos) << text;
  EXPECT_NE(text.find("'NoPort': not published"), std::string::npos) << text;
  EXPECT_EQ(b.Status("1"), "Not Connected");
  // None of the six sources gets a publisher.
  for (int i = 0; i < b.sources->Count(); ++i) EXPECT_EQ(b.sources->At(i)->Publisher(), nullptr);
}

TEST_F(MqttFanoutTest, ASourceThatReadsItsOwnTopicIsNotPublishedAndSaysSo) {
  CapturedLog log;
  Instance b(home);
  // Loop publishes under telvane and reads its own per-definition topics; Echo reads its own raw
  // topic. Mirror reads Loop's topics but publishes under mirror, so only Mirror is published.
  b.AddSource("1", "Loop", MqttSpec("telvane/Loop/+"),
              {"MqttBroker:String=" + Broker(), "MqttPrefix:String=telvane"});
  b.AddSource("2", "Echo", MqttSpec("telvane/Echo/raw"),
              {"MqttBroker:String=" + Broker(), "MqttPrefix:String=telvane"});
  b.AddSource("3", "Mirror", MqttSpec("telvane/Loop/+"),
              {"MqttBroker:String=" + Broker(), "MqttPrefix:String=mirror"});
  b.Start();
  const std::string text = log.Text();
  EXPECT_NE(text.find("'Loop': not published while it reads 'telvane/Loop/+', its own topic"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("'Echo': not published while it reads 'telvane/Echo/raw'"),
            std::string::npos);
  EXPECT_EQ(text.find("'Mirror': not published"), std::string::npos);
  KMqttClient::Options options;
  options.host = "127.0.0.1";
  options.port = broker.Port();
  KMqttClient sender(options);
  ASSERT_TRUE(PollUntil({&b}, [&] {
    sender.Process();
    return sender.Connected() && b.Status("1") == "Running" && b.Status("3") == "Running" &&
           b.sources->At(2)->Publisher()->Client().Connected();
  }));
  const std::string message = R"({"definition":"Result","fields":{"Lane":"1","Name":"Ann"}})";
  // QoS 1, not retained: Loop and Mirror each deliver it once.
  sender.Publish("telvane/Loop/Result", message.data(), static_cast<int>(message.size()), 1, false);
  // Once on Loop and once on Mirror, and never again.
  ASSERT_TRUE(PollUntil({&b}, [&] {
    sender.Process();
    return b.got.size() >= 2;
  }));
  // Mirror republishes once, under mirror where no source reads. The one-second poll must then
  // time out with no third packet.
  const size_t published = b.sources->At(2)->Publisher()->Client().Published();
  EXPECT_EQ(published, 1u);
  EXPECT_FALSE(PollUntil(
      {&b}, [&] { return b.got.size() > 2; }, 1));
}

TEST_F(MqttFanoutTest, FieldMessagesThatDoNotFitAreLoggedAndTheGoodOnesStillCount) {
  CapturedLog log;
  Instance b(home);
  b.AddSource("1", "Fields", MqttSpec("venue/Pool/+"));
  b.Start();
  KMqttClient::Options options;
  options.host = "127.0.0.1";
  options.port = broker.Port();
  KMqttClient sender(options);
  ASSERT_TRUE(PollUntil({&b}, [&] {
    sender.Process();
    return sender.Connected() && b.Status("1") == "Running";
  }));
  const auto send = [&](const std::string& topic, const std::string& text) {
    sender.Publish(topic, text.data(), static_cast<int>(text.size()), 1, false);
  };
  // The first four are rejected: not JSON, an unknown definition, no fields object, and raw bytes
  // on the raw topic. Only the fifth, with a numeric Name, counts.
  send("venue/Pool/Result", "not json");
  send("venue/Pool/Result", R"({"definition":"Nope","fields":{}})");
  send("venue/Pool/Result", R"({"definition":"Result"})");
  send("venue/Pool/raw", "\x02R1Ignored             \x03");
  send("venue/Pool/Result", R"({"definition":"Result","fields":{"Lane":"7","Name":5}})");
  ASSERT_TRUE(PollUntil({&b}, [&] {
    sender.Process();
    return b.got.size() == 1;
  }));
  // A field that is no text keeps its value; the raw topic is not fields.
  EXPECT_EQ(b.got[0], "0:Result:7:");
  const std::string text = log.Text();
  EXPECT_NE(text.find("not a field message"), std::string::npos) << text;
  EXPECT_NE(text.find("the script has no definition 'Nope'"), std::string::npos) << text;
}

// The status follows the broker: Running, then Not Connected with a connection lost log line after
// the stop, then Running again once the broker restarts.
TEST_F(MqttFanoutTest, ALostBrokerShowsInTheStatusAndTheLogUntilItIsBack) {
  CapturedLog log;
  Instance b(home);
  b.AddSource("1", "Board", MqttSpec("venue/Pool/raw"));
  b.Start();
  ASSERT_TRUE(PollUntil({&b}, [&] { return b.Status("1") == "Running"; }));
  broker.Stop();
  ASSERT_TRUE(PollUntil({&b}, [&] { return b.Status("1") == "Not Connected"; }));
  EXPECT_NE(log.Text().find("connection lost"), std::string::npos) << log.Text();
  ASSERT_TRUE(broker.Restart());
  EXPECT_TRUE(PollUntil({&b}, [&] { return b.Status("1") == "Running"; }));
}

}  // namespace
