// telvane-cli relay: publishes what arrives on a port (serial, TCP, UDP),
// block by block and in order, to one MQTT topic at QoS 1, so a headless
// machine beside the console feeds every board that reads the topic.
#include <poll.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/k_wait_set.h"
#include "base/k_x.h"
#include "ports/k_mqtt_client.h"
#include "tools/telvane-cli/cli_port.h"
#include "tools/telvane-cli/command_registry.h"

namespace {

// Holds the values CLI11 parses into in Add; Run reads them afterwards, and one instance is shared
// by both.
struct Options {
  std::string spec;
  std::string broker;
  std::string topic;
  std::string user;
  std::string passwordFile;
  bool tls = false;
  // Zero or less means no time limit: the main loop checks `seconds <= 0` before it looks at the
  // deadline.
  double seconds = 0;
  std::vector<std::string> devices;
} options;

// Resetting to a fresh Options first means each parse starts from the defaults, not from values an
// earlier parse left behind.
CLI::App* Add(CLI::App& app) {
  options = Options{};
  auto* sub = app.add_subcommand("relay", "Publish a port's feed to an MQTT topic as raw bytes");
  sub->add_option("spec", options.spec, "Port specification, e.g. -2,0.0.0.0,2000")->required();
  sub->add_option("--mqtt", options.broker, "Broker, HOST:PORT")->required();
  sub->add_option("--topic", options.topic, "Topic, published to exactly (no wildcards)")
      ->required();
  sub->add_option("--user", options.user, "User name at the broker");
  sub->add_option("--password-file", options.passwordFile,
                  "File whose first line is the user's password");
  sub->add_flag("--tls", options.tls, "TLS, the broker checked against the system's CAs");
  sub->add_option("--seconds", options.seconds, "Stop after this long (default: until stopped)")
      ->check(CLI::Range(0.0, 1e9));
  sub->add_option("--device", options.devices, "COM port device, N=PATH (repeatable)");
  return sub;
}

bool SplitBroker(const std::string& text, std::string& host, int& port) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  host = text.substr(0, colon);
  try {
    size_t used = 0;
    const std::string digits = text.substr(colon + 1);
    // std::stoi throws when there are no digits or the value overflows int; the catch below turns
    // that into false.
    port = std::stoi(digits, &used);
    return used == digits.size() && port >= 1 && port <= 65535;
  } catch (const std::exception&) {
    return false;
  }
}

// Returns 2 for any bad argument or a port that will not open, and 0 once the loop and the drain
// have ended.
int Run() {
  CliWatchStopSignals();
  KMqttClient::Options client;
  if (!SplitBroker(options.broker, client.host, client.port)) {
    std::cerr << "telvane-cli relay: --mqtt wants HOST:PORT with a port 1 to 65535, not "
              << options.broker << "\n";
    return 2;
  }
  if (!KMqttClient::IsPlainTopic(options.topic)) {
    std::cerr << "telvane-cli relay: the topic '" << options.topic
              << "' is invalid or has wildcards (+ or #); a relay publishes to one plain topic\n";
    return 2;
  }
  client.user = options.user;
  client.tls = options.tls;
  if (!options.passwordFile.empty()) {
    std::ifstream in(options.passwordFile);
    // Only the first line becomes the password. An empty file fails, because getline extracts
    // nothing, but an empty first line followed by a newline gives an empty password.
    if (!in || !std::getline(in, client.password)) {
      std::cerr << "telvane-cli relay: cannot read " << options.passwordFile << "\n";
      return 2;
    }
  }
  CliPort port(options.spec, options.devices);
  if (!port.Valid()) {
    std::cerr << "telvane-cli relay: cannot open port " << options.spec << "\n";
    return 2;
  }
  KMqttClient mqtt(client);
  // Only the connected and disconnected states are written to stderr; the reason text comes from
  // the client.
  mqtt.SetStateSink([](KMqttClient::State state, const std::string& why) {
    if (state == KMqttClient::State::kConnected) std::cerr << "telvane-cli relay: connected\n";
    if (state == KMqttClient::State::kDisconnected) {
      std::cerr << "telvane-cli relay: " << why << " (trying again; bytes wait)\n";
    }
  });

  using Clock = std::chrono::steady_clock;
  // Computed even when seconds is 0; the loop condition then ignores it.
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(options.seconds));
  int64_t bytes = 0;
  int64_t messages = 0;
  uint64_t reportedDrops = 0;
  // One 64 KiB buffer is reused for every read, so each published message holds at most 65536
  // bytes.
  std::vector<uint8_t> block(65536);
  while (!CliStopRequested() && (options.seconds <= 0 || Clock::now() < end)) {
    KWaitSet set;
    port.Stream().CollectWaits(set);
    mqtt.AddWaits(set);
    std::vector<pollfd> fds = set.Descriptors();
    // A negative timeout counts as unbounded here and is clamped like any value above 100 ms.
    int timeout = set.TimeoutMs(KWaitSet::NowMs());
    // Signals and --seconds are checked at least this often.
    if (timeout < 0 || timeout > 100) timeout = 100;
    ::poll(fds.data(), fds.size(), timeout);
    // Runs whether poll woke on a descriptor or timed out.
    mqtt.Process();
    // Until the port has a peer nothing is read, but the MQTT client is still serviced on every
    // pass.
    if (!port.IsOpen()) continue;
    try {
      // Capped at 64 reads of up to 64 KiB each (4 MiB), after which control returns to poll and
      // the MQTT client is processed again.
      for (int round = 0; round < 64; ++round) {
        const int count = port.Stream().ReadAvailable(block.data(), static_cast<int>(block.size()));
        if (count <= 0) break;
        // Each read becomes one QoS 1 message, not retained, so block boundaries follow the reads
        // and not the source's framing.
        mqtt.Publish(options.topic, block.data(), count, 1, false);
        bytes += count;
        ++messages;
      }
    } catch (const KX& error) {
      std::cerr << "telvane-cli relay: read error " << error.Code() << "\n";
    }
    // Dropped() is a running total, so a line is logged only when it has grown since the last
    // report.
    if (mqtt.Dropped() != reportedDrops) {
      reportedDrops = mqtt.Dropped();
      std::cerr << "telvane-cli relay: " << reportedDrops
                << " blocks dropped so far (the broker is away too long)\n";
    }
  }
  // What the broker has not acknowledged yet gets a moment to go out.
  const auto drainUntil = Clock::now() + std::chrono::seconds(2);
  // Ends at 2 seconds, when nothing is pending, or at once when the connection is gone.
  while (mqtt.Pending() > 0 && mqtt.Connected() && Clock::now() < drainUntil) {
    KWaitSet set;
    mqtt.AddWaits(set);
    std::vector<pollfd> fds = set.Descriptors();
    ::poll(fds.data(), fds.size(), 10);
    mqtt.Process();
  }
  // The summary goes to stdout as one JSON line; unacknowledged is whatever is still pending after
  // the drain.
  std::cout << nlohmann::json{{"type", "relay"},
                              {"topic", options.topic},
                              {"bytes", bytes},
                              {"messages", messages},
                              {"unacknowledged", mqtt.Pending()},
                              {"dropped", mqtt.Dropped()}}
                   .dump()
            << "\n";
  // Returns 0 even when blocks were dropped or left unacknowledged.
  return 0;
}

// The namespace-scope registration binds the name "relay" to Add and Run.
const CliRegistration registration{{"relay", Add, Run}};

}  // namespace
