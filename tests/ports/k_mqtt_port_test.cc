/*
 * Tests the MQTT source port against a local Mosquitto broker: reading the spec, building the port
 * from the source menu, passing payload bytes through in order, dropping oversized messages,
 * retrying after a refused login or a TLS mismatch, recovering from a broker restart, and serving
 * many readers at once. Most tests pair a KMqttPort with a publishing KMqttClient on the same
 * broker and drive both through PumpUntil. In each round, a collect callback adds both ends' waits
 * to a KWaitSet and a pass callback processes the publisher and drains the port into a string.
 * Each data test first pumps until the port is open and the publisher is connected, and only then
 * publishes.
 */
#include "ports/k_mqtt_port.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ports/k_mqtt_client.h"
#include "ports/k_port_menus.h"
#include "ports/k_socket.h"
#include "tests/base/captured_log.h"
#include "tests/ports/mqtt_pump.h"
#include "tests/support/mosquitto_broker.h"

namespace {

KString Spec(const MosquittoBroker& broker, const std::string& topic) {
  KString spec(u"-4,127.0.0.1,");
  spec.AppendInt(broker.Port());
  spec.Append(u',');
  spec.AppendUtf8(topic);
  return spec;
}

// Options for a client on the same loopback broker; every other option keeps its default, and the
// oversized-message test raises maxPayload on a copy of these.
KMqttClient::Options At(const MosquittoBroker& broker) {
  KMqttClient::Options options;
  options.host = "127.0.0.1";
  options.port = broker.Port();
  return options;
}

// Reads everything waiting on the port into `into`.
void Drain(KMqttPort& port, std::string& into) {
  // The loop ends when ReadAvailable returns 0, so the block size limits only a single read, not
  // how much is drained in total.
  char block[4096];
  while (const int count = port.ReadAvailable(block, sizeof block)) into.append(block, count);
}

// Starts networking before each test; the MqttSpecTest cases only parse text and do not use this
// fixture.
class MqttPortTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(KSocket::StartNetwork()); }
};

// A port reading `topic` and a client publishing on the same broker, pumped
// together: each pass lets the client work and reads what reached the port.
struct FeedPair {
  // The spec result is stored rather than asserted because a constructor cannot use ASSERT;
  // Connect turns a refused spec into a failure.
  FeedPair(const MosquittoBroker& broker, const std::string& topic) : publisher(At(broker)) {
    specTaken = port.SetSpec(Spec(broker, topic));
  }
  // Copying is deleted because collect and pass capture this, so a copy would still drive the
  // original's port and publisher.
  FeedPair(const FeedPair&) = delete;
  FeedPair& operator=(const FeedPair&) = delete;
  bool Pump(const std::function<bool()>& done) { return PumpUntil(collect, pass, done); }
  bool Connect() {
    // If the spec was refused, the && skips the pump entirely; otherwise it pumps until both the
    // port is open and the publisher is connected.
    return specTaken && Pump([&] { return port.IsOpen() && publisher.Connected(); });
  }

  KMqttPort port;
  KMqttClient publisher;
  std::string got;
  bool specTaken = false;
  // Puts both ends' waits into one set, so a pump round can sleep until either end has work.
  const std::function<void(KWaitSet&)> collect = [this](KWaitSet& set) {
    port.AddWaits(set);
    publisher.AddWaits(set);
  };
  // The publisher is processed first so that its pending sends go out, and then whatever has
  // reached the port is appended to got.
  const std::function<void()> pass = [this] {
    publisher.Process();
    Drain(port, got);
  };
};

TEST(MqttSpecTest, ReadsTheBrokerTheTopicAndTheOptions) {
  KMqttSpec spec;
  KString problem;
  ASSERT_TRUE(KMqttSpec::Parse(KString(u"-4,broker.local,1883,venue/pool/raw"), spec, problem));
  EXPECT_EQ(spec.host, "broker.local");
  EXPECT_EQ(spec.port, 1883);
  EXPECT_EQ(spec.topic, "venue/pool/raw");
  EXPECT_FALSE(spec.fields);
  EXPECT_FALSE(spec.tls);

  // Seven tokens: the fifth and sixth become user and passwordName, and "mqtts" sets tls. This
  // topic holds a "+" and still parses, unlike the four-token specs the next test refuses.
  ASSERT_TRUE(KMqttSpec::Parse(KString(u"-4,broker,8883,telvane/Pool/+,board,poolpw,mqtts"), spec,
                               problem));
  EXPECT_TRUE(spec.fields);
  EXPECT_TRUE(spec.tls);
  EXPECT_EQ(spec.user, "board");
  EXPECT_EQ(spec.passwordName, "poolpw");
}

TEST(MqttSpecTest, RefusesWildcardsWhereOneFeedIsMeantAndSaysWhy) {
  KMqttSpec spec;
  for (const char16_t* text : {u"-4,b,1883,venue/#", u"-4,b,1883,venue/+/raw", u"-4,b,1883,+",
                               u"-4,b,1883,#", u"-4,b,1883,", u"-4,b,1883"}) {
    KString problem;
    EXPECT_FALSE(KMqttSpec::Parse(KString(text), spec, problem)) << KString(text).ToUtf8();
    EXPECT_NE(problem.ToUtf8().find("plain topic"), std::string::npos) << problem.ToUtf8();
  }
  KString problem;
  EXPECT_FALSE(KMqttSpec::Parse(KString(u"-4,,1883,t"), spec, problem));
  EXPECT_NE(problem.ToUtf8().find("host"), std::string::npos);
  // A port above 65535 fails, and so does a last option of "tls" in place of "mqtts".
  EXPECT_FALSE(KMqttSpec::Parse(KString(u"-4,b,99999,t"), spec, problem));
  EXPECT_FALSE(KMqttSpec::Parse(KString(u"-4,b,1883,t,u,p,tls"), spec, problem));
  EXPECT_FALSE(KMqttClient::IsPlainTopic("a/+"));
  EXPECT_TRUE(KMqttClient::IsPlainTopic("a/b c/raw"));
}

TEST_F(MqttPortTest, TheSourceMenuMakesTheMqttPortAndItsPasswordComesFromTheLookup) {
  KPortSettings settings;
  // The lookup writes "secret" whatever the name, but it returns true only for "pw". The refusal
  // of "missing" therefore depends on the return value, not on the string that was written.
  settings.mqttPassword = [](const std::string& name, std::string& password) {
    password = "secret";
    return name == "pw";
  };
  KStreamMenu menu;
  KPortMenus::BuildSourceMenu(menu, settings);
  // With nullptr as the current port, Make always builds a new object.
  std::unique_ptr<KStream> port = menu.Make(KString(u"-4,127.0.0.1,1,t,user,pw"), nullptr);
  ASSERT_NE(dynamic_cast<KMqttPort*>(port.get()), nullptr);
  EXPECT_TRUE(port->SetSpec(KString(u"-4,127.0.0.1,1,t,user,pw")));
  // A password setting that does not exist is not an empty password.
  EXPECT_FALSE(port->SetSpec(KString(u"-4,127.0.0.1,1,t,user,missing")));
}

TEST_F(MqttPortTest, ReadsThePayloadsOfOneTopicInOrderAsItsBytes) {
  MosquittoBroker broker;
  ASSERT_TRUE(broker.Running());
  FeedPair feed(broker, "venue/feed");
  ASSERT_TRUE(feed.Connect());
  KMqttClient& publisher = feed.publisher;
  std::string& got = feed.got;
  const auto& collect = feed.collect;
  const auto& pass = feed.pass;

  std::string sent;
  for (int i = 0; i < 500; ++i) {
    // Each block is 0x01, 'P', the decimal index, then 0x04; for i = 12 that is "\x01P12\x04".
    // Blocks for i = 0, 7, 14 and so on also end in a zero byte.
    std::string block =
        "\x01"
        "P" +
        std::to_string(i) + "\x04";
    if (i % 7 == 0) block.push_back('\0');  // payloads are bytes, not strings
    sent += block;
    ASSERT_TRUE(
        publisher.Publish("venue/feed", block.data(), static_cast<int>(block.size()), 1, false));
    // Another topic on the same broker is not this feed.
    publisher.Publish("venue/other", "x", 1, 1, false);
  }
  // The pump stops once at least as many bytes have arrived as were sent; the exact comparison
  // then catches any reordering, loss or bytes leaking in from "venue/other".
  EXPECT_TRUE(PumpUntil(collect, pass, [&] { return got.size() >= sent.size(); }));
  EXPECT_EQ(got, sent);
}

TEST_F(MqttPortTest, OversizedMessagesAreDroppedWithALogLineAndTheFeedGoesOn) {
  CapturedLog log;
  MosquittoBroker broker;
  ASSERT_TRUE(broker.Running());
  FeedPair feed(broker, "feed");
  ASSERT_TRUE(feed.Connect());
  KMqttPort& port = feed.port;
  KMqttClient& publisher = feed.publisher;
  std::string& got = feed.got;
  const auto& collect = feed.collect;
  const auto& pass = feed.pass;
  // Too large for the client to send at all.
  const std::string huge(KMqttClient::kMaxPayload + 1, 'x');
  // The client refuses a payload one byte over kMaxPayload before sending it, and counts it as
  // dropped.
  EXPECT_FALSE(publisher.Publish("feed", huge.data(), static_cast<int>(huge.size()), 1, false));
  EXPECT_EQ(publisher.Dropped(), 1u);
  // Sent by someone else's client, too large for the port to take.
  KMqttClient::Options options = At(broker);
  options.maxPayload = 2 * KMqttClient::kMaxPayload;
  KMqttClient other(options);
  ASSERT_TRUE(PumpUntil([&](KWaitSet& set) { other.AddWaits(set); }, [&] { other.Process(); },
                        [&] { return other.Connected(); }));
  other.Publish("feed", "before", 6, 1, false);
  // larger is kMaxPayload + 2 bytes: within other's doubled limit, so it is sent, but over what
  // the port takes.
  const std::string larger = huge + "y";
  EXPECT_TRUE(other.Publish("feed", larger.data(), static_cast<int>(larger.size()), 1, false));
  other.Publish("feed", "after", 5, 1, false);
  EXPECT_TRUE(PumpUntil(
      [&](KWaitSet& set) {
        collect(set);
        other.AddWaits(set);
      },
      [&] {
        other.Process();
        pass();
      },
      [&] { return got.size() >= 11; }));
  EXPECT_EQ(got, "beforeafter");
  EXPECT_EQ(port.DroppedMessages(), 1u);
  EXPECT_NE(log.Text().find("message too large"), std::string::npos) << log.Text();
}

TEST_F(MqttPortTest, ABrokerThatRefusesTheLoginIsLoggedAndTriedAgainWithoutACrash) {
  CapturedLog log;
  // This broker refuses anonymous logins, and the spec carries no user, so every connection
  // attempt is refused.
  MosquittoBroker broker(MosquittoBroker::Options{.allowAnonymous = false});
  ASSERT_TRUE(broker.Running());
  KMqttPort port;
  ASSERT_TRUE(port.SetSpec(Spec(broker, "feed")));
  // The pass callback only queries IsOpen and discards the result; the loop ends when the log
  // mentions "refused".
  ASSERT_TRUE(PumpUntil([&](KWaitSet& set) { port.AddWaits(set); }, [&] { port.IsOpen(); },
                        [&] { return log.Text().find("refused") != std::string::npos; }));
  EXPECT_FALSE(port.IsOpen());
  EXPECT_NE(log.Text().find("trying again"), std::string::npos) << log.Text();
  // Tried again later, not in a tight loop: the next try is in the future.
  KWaitSet set;
  port.AddWaits(set);
  ASSERT_TRUE(set.HasDeadline());
  // The next attempt must be strictly later than now and no later than kMaxBackoffMs from now.
  EXPECT_GT(set.DeadlineMs(), KWaitSet::NowMs());
  EXPECT_LE(set.DeadlineMs(), KWaitSet::NowMs() + KMqttClient::kMaxBackoffMs);
}

TEST_F(MqttPortTest, ATlsPortOnAPlainListenerIsLoggedOnceAndTriedAgain) {
  CapturedLog log;
  MosquittoBroker broker;
  ASSERT_TRUE(broker.Running());
  KMqttPort tls;
  ASSERT_TRUE(tls.SetSpec(Spec(broker, "feed,,,mqtts")));
  EXPECT_TRUE(tls.Spec().tls);
  // Four tries at least (0.25 + 0.5 + 1 s apart).
  const auto start = KWaitSet::NowMs();
  ASSERT_TRUE(PumpUntil([&](KWaitSet& set) { tls.AddWaits(set); }, [&] { tls.IsOpen(); },
                        [&] { return KWaitSet::NowMs() - start > 2000; }));
  EXPECT_FALSE(tls.IsOpen());
  const std::string text = log.Text();
  // The first failure is found here; the second search starts just past it and must find no other
  // "cannot connect", so repeated identical failures are logged once.
  const size_t first = text.find("cannot connect: A TLS error");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find("cannot connect", first + 1), std::string::npos) << text;
}

TEST_F(MqttPortTest, BothEndsComeBackAfterTheBrokerRestartsAndNothingSentAfterItIsLost) {
  CapturedLog log;
  MosquittoBroker broker;
  ASSERT_TRUE(broker.Running());
  FeedPair feed(broker, "feed");
  ASSERT_TRUE(feed.Connect());
  KMqttPort& port = feed.port;
  KMqttClient& publisher = feed.publisher;
  std::string& got = feed.got;
  const auto& collect = feed.collect;
  const auto& pass = feed.pass;
  publisher.Publish("feed", "A", 1, 1, false);
  ASSERT_TRUE(PumpUntil(collect, pass, [&] { return got == "A"; }));

  // The restart happens before either end has noticed, so the 100 publishes below are issued while
  // the connection is down.
  ASSERT_TRUE(broker.Restart());
  // Sent at once, before either end noticed: the publisher keeps them until
  // it is back, and the broker kept the reader's subscription.
  std::string sent;
  for (int i = 0; i < 100; ++i) {
    const std::string block = "<" + std::to_string(i) + ">";
    sent += block;
    EXPECT_TRUE(publisher.Publish("feed", block.data(), static_cast<int>(block.size()), 1, false));
  }
  EXPECT_TRUE(PumpUntil(
      collect, pass, [&] { return got.size() >= sent.size() + 1; }, 30));
  EXPECT_EQ(got, "A" + sent);
  EXPECT_TRUE(port.IsOpen());
  // Both the ordering check above and this log line must hold: the loss was seen and logged, and
  // the feed still came back complete.
  EXPECT_NE(log.Text().find("connection lost"), std::string::npos) << log.Text();
}

TEST_F(MqttPortTest, FiftyReadersOfOneTopicEachGetEveryMessage) {
  MosquittoBroker broker;
  ASSERT_TRUE(broker.Running());
  constexpr int kReaders = 50;
  constexpr int kMessages = 200;
  std::vector<std::unique_ptr<KMqttPort>> ports;
  std::vector<std::string> got(kReaders);
  for (int i = 0; i < kReaders; ++i) {
    ports.push_back(std::make_unique<KMqttPort>());
    ASSERT_TRUE(ports.back()->SetSpec(Spec(broker, "venue/board")));
  }
  KMqttClient publisher(At(broker));
  const auto collect = [&](KWaitSet& set) {
    for (const auto& port : ports) port->AddWaits(set);
    publisher.AddWaits(set);
  };
  const auto pass = [&] {
    publisher.Process();
    for (int i = 0; i < kReaders; ++i) Drain(*ports[i], got[i]);
  };
  const auto allOpen = [&] {
    for (const auto& port : ports)
      if (!port->IsOpen()) return false;
    return publisher.Connected();
  };
  // All 50 ports must be subscribed before anything is published; a message published earlier
  // would not reach a late reader.
  ASSERT_TRUE(PumpUntil(collect, pass, allOpen, 20));
  std::string sent;
  for (int i = 0; i < kMessages; ++i) {
    // Blocks are "0;", "1;", … "199;", so each reader's string must equal sent exactly, in order.
    const std::string block = std::to_string(i) + ";";
    sent += block;
    ASSERT_TRUE(
        publisher.Publish("venue/board", block.data(), static_cast<int>(block.size()), 1, false));
  }
  const auto allGot = [&] {
    for (const std::string& text : got)
      if (text.size() < sent.size()) return false;
    return true;
  };
  EXPECT_TRUE(PumpUntil(collect, pass, allGot, 30));
  for (int i = 0; i < kReaders; ++i) EXPECT_EQ(got[i], sent) << "reader " << i;
}

}  // namespace
