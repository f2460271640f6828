// Two and three real programs fed from one console through a real broker:
// A reads the console and publishes, B and a late C read A's field messages
// and publish what they show under prefixes of their own, which the test
// reads back as the values each board holds.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/k_wait_set.h"
#include "ports/k_mqtt_client.h"
#include "ports/k_socket.h"
#include "test_home.h"
#include "tests/ports/loopback.h"
#include "tests/support/mosquitto_broker.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kScript[] =
    ";;Results\r\n"
    "header=\\02,length=1\r\n"
    "trailer=\\03,length=1\r\n"
    "textfield=Lane,length=1\r\n"
    "textfield=Name,stop=\\2c\r\n";

std::string Packet(const std::string& body) {
  return "\x02" + body + "\x03";
}

// A program on a home of its own with one source named Pool.
class Program {
 public:
  Program(const std::string& port, const std::string& broker, const std::string& prefix) {
    TestHome::WriteFile(home_.InHome("Timer.rss"), kScript);
    std::string profile = "Registry Version: 1.00\n\\Sources\\:,1=\n\\Sources\\1\\:,1=\n";
    profile += "\\Sources\\1\\Name:String,1=Pool\n\\Sources\\1\\Script:String,1=Timer.rss\n";
    profile += "\\Sources\\1\\SerialPort:String,1=" + port + "\n";
    profile += "\\Sources\\1\\CharMode:Int,1,,=0\n";
    profile += "\\Sources\\1\\MqttBroker:String,1=" + broker + "\n";
    profile += "\\Sources\\1\\MqttPrefix:String,1=" + prefix + "\n";
    TestHome::WriteFile(home_.InHome("telvane.cfg"), profile);
    pid_ = fork();
    if (pid_ == 0) {
      execl(TELVANE_PROGRAM, TELVANE_PROGRAM, "--home", home_.Home().c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Program() { Stop(); }
  int Stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string Log() const { return TestHome::ReadFile(home_.InHome("telvane.log")); }

 private:
  TestHome home_;
  pid_t pid_ = -1;
};

// Watches the field messages of every prefix: "Lane:Name" in arrival order.
class Watcher {
 public:
  explicit Watcher(int port) {
    KMqttClient::Options options;
    options.host = "127.0.0.1";
    options.port = port;
    options.keepSession = true;
    client_ = std::make_unique<KMqttClient>(options);
    client_->SetMessageSink(
        [this](const std::string& topic, const uint8_t* payload, int length, bool) {
          const auto message =
              nlohmann::json::parse(std::string(payload, payload + length), nullptr, false);
          if (message.is_discarded()) return;
          const std::string prefix = topic.substr(0, topic.find('/'));
          seen[prefix].push_back(message["fields"]["Lane"].get<std::string>() + ":" +
                                 message["fields"]["Name"].get<std::string>());
        });
    client_->Subscribe("+/Pool/Results", 1);
  }
  // Runs the connection until `done`; false at the deadline.
  bool Until(const std::function<bool()>& done, int seconds = 30) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (Clock::now() > deadline) return false;
      KWaitSet set;
      client_->AddWaits(set);
      std::vector<pollfd> fds = set.Descriptors();
      ::poll(fds.data(), fds.size(), 20);
      client_->Process();
    }
    return true;
  }
  bool Connected() const { return client_->Connected(); }

  std::map<std::string, std::vector<std::string>> seen;

 private:
  std::unique_ptr<KMqttClient> client_;
};

}  // namespace

TEST(TelvaneMqtt, ProgramsShowTheConsolesValuesThroughTheBrokerLateOnesAtOnceAndAfterARestart) {
  ASSERT_TRUE(KSocket::StartNetwork());
  MosquittoBroker broker;
  ASSERT_TRUE(broker.Running());
  const std::string at = "127.0.0.1," + std::to_string(broker.Port());
  Watcher watcher(broker.Port());
  ASSERT_TRUE(watcher.Until([&] { return watcher.Connected(); }));

  const int listener = Loopback::Listener(0);
  ASSERT_GE(listener, 0);
  Program a("-1,127.0.0.1," + std::to_string(Loopback::PortOf(listener)), at, "venue");
  Program b("-4," + at + ",venue/Pool/+", at, "boardB");
  const int console = Loopback::Accept(listener, std::chrono::seconds(30));
  ASSERT_GE(console, 0);
  // B is reading once its own connection is up, which its log says.
  ASSERT_TRUE(watcher.Until([&] {
    const std::string log = b.Log();
    return log.find("reading 'venue/Pool/+'") != std::string::npos &&
           log.find("publishing 'boardB/Pool") != std::string::npos;
  })) << b.Log();

  ASSERT_TRUE(Loopback::SendAll(console, Packet("1Ann,") + "noise" + Packet("2Bob,")));
  ASSERT_TRUE(Loopback::SendAll(console, Packet("3Cid,")));
  const std::vector<std::string> first{"1:Ann", "2:Bob", "3:Cid"};
  ASSERT_TRUE(watcher.Until([&] { return watcher.seen["boardB"].size() >= 3; }))
      << a.Log() << b.Log();
  EXPECT_EQ(watcher.seen["venue"], first);
  EXPECT_EQ(watcher.seen["boardB"], first);

  // C starts after the packets and shows the last values without a new one.
  Program c("-4," + at + ",venue/Pool/+", at, "boardC");
  ASSERT_TRUE(watcher.Until([&] { return !watcher.seen["boardC"].empty(); })) << c.Log();
  EXPECT_EQ(watcher.seen["boardC"], std::vector<std::string>{"3:Cid"});
  EXPECT_EQ(c.Stop(), 0);

  // The broker goes down and comes back: what the console sends from then
  // on reaches B, every packet in order.
  ASSERT_TRUE(broker.Restart());
  std::vector<std::string> after;
  for (int i = 0; i < 20; ++i) {
    const std::string name = "R" + std::to_string(i);
    ASSERT_TRUE(Loopback::SendAll(console, Packet(std::to_string(i % 10) + name + ",")));
    after.push_back(std::to_string(i % 10) + ":" + name);
  }
  ASSERT_TRUE(watcher.Until([&] { return watcher.seen["boardB"].size() >= 3 + after.size(); }, 60))
      << b.Log();
  std::vector<std::string> tail(watcher.seen["boardB"].begin() + 3, watcher.seen["boardB"].end());
  EXPECT_EQ(tail, after);
  EXPECT_NE(a.Log().find("connection lost"), std::string::npos) << a.Log();
  EXPECT_NE(b.Log().find("connection lost"), std::string::npos) << b.Log();
  EXPECT_EQ(a.Stop(), 0);
  EXPECT_EQ(b.Stop(), 0);
  ::close(console);
  ::close(listener);
}
