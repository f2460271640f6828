#pragma once

#include <memory>
#include <vector>

#include "base/k_list.h"
#include "base/k_stream.h"
#include "base/k_string.h"
#include "sources/t_command_line_collector.h"
#include "sources/t_debug_events.h"
#include "sources/t_fields_owner.h"
#include "sources/t_mqtt_publisher.h"
#include "sources/t_packet_definitions.h"
#include "sources/t_source_owner.h"

class KRGroup;
class KWaitSet;
class KRInt;
class KMqttPort;
class KRString;

// One configured input of timing data: its settings subgroup, its port and
// the packet definitions of its script. Reads on the main thread only.
class TSource : public TFieldsOwner, public TDebugEvents {
 public:
  TSource(TSourceOwner& owner, int index);
  ~TSource() override;

  // Takes the subgroup's settings, loads the script and opens the port.
  // False when a setting is missing or the script cannot be read, with the
  // reason in `why`; the caller then destroys the source. A port that does
  // not open leaves the source configured (Not Connected) and is logged.
  bool Configure(KRGroup& subgroup, KString& why);

  KString SourceName() const override;
  TDebugEvents* DebugEvents() override;
  void PacketComplete(TFields& definition) override;
  void WriteEvent(const KString& text) override;

  // One pass may take this many characters and this much time from the
  // port; what is left waits for the next pass, so a flood on one source
  // never holds up the loop.
  static constexpr int kPassChars = 64 * 1024;
  static constexpr int kPassMs = 20;

  // Reads the waiting characters, within the pass budget; see the .cc.
  void Poll(bool debugActive);
  // What the loop sleeps on for this source: its port, or "now" while
  // characters read last pass still wait.
  void CollectWaits(KWaitSet& set) const;

  // 0 when the port is open, -1 otherwise.
  int PortOpen() const { return port_ && port_->IsOpen() ? 0 : -1; }
  KStream* Port() const { return port_.get(); }
  int Index() const { return index_; }
  const KRString* SerialPortSetting() const { return serialPort_; }
  const KString& ScriptName() const { return script_; }
  TPacketDefinitions& Definitions() { return definitions_; }
  const TPacketDefinitions& Definitions() const { return definitions_; }
  const TCommandLineCollector& Collector() const { return collector_; }
  // The fan-out to an MQTT broker, when MqttBroker names one.
  TMqttPublisher* Publisher() const { return publisher_.get(); }
  // Field messages taken in one pass at most, as characters are.
  static constexpr int kPassMessages = 1000;

  // The feed's age, on the sources' clock: when the last packet completed
  // (the source's creation until one has); whether one has.
  int64_t LastPacketMs() const { return lastPacketMs_; }
  bool HasPacket() const { return hasPacket_; }
  // The per-source StaleAfter (milliseconds, 0 off) and StaleTrigger settings.
  int32_t StaleAfterMs() const;
  KString StaleTriggerName() const;
  bool IsStale() const { return stale_; }
  // Marks the feed stale once StaleAfter has passed without a packet; true
  // when it just became stale.
  bool CheckStale(int64_t nowMs);

 private:
  // False with the reason in `why` (the script named, a near match).
  bool LoadScript(KString* why = nullptr);
  // Logs why the port did not open, once for each port text it is given.
  // `error` is errno as the port left it.
  void ReportPortProblem(int error);
  void ApplyCharMode();
  void SetPort(const KString& spec);
  // MqttBroker, MqttPrefix and MqttVenue; read once at start.
  void SetUpPublisher(KRGroup& subgroup);
  // Whether the port reads what the publisher writes: every message would
  // come back to be published again.
  bool ReadsOwnMessages(const KString& spec) const;
  // A "-4,...,PREFIX/SOURCE/+" port: completed packets arrive as JSON.
  void PollFieldMessages(KMqttPort& port);
  bool SerialPortChanged(KRString& node, const KString& value);
  void Unwatch();

  TSourceOwner& owner_;
  KRString* name_ = nullptr;
  KRString* scriptSetting_ = nullptr;
  KRInt* charMode_ = nullptr;
  KRString* serialPort_ = nullptr;
  KRInt* staleAfter_ = nullptr;
  KRString* staleTrigger_ = nullptr;
  int64_t lastPacketMs_ = 0;
  bool hasPacket_ = false;
  bool stale_ = false;
  KString reportedSpec_;
  KString script_;
  KString spec_;
  std::unique_ptr<KStream> port_;
  KMqttPort* mqttPort_ = nullptr;  // port_, when it is a broker's
  std::unique_ptr<TMqttPublisher> publisher_;
  // Off while the port reads the publisher's own topics.
  bool publishing_ = false;
  KLogThrottle throttle_{5000};
  TPacketDefinitions definitions_;
  TCommandLineCollector collector_;
  int index_;
  // Characters read from the port but left for the next pass (a command
  // line ended the pass in the middle of a block).
  std::vector<char16_t> held_;
  size_t heldAt_ = 0;
};
