#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/k_log_throttle.h"
#include "base/k_stream.h"
#include "ports/k_mqtt_client.h"

// What "-4,HOST,PORT,TOPIC[,USER,PASSWORD-NAME[,mqtts]]" says. A plain
// TOPIC is a byte feed; PREFIX/SOURCE/+ takes the field messages that a
// publishing source sends (the "raw" topic beside them is left out).
struct KMqttSpec {
  std::string host;
  uint16_t port = 0;
  std::string topic;
  std::string user;
  // The name of the setting under \Sources\MqttPasswords\ holding the password.
  std::string passwordName;
  bool tls = false;
  bool fields = false;

  // Looks a password up by its setting name; false when there is none.
  using PasswordLookup = std::function<bool(const std::string& name, std::string& password)>;

  // False with the reason when the text names no usable broker or topic.
  static bool Parse(const KString& spec, KMqttSpec& out, KString& problem);
  // "HOST,PORT[,USER,PASSWORD-NAME[,mqtts]]": a broker without a topic.
  static bool ParseBroker(const KString& text, KMqttSpec& out, KString& problem);
  // The client's settings; false when the named password is not there.
  bool MakeOptions(const PasswordLookup& lookup, KMqttClient::Options& options,
                   KString& problem) const;
};

// A source port that reads an MQTT topic: the payloads of its messages, in
// the order the broker delivers them, are the port's bytes, so any script
// reads a feed that arrives through a broker. In field mode the messages
// are kept whole for the source to apply (TakeMessage).
class KMqttPort : public KStream {
 public:
  static constexpr int kKind = -4;
  // Bytes held for a source that reads slower than the broker delivers;
  // beyond it messages are dropped and logged.
  static constexpr int kMaxBuffered = 8 << 20;
  static constexpr int kMaxMessages = 10000;
  using PasswordLookup = KMqttSpec::PasswordLookup;

  KMqttPort() = default;
  ~KMqttPort() override;

  bool Accepts(int kind) const override { return kind == kKind; }
  std::unique_ptr<KStream> Clone() const override;
  // Connected to the broker, or holding bytes still to read.
  bool IsOpen() const override;
  bool SetSpec(const KString& spec) override;
  void Close() override;
  void AddWaits(KWaitSet& set) const override;

  void SetPasswordLookup(PasswordLookup lookup) { passwordLookup_ = std::move(lookup); }
  // Whether the port text named a usable broker (connected or trying).
  bool IsConfigured() const { return client_ != nullptr; }
  bool FieldMode() const { return spec_.fields; }
  const KMqttSpec& Spec() const { return spec_; }
  KMqttClient* Client() const { return client_.get(); }
  // The next field message: the last level of its topic and its payload.
  bool TakeMessage(std::string& subtopic, std::string& payload);
  uint64_t DroppedMessages() const { return dropped_; }
  // Drives the connection; called by every read and status check.
  void Process();

 protected:
  int Fetch(std::span<uint8_t> into) override;
  int32_t ShortReadCode() const override;

 private:
  void Receive(const std::string& topic, const uint8_t* payload, int length);
  void Drop(const char* why, const std::string& topic, int length);

  KMqttSpec spec_;
  PasswordLookup passwordLookup_;
  std::unique_ptr<KMqttClient> client_;
  std::vector<uint8_t> buffer_;
  size_t position_ = 0;
  std::deque<std::pair<std::string, std::string>> messages_;
  uint64_t dropped_ = 0;
  KLogThrottle throttle_{5000};
};
