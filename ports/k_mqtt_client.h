#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

class KWaitSet;
struct mosquitto;
struct mosquitto_message;

// One connection to an MQTT broker, driven from the main loop without a
// thread of its own: its socket goes into the wait set, Process does the
// reading, writing and keep-alive, and a lost broker is tried again after a
// back-off that doubles up to kMaxBackoffMs. Subscriptions are made again on
// every connect that did not find its session kept by the broker. QoS 1 messages published while
// the broker is away wait in the library and go out once it is back; at most kMaxPending of them
// are unacknowledged at a time, and what comes beyond is dropped and counted, so a dead broker
// never grows the program without limit.
class KMqttClient {
 public:
  // MQTT's own limit is 256 MB; a results feed never needs more than this.
  static constexpr int kMaxPayload = 1 << 20;

  struct Options {
    std::string host;
    int port = 1883;
    std::string user;
    std::string password;
    // TLS, the broker checked against the system's certificate authorities.
    bool tls = false;
    std::string caPath = "/etc/ssl/certs";
    // Empty: one made from the host name, the process and a counter.
    std::string clientId;
    // A subscriber keeps its session on the broker (clean session off), so
    // a broker with persistence queues its QoS 1 messages while it is away.
    bool keepSession = false;
    int keepAliveS = 10;
    // Larger messages are not sent.
    int maxPayload = kMaxPayload;
  };
  enum class State { kDisconnected, kConnecting, kConnected };
  using MessageSink = std::function<void(const std::string& topic, const uint8_t* payload,
                                         int length, bool retained)>;
  // Told of every change of state, with a line for the log; a loss for the
  // same reason as the last one is not told again until a connect.
  using StateSink = std::function<void(State state, const std::string& why)>;

  static constexpr int kFirstBackoffMs = 250;
  static constexpr int kMaxBackoffMs = 10000;
  static constexpr int kMaxPending = 10000;

  explicit KMqttClient(Options options);
  ~KMqttClient();
  KMqttClient(const KMqttClient&) = delete;
  KMqttClient& operator=(const KMqttClient&) = delete;

  void SetMessageSink(MessageSink sink) { messageSink_ = std::move(sink); }
  void SetStateSink(StateSink sink) { stateSink_ = std::move(sink); }
  // Logs each connection ("connected, <doing>") and each loss ("<reason>
  // (<whileAway>)") under the broker's address, in place of a state sink.
  void LogStateChanges(const std::string& doing, const std::string& whileAway);

  // Kept and made again after every reconnect.
  void Subscribe(const std::string& topic, int qos = 1);
  // False when the message was dropped (too many pending, too large, or a
  // QoS 0 message while disconnected).
  bool Publish(const std::string& topic, const void* payload, int length, int qos, bool retain);

  // Connects at first call; afterwards reads, writes, pings, reconnects.
  void Process();
  void AddWaits(KWaitSet& set) const;

  State CurrentState() const { return state_; }
  bool Connected() const { return state_ == State::kConnected; }
  int Pending() const { return static_cast<int>(pending_.size()); }
  uint64_t Dropped() const { return dropped_; }
  uint64_t Published() const { return published_; }
  const Options& Settings() const { return options_; }
  // "host:port" for the log.
  std::string Where() const;

  // Whether `topic` may be published to (no wildcards, valid UTF-8, ...).
  static bool IsPlainTopic(const std::string& topic);
  // Whether `topic` is a valid subscription (wildcards allowed).
  static bool IsSubscription(const std::string& topic);
  static std::string MakeClientId();

 private:
  static void OnConnect(mosquitto* m, void* self, int rc, int flags);
  static void OnDisconnect(mosquitto* m, void* self, int rc);
  static void OnPublish(mosquitto* m, void* self, int mid);
  static void OnMessage(mosquitto* m, void* self, const mosquitto_message* message);

  void StartConnect(int64_t nowMs);
  void Lost(const std::string& why, int64_t nowMs);
  void SetState(State state, const std::string& why);

  Options options_;
  mosquitto* mosq_ = nullptr;
  State state_ = State::kDisconnected;
  bool started_ = false;
  int backoffMs_ = kFirstBackoffMs;
  int64_t nextTryMs_ = 0;
  int64_t connectStartMs_ = 0;
  // Message ids of QoS 1 messages the broker has not acknowledged.
  std::unordered_set<int> pending_;
  uint64_t dropped_ = 0;
  uint64_t published_ = 0;
  std::string lastWhy_;
  std::vector<std::pair<std::string, int>> subscriptions_;
  MessageSink messageSink_;
  StateSink stateSink_;
};
