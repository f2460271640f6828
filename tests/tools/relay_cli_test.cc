// telvane-cli relay run as the headless machine beside the console runs it:
// a feed on a port comes out of the broker, in order, on exactly the topic.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ports/k_mqtt_port.h"
#include "ports/k_socket.h"
#include "tests/ports/loopback.h"
#include "tests/ports/mqtt_pump.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/support/temp_home.h"
#include "tests/tools/cli_process.h"

namespace {

// The tool with its standard output and error in files of `dir`.
pid_t Spawn(const std::vector<std::string>& args, const TempHome& dir) {
  // Both files are opened with "w" on each spawn, so each run replaces the previous run's output.
  return SpawnCli(args, dir.File("out"), dir.File("err"));
}

std::string Read(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(Relay, PublishesAPortsFeedInOrderToExactlyTheTopic) {
  ASSERT_TRUE(KSocket::StartNetwork());
  MosquittoBroker broker;
  ASSERT_TRUE(broker.Running());
  TempHome dir;
  // The console serves its feed; the relay connects to it.
  const int listener = Loopback::Listener(0);
  ASSERT_GE(listener, 0);
  KMqttPort reader;
  // `-4` subscribes to the exact topic the relay publishes to, and it is opened before the relay
  // starts so the relay's first messages find a subscriber.
  ASSERT_TRUE(reader.SetSpec(
      KString(("-4,127.0.0.1," + std::to_string(broker.Port()) + ",venue/pool/console").c_str())));
  const auto collect = [&](KWaitSet& set) { reader.AddWaits(set); };
  std::string got;
  const auto pass = [&] {
    char block[4096];
    while (const int n = reader.ReadAvailable(block, sizeof block)) got.append(block, n);
  };
  // PumpUntil runs the reader's waits and drains it between checks until the condition holds.
  ASSERT_TRUE(PumpUntil(collect, pass, [&] { return reader.IsOpen(); }));

  const pid_t relay =
      Spawn({"relay", "-1,127.0.0.1," + std::to_string(Loopback::PortOf(listener)), "--mqtt",
             "127.0.0.1:" + std::to_string(broker.Port()), "--topic", "venue/pool/console"},
            dir);
  // The relay dials the listener, and Accept returns the console's end of that connection.
  const int console = Loopback::Accept(listener, std::chrono::seconds(10));
  ASSERT_GE(console, 0);
  // The feed starts only after the relay reports on stderr that it has connected.
  ASSERT_TRUE(PumpUntil(
      collect, pass, [&] { return Read(dir.File("err")).find("connected") != std::string::npos; }));
  std::string sent;
  for (int i = 0; i < 300; ++i) {
    // Numbered frames such as `\x02R7\x03` make any loss or reordering show up in the comparison.
    const std::string piece = "\x02R" + std::to_string(i) + "\x03";
    sent += piece;
    ASSERT_TRUE(Loopback::SendAll(console, piece));
  }
  EXPECT_TRUE(PumpUntil(collect, pass, [&] { return got.size() >= sent.size(); }));
  EXPECT_EQ(got, sent);
  kill(relay, SIGTERM);
  EXPECT_EQ(FinishCli(relay), 0);
  // After SIGTERM the relay exits 0 and prints the number of bytes it relayed in its output file.
  EXPECT_NE(Read(dir.File("out")).find("\"bytes\":" + std::to_string(sent.size())),
            std::string::npos)
      << Read(dir.File("out"));
  ::close(console);
  ::close(listener);
}

TEST(Relay, RefusesAWildcardTopicAndABadBrokerWithAClearMessage) {
  TempHome dir;
  // A wildcard topic is refused with exit 2 and a message that names wildcards.
  EXPECT_EQ(
      FinishCli(Spawn({"relay", "-1,127.0.0.1,9", "--mqtt", "127.0.0.1:1883", "--topic", "venue/#"},
                   dir)),
      2);
  EXPECT_NE(Read(dir.File("err")).find("wildcards"), std::string::npos) << Read(dir.File("err"));
  // A broker given without :PORT also exits 2, and this spawn truncates err so the check sees only
  // this run's message.
  EXPECT_EQ(FinishCli(Spawn({"relay", "-1,127.0.0.1,9", "--mqtt", "127.0.0.1", "--topic", "t"}, dir)),
            2);
  EXPECT_NE(Read(dir.File("err")).find("HOST:PORT"), std::string::npos) << Read(dir.File("err"));
}
