#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "base/k_string.h"
#include "sources/t_sources.h"

class TBoardHost;
class TFields;

// The field values and the sources' status as the HTTP clients see them:
// the whole state for /state.json and for an event stream that (re)connects,
// then numbered events with what changed. Events are only made while some
// client listens, and a fixed number of them is kept for all clients
// together; a client that fell further behind gets the whole state again.
class TBoardState : public TSources::PacketConsumer {
 public:
  static constexpr size_t kMaxEvents = 256;
  static constexpr size_t kMaxEventBytes = 1 << 20;
  static constexpr int kStatusPeriodMs = 1000;

  explicit TBoardState(TBoardHost& host);

  // The whole state as one JSON object.
  std::string Json() const;
  // The whole state as one Server-Sent Event ("state").
  std::string StateEvent() const;

  // Starts and stops recording events; starting takes the current values as
  // the base that changes are measured against.
  void SetListening(bool listening);
  bool Listening() const { return listening_; }

  void PacketComplete(TSource& source, TFields& definition) override;
  void Packet(const KString& source, const TFields& definition);
  // A source command line ("Command=Trigger;Name=Go;Action=Off"): a trigger
  // becomes an event.
  void SourceCommand(const KString& line);
  void Trigger(const KString& name, const char* action);
  // Notices a switch of the layout on display, and once a period sends the
  // sources' status (with each packet age) while someone listens.
  void Poll(int64_t nowMs);
  // When Poll has something to do; -1 when nothing while nobody listens.
  int64_t DueAtMs() const;

  // The number of the newest event (0 before the first).
  uint64_t LastEvent() const { return nextEvent_ - 1; }
  // Appends the events after `after` to `out`; false when some of them are
  // no longer kept (the client needs the whole state).
  bool EventsAfter(uint64_t after, std::string& out) const;

 private:
  struct Event {
    uint64_t number;
    std::string text;
  };
  using Values = std::vector<std::pair<std::string, std::string>>;

  void Add(const char* name, const std::string& json);
  static std::string KeyOf(const KString& source, const TFields& definition);
  static Values ValuesOf(const TFields& definition);

  TBoardHost& host_;
  bool listening_ = false;
  std::deque<Event> events_;
  size_t eventBytes_ = 0;
  uint64_t nextEvent_ = 1;
  // What the clients have been told, to send only changes.
  std::map<std::string, Values> sent_;
  KString layout_;
  std::map<std::string, std::string> triggers_;
  int64_t nextStatusMs_ = 0;
};
