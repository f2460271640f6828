#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/k_log_throttle.h"
#include "base/k_string.h"
#include "ports/k_mqtt_client.h"
#include "ports/k_mqtt_port.h"

class KWaitSet;
class TFields;

// Fans one source out through an MQTT broker: every block of bytes the
// source received goes, in order and at QoS 1, to "<prefix>/<source>/raw",
// and every completed packet, as one JSON message with the retain flag, to
// "<prefix>/<source>/<definition>", so a display that joins late shows the
// current values at once. Nothing here waits: what the broker has not
// acknowledged is held up to a bound, and beyond it messages are dropped,
// counted and logged.
class TMqttPublisher {
 public:
  struct Settings {
    // "HOST,PORT[,USER,PASSWORD-NAME[,mqtts]]"; empty: no publishing.
    KString broker;
    KString prefix;
    KString venue;
    KString source;
  };

  // Null with the reason when the settings name no usable broker or topic.
  static std::unique_ptr<TMqttPublisher> Make(const Settings& settings,
                                              const KMqttSpec::PasswordLookup& passwords,
                                              KString& problem);

  void Raw(const uint8_t* bytes, int count);
  void Packet(const TFields& definition);
  // The JSON text of one completed packet.
  std::string PacketJson(const TFields& definition) const;

  void Process() { client_->Process(); }
  void AddWaits(KWaitSet& set) const { client_->AddWaits(set); }
  const KMqttClient& Client() const { return *client_; }
  const std::string& RawTopic() const { return rawTopic_; }
  std::string DefinitionTopic(const KString& definition) const;

 private:
  TMqttPublisher(std::unique_ptr<KMqttClient> client, std::string base, std::string venue,
                 std::string source);
  void Send(const std::string& topic, const std::string& payload, bool retain);

  std::unique_ptr<KMqttClient> client_;
  std::string base_;
  std::string rawTopic_;
  std::string venue_;
  std::string source_;
  KLogThrottle throttle_{5000};
};
