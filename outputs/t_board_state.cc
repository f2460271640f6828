/*
 * Builds the JSON that HTTP clients read: a full snapshot taken from the host's sources, packet
 * definitions, layout and the trigger map, and a numbered Server-Sent Events log of changes.
 * SetListening clears the log and records the current field values in sent_ as the baseline. After
 * that, Packet compares each completed packet with that baseline and records only the fields that
 * changed, Trigger records trigger actions, and Poll adds layout switches and a periodic source
 * status. Add appends each event and drops the oldest ones while over kMaxEvents or
 * kMaxEventBytes. EventsAfter lets a stream carry on from its cursor, or reports that it must be
 * sent the whole state again.
 */
#include "outputs/t_board_state.h"

#include <nlohmann/json.hpp>

#include "base/k_wait_set.h"
#include "outputs/t_board_host.h"
#include "sources/t_field.h"
#include "sources/t_fields.h"
#include "sources/t_source.h"
#include "sources/t_source_command.h"

namespace {

using Json = nlohmann::ordered_json;

// Field values come from the wire: anything not UTF-8 is replaced, never
// an exception out of a pass.
std::string Dump(const Json& json) {
  // Indent -1 gives compact output with no raw newline, because a newline inside a string is
  // escaped. An SSE data: line needs that. ensure_ascii false keeps valid UTF-8 as it is.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The full state and the periodic "sources" event both use this, so both carry the same fields for
// each source.
Json SourcesJson(const std::vector<TSources::SourceState>& states) {
  Json list = Json::array();
  for (const TSources::SourceState& state : states) {
    list.push_back({{"name", state.name.ToUtf8()},
                    {"status", state.status.ToUtf8()},
                    {"running", state.running},
                    {"stale", state.stale},
                    {"ageMs", state.ageMs},
                    {"badChecksums", state.badChecksums}});
  }
  return list;
}

}  // namespace

TBoardState::TBoardState(TBoardHost& host) : host_(host) {}

// The key for sent_ is the source name, a NUL byte, then the packet name. The separator keeps
// ("ab","c") apart from ("a","bc") as long as the names hold no NUL.
std::string TBoardState::KeyOf(const KString& source, const TFields& definition) {
  std::string key = source.ToUtf8();
  key.push_back('\0');
  key += definition.Name().ToUtf8();
  return key;
}

// Name/value pairs in the definition's field order. Packet compares them position by position, so
// a change in field order counts as changed values.
TBoardState::Values TBoardState::ValuesOf(const TFields& definition) {
  Values values;
  for (const TField* field : definition.Fields().Items<TField>())
    values.emplace_back(field->Name().ToUtf8(), field->Value().ToUtf8());
  return values;
}

// Built fresh on every call from the host, so the values are current. Trigger names come out
// sorted, because triggers_ is a std::map.
std::string TBoardState::Json() const {
  ::Json packets = ::Json::array();
  host_.VisitDefinitions([&](const KString& source, const TFields& definition) {
    ::Json fields = ::Json::object();
    // If a field name appears twice, the later value overwrites the earlier one under the same
    // key.
    for (auto& [name, value] : ValuesOf(definition)) fields[name] = value;
    packets.push_back(
        {{"source", source.ToUtf8()}, {"packet", definition.Name().ToUtf8()}, {"fields", fields}});
  });
  ::Json triggers = ::Json::object();
  for (const auto& [name, action] : triggers_) triggers[name] = action;
  // "event" is the newest event number, so a client can tell which events the snapshot already
  // includes.
  const ::Json state = {{"event", LastEvent()},
                        {"layout", host_.LayoutName().ToUtf8()},
                        {"sources", SourcesJson(host_.SourceStates())},
                        {"triggers", triggers},
                        {"packets", packets}};
  return Dump(state);
}

// Has no id: line. The stream that sends it sets its cursor to LastEvent right after.
std::string TBoardState::StateEvent() const {
  std::string text = "event: state\ndata: ";
  text += Json();
  text += "\n\n";
  return text;
}

// Returning on no change keeps the baseline from being retaken. nextEvent_ is never reset, so
// event numbers keep rising across listening periods and a stale cursor can never match a new
// event.
void TBoardState::SetListening(bool listening) {
  if (listening == listening_) return;
  listening_ = listening;
  events_.clear();
  eventBytes_ = 0;
  sent_.clear();
  // Stopping leaves events_, sent_ and eventBytes_ empty, so nothing grows while nobody listens.
  if (!listening_) return;
  host_.VisitDefinitions([&](const KString& source, const TFields& definition) {
    sent_[KeyOf(source, definition)] = ValuesOf(definition);
  });
  // layout_ is taken now so that Poll reports only later switches. The first status event is due
  // one period from now.
  layout_ = host_.LayoutName();
  nextStatusMs_ = KWaitSet::NowMs() + kStatusPeriodMs;
}

void TBoardState::Add(const char* name, const std::string& json) {
  // The number is taken before the increment, so the first event is 1 and LastEvent is 0 until
  // then.
  Event event{nextEvent_++, {}};
  event.text =
      "id: " + std::to_string(event.number) + "\nevent: " + name + "\ndata: " + json + "\n\n";
  eventBytes_ += event.text.size();
  events_.push_back(std::move(event));
  // The oldest events go first. An event larger than kMaxEventBytes on its own empties the deque,
  // itself included, and then EventsAfter returns false for every stream still behind it.
  while (events_.size() > kMaxEvents || eventBytes_ > kMaxEventBytes) {
    eventBytes_ -= events_.front().text.size();
    events_.pop_front();
  }
}

void TBoardState::PacketComplete(TSource& source, TFields& definition) {
  // Packet checks listening_ as well; this check only avoids the call.
  if (listening_) Packet(source.SourceName(), definition);
}

void TBoardState::Packet(const KString& source, const TFields& definition) {
  if (!listening_) return;
  Values now = ValuesOf(definition);
  // operator[] makes an empty baseline for a packet not seen at SetListening, so its first pass
  // reports every field.
  Values& before = sent_[KeyOf(source, definition)];
  ::Json changed = ::Json::object();
  // Example: before [(a,1),(b,2)], now [(a,1),(b,3),(c,4)] gives {b:3, c:4}. Fields that are
  // missing from now are not reported.
  for (size_t i = 0; i < now.size(); ++i) {
    if (i >= before.size() || before[i] != now[i]) changed[now[i].first] = now[i].second;
  }
  // The baseline moves on even when nothing changed, so the next pass compares against this
  // packet.
  before = std::move(now);
  if (changed.empty()) return;
  Add("packet", Dump({{"source", source.ToUtf8()},
                      {"packet", definition.Name().ToUtf8()},
                      {"fields", changed}}));
}

void TBoardState::SourceCommand(const KString& line) {
  const TSourceCommand command(line.View());
  if (command.GetKind() != TSourceCommand::kTrigger) return;
  static constexpr const char* kActions[] = {"on", "off", "toggle"};
  // The action number picks "on", "off" or "toggle", in that order.
  Trigger(command.Name(), kActions[command.TriggerAction()]);
}

void TBoardState::Trigger(const KString& name, const char* action) {
  // Kept while nobody listens too: it is one entry per trigger name, and a
  // page that connects later shows it.
  const std::string key = name.ToUtf8();
  // A command with no name records nothing.
  if (key.empty()) return;
  triggers_[key] = action;
  // std::map::begin is the alphabetically first name, so past 256 entries that name is dropped,
  // not the oldest.
  if (triggers_.size() > 256) triggers_.erase(triggers_.begin());
  if (listening_) Add("trigger", Dump({{"trigger", key}, {"action", action}}));
}

void TBoardState::Poll(int64_t nowMs) {
  if (!listening_) return;
  const KString layout = host_.LayoutName();
  // KString is compared with ==, negated, so only a real switch adds a "layout" event.
  if (!(layout == layout_)) {
    layout_ = layout;
    Add("layout", Dump({{"layout", layout_.ToUtf8()}}));
  }
  if (nowMs >= nextStatusMs_) {
    // The next status is due one period after this poll, not after the missed due time, so a late
    // Poll never sends a burst.
    nextStatusMs_ = nowMs + kStatusPeriodMs;
    Add("sources", Dump({{"sources", SourcesJson(host_.SourceStates())}}));
  }
}

int64_t TBoardState::DueAtMs() const {
  // -1 tells the server's CollectWaits that no deadline is needed.
  return listening_ ? nextStatusMs_ : -1;
}

bool TBoardState::EventsAfter(uint64_t after, std::string& out) const {
  // The client already has everything: success with nothing appended.
  if (after >= LastEvent()) return true;
  // A gap means some events after `after` were dropped. Example: kept 300..555 and after = 298 →
  // 300 > 299 → false. With after = 299, events 300..555 are appended.
  if (events_.empty() || events_.front().number > after + 1) return false;
  for (const Event& event : events_) {
    if (event.number > after) out += event.text;
  }
  return true;
}
