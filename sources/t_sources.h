#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "base/k_stream_menu.h"
#include "base/k_string.h"
#include "ports/k_debug_port.h"
#include "sources/t_definition_index.h"
#include "sources/t_source.h"

class KRGroup;
class KWaitSet;
class KRNode;
class KRString;
class TFields;
class TFieldStringProcessor;

// All sources of the program, made once at start-up from \Sources\ and
// polled at every idle tick; owns the source port menu and the debug port.
// Made after the serial-port enumeration and the network start-up; destroyed
// before the settings tree (its sources watch values in it) and before the
// serial-port list is cleared.
class TSources : public TSourceOwner {
 public:
  // Receives a completed packet definition of a source (the layouts).
  class PacketConsumer {
   public:
    virtual ~PacketConsumer() = default;
    virtual void PacketComplete(TSource& source, TFields& definition) = 0;
  };
  // Receives every non-empty command line completed between packets.
  using CommandSink = std::function<void(TSource& source, const KString& line)>;
  // Told when a source's feed goes stale (no packet for StaleAfter) and
  // when the next packet ends that; `trigger` is its StaleTrigger.
  using StaleSink = std::function<void(TSource& source, const KString& trigger, bool stale)>;
  // Milliseconds of a monotonic clock.
  using Clock = std::function<int64_t()>;

  // What the operator sees of one source subgroup.
  struct SourceState {
    KString name;
    // "Not Loaded", "Not Running", "Not Connected" or "Running".
    KString status;
    // Milliseconds since the last packet; -1 when none has completed.
    int64_t ageMs = -1;
    // Packets dropped because their checksum failed, since the start.
    uint64_t badChecksums = 0;
    bool running = false;
    bool stale = false;
  };

  // `home` is the program's directory: scripts are found and read there.
  TSources(KRGroup& root, const KString& home, TFieldStringProcessor& processor);
  ~TSources();
  TSources(const TSources&) = delete;
  TSources& operator=(const TSources&) = delete;

  // Start-up, before Create: lists the scripts under \Sources\Scripts\ (never
  // saved), seeds the first-run source and builds the source port menu.
  void Prepare(bool firstRun);
  // A source for every numeric subgroup of \Sources\ that configures; then
  // the debug port from \Sources\DebugPort.
  void Create();
  // One polling pass over every source, then the debug port.
  void Poll();
  // Adds what the main loop must wake up for: every source's port (or
  // "now" while one holds unread characters) and the debug port.
  void CollectWaits(KWaitSet& set) const;

  void SetCommandSink(CommandSink sink) { sink_ = std::move(sink); }
  void SetStaleSink(StaleSink sink) { staleSink_ = std::move(sink); }
  // Serial ports were switched off on the command line: a source on one is
  // not a fault worth a log line.
  void SetSerialPortsOff(bool off) { serialPortsOff_ = off; }
  // The clock of packet ages and staleness; the monotonic one by default.
  void SetClock(Clock clock) { clock_ = std::move(clock); }
  // Every numeric subgroup of \Sources\ in tree order, configured or not.
  std::vector<SourceState> States() const;
  // Marks feeds stale whose StaleAfter has passed (also done by Poll).
  void CheckStale();
  void AddConsumer(PacketConsumer* consumer);
  void RemoveConsumer(PacketConsumer* consumer);

  int Count() const { return static_cast<int>(sources_.size()); }
  TSource* At(int index) const;
  int Index(const TSource& source) const;
  // Numeric subgroups of \Sources\, counted from 0 in tree order.
  int SubgroupCount() const;
  KRGroup* Subgroup(int n) const;
  // Numbered one above the largest; runs from the next start, or from Start.
  KRGroup* NewSourceGroup();
  // Runs the source of a subgroup made while the program runs, once the
  // operator has given it a script and a port; false when it does not
  // configure or runs already.
  bool Start(KRGroup& subgroup);
  // "Not Loaded", "Not Running", "Not Connected" or "Running" (the texts of
  // \Strings\Options\Source\).
  KString Status(const KRGroup& subgroup) const;
  TSource* FindBySetting(const KRString* serialPort) const;

  TDefinitionIndex& Definitions() { return index_; }
  KRGroup* SourcesGroup() const;

  // TSourceOwner
  KRGroup& Root() const override { return root_; }
  const KString& Home() const override { return home_; }
  TFieldStringProcessor& Processor() const override { return processor_; }
  int PacketBufferSize() const override { return packetBufferSize_; }
  const KStreamMenu& PortMenu() const override { return menu_; }
  bool SerialPortsOff() const override { return serialPortsOff_; }
  KDebugPort* DebugPort() const override { return debug_.get(); }
  bool DebugActive() const override { return debugActive_; }
  int64_t NowMs() const override;
  void Deliver(TSource& source, TFields& definition) override;
  void StaleChanged(TSource& source, bool stale) override;
  void Execute(TSource& source, const KString& line) override;
  void TakePort(int port, const KRString* except) override;

  // The subgroup name as a source number; false for "Scripts" and the like.
  static bool SubgroupNumber(const KRNode& node, int& number);

 private:
  enum class RunState : int { kNotLoaded = 0, kNotRunning, kNotConnected, kRunning };
  RunState RunStateOf(const KRGroup& subgroup) const;
  bool StartSource(KRGroup& subgroup);
  KString StatusText(RunState state) const;

  KRGroup& root_;
  KString home_;
  TFieldStringProcessor& processor_;
  int packetBufferSize_;
  std::vector<std::unique_ptr<TSource>> sources_;
  KStreamMenu menu_;
  bool debugActive_ = false;
  bool serialPortsOff_ = false;
  std::unique_ptr<KDebugPort> debug_;
  std::vector<PacketConsumer*> consumers_;
  CommandSink sink_;
  StaleSink staleSink_;
  Clock clock_;
  TDefinitionIndex index_;
};
