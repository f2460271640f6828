#include "sources/t_sources.h"

#include <algorithm>
#include <string>

#include "base/k_file.h"
#include "base/k_file_info.h"
#include "base/k_log.h"
#include "base/k_number.h"
#include "base/k_wait_set.h"
#include "base/k_x.h"
#include "config/k_r_group.h"
#include "config/k_r_int.h"
#include "config/k_r_string.h"
#include "ports/k_port_config.h"
#include "ports/k_port_menus.h"
#include "ports/k_port_settings.h"
#include "sources/t_fields.h"
#include "sources/t_script_settings.h"

namespace {

// Does nothing when the group cannot make a String child; AddInt behaves the same for Int.
void AddString(KRGroup& group, std::u16string_view name, const KString& value) {
  KRNode* node = group.NewChildValue(u"String");
  if (!node) return;
  node->SetName(name);
  static_cast<KRString*>(node)->Assign(value);
  group.Append(node);
}

void AddInt(KRGroup& group, std::u16string_view name, int32_t value) {
  KRNode* node = group.NewChildValue(u"Int");
  if (!node) return;
  node->SetName(name);
  static_cast<KRInt*>(node)->Assign(value);
  group.Append(node);
}

// Returns an existing group at the path, or creates one by applying "path:=". For example,
// "\Sources\Scripts\" becomes "\Sources\Scripts\:=". The result is null when no group comes of it.
KRGroup* MakeGroup(KRGroup& root, std::u16string_view path) {
  if (KRGroup* group = root.LookupGroup(path)) return group;
  KString line(path);
  line.Append(u":=");
  KRNode* node = root.Apply(line);
  return node && node->IsGroup() ? static_cast<KRGroup*>(node) : nullptr;
}

}  // namespace

// The buffer size is read and clamped once, here; changing the setting later does not affect this
// instance.
TSources::TSources(KRGroup& root, const KString& home, TFieldStringProcessor& processor)
    : root_(root),
      home_(home),
      processor_(processor),
      packetBufferSize_(TScriptSettings::FromRegistry(root).packetBufferSize) {}

TSources::~TSources() {
  // index_ was given each source's definitions, so it is emptied before the sources that own them
  // are destroyed.
  index_.Clear();
  // In list order: each stops watching its settings and closes its port.
  for (std::unique_ptr<TSource>& source : sources_) source.reset();
  sources_.clear();
  // The debug port is unwatched only after the sources are gone, since sources look it up through
  // DebugPort while they run.
  if (debug_) debug_->Unwatch();
  debug_.reset();
}

KRGroup* TSources::SourcesGroup() const {
  return root_.LookupGroup(u"\\Sources\\");
}

// Only group nodes whose name is a whole number count as sources: "3" is one, "Scripts" is not.
bool TSources::SubgroupNumber(const KRNode& node, int& number) {
  int32_t value = 0;
  if (!node.IsGroup() || !KNumber::ParseWholeInt(node.Name().View(), value)) return false;
  number = value;
  return true;
}

void TSources::Prepare(bool firstRun) {
  // The script list is rebuilt on every call and marked unsaved. Entries are named "1", "2" and so
  // on, each holding one *.rss file name in the order KFileInfo finds them.
  if (KRGroup* scripts = MakeGroup(root_, u"\\Sources\\Scripts\\")) {
    scripts->SetSaved(false);
    scripts->Clear();
    KString pattern(home_);
    if (!pattern.IsEmpty() && pattern.At(pattern.Length() - 1) != u'/') pattern.Append(u'/');
    pattern.Append(u"*.rss");
    const KFile patternFile(pattern);
    KFileInfo info;
    int position = 0;
    while (info.Next(patternFile)) {
      AddString(*scripts, KString(std::to_string(++position).c_str()).View(), info.Name());
    }
  }
  if (firstRun) {
    if (KRGroup* group = NewSourceGroup()) {
      group->LookupString(u"Script")->Assign(KString(u"Chronvale.rss"));
      group->LookupString(u"SerialPort")->Assign(KString(u"1,9600,8,N,1.0"));
    }
  }
  // The port menu is built only once; Create builds it too when Prepare was not called first.
  if (menu_.Count() == 0) KPortMenus::BuildSourceMenu(menu_, KPortSettings::FromSettings(root_));
}

// The new subgroup number is one above the largest existing one, so subgroups 1, 2 and 5 give 6,
// and gaps are not reused. The new source starts with no script and port 0, so it does not open
// anything.
KRGroup* TSources::NewSourceGroup() {
  KRGroup* sources = MakeGroup(root_, u"\\Sources\\");
  if (!sources) return nullptr;
  int largest = 0;
  for (KRNode* node : sources->Children().Items<KRNode>()) {
    int number = 0;
    if (SubgroupNumber(*node, number) && number > largest) largest = number;
  }
  KString path(u"\\Sources\\");
  path.Append(KString(std::to_string(largest + 1).c_str()));
  path.Append(u'\\');
  KRGroup* group = MakeGroup(root_, path.View());
  if (!group) return nullptr;
  AddString(*group, u"Name", root_.LookupText(u"\\Strings\\Sources\\DefaultName"));
  AddString(*group, u"Script", KString());
  AddString(*group, u"SerialPort", KString(u"0,9600,8,N,1.0"));
  AddInt(*group, u"CharMode", 0);
  AddInt(*group, u"StaleAfter", 0);
  AddString(*group, u"StaleTrigger", KString());
  AddString(*group, u"MqttBroker", KString());
  AddString(*group, u"MqttPrefix", KString(u"telvane"));
  AddString(*group, u"MqttVenue", KString());
  return group;
}

// Sources start in the order of the child nodes. A subgroup that fails to configure is logged and
// skipped, so positions in sources_ can differ from subgroup numbers.
void TSources::Create() {
  if (menu_.Count() == 0) KPortMenus::BuildSourceMenu(menu_, KPortSettings::FromSettings(root_));
  if (KRGroup* sources = SourcesGroup()) {
    for (KRNode* node : sources->Children().Items<KRNode>()) {
      int number = 0;
      if (SubgroupNumber(*node, number)) StartSource(*static_cast<KRGroup*>(node));
    }
  }
  debug_ = std::make_unique<KDebugPort>(KPortSettings::FromSettings(root_));
  try {
    debug_->Watch(root_);
  } catch (const KX&) {
    // A debug port that cannot open stays off until its setting changes.
  }
}

// The index passed is Count() before the push, so it equals the source's position in sources_. A
// source that fails Configure is destroyed on return, and its destructor removes any handlers it
// had installed.
bool TSources::StartSource(KRGroup& subgroup) {
  auto source = std::make_unique<TSource>(*this, Count());
  KString why;
  if (!source->Configure(subgroup, why)) {
    KString line(u"Source ");
    line.Append(subgroup.Name());
    line.Append(u" '");
    line.Append(source->SourceName());
    line.Append(u"' is not loaded: ");
    line.Append(why);
    KLog::Log(line, KLog::kError);
    return false;
  }
  index_.Add(source->Definitions());
  sources_.push_back(std::move(source));
  return true;
}

// For a subgroup added while running: it must be a numbered child of \Sources\, and no running
// source may already hold its SerialPort node.
bool TSources::Start(KRGroup& subgroup) {
  int number = 0;
  if (!SubgroupNumber(subgroup, number) || subgroup.Parent() != SourcesGroup()) return false;
  if (FindBySetting(subgroup.LookupString(u"SerialPort")) != nullptr) return false;
  return StartSource(subgroup);
}

void TSources::Poll() {
  // One debug pass spans all sources, so every source in this poll sees the same debugActive_.
  // Staleness is checked after reading, so a packet that arrives in this pass prevents a false
  // stale report.
  debugActive_ = debug_ && debug_->BeginPass();
  for (std::unique_ptr<TSource>& source : sources_) source->Poll(debugActive_);
  if (debug_) debug_->EndPass();
  CheckStale();
}

int64_t TSources::NowMs() const {
  // clock_, when set, replaces the wait set's clock for packet ages and staleness.
  return clock_ ? clock_() : KWaitSet::NowMs();
}

void TSources::CheckStale() {
  const int64_t now = NowMs();
  for (std::unique_ptr<TSource>& source : sources_) {
    if (source->CheckStale(now)) StaleChanged(*source, true);
  }
}

// Logs the change, then passes the source's StaleTrigger name to staleSink_ when one is set.
void TSources::StaleChanged(TSource& source, bool stale) {
  KString line(u"Source '");
  line.Append(source.SourceName());
  line.Append(stale ? u"': no packet for " : u"': packets again");
  if (stale) {
    line.AppendInt(source.StaleAfterMs());
    line.Append(u" ms, the feed is stale");
  }
  KLog::Log(line, KLog::kMessage);
  if (staleSink_) staleSink_(source, source.StaleTriggerName(), stale);
}

// Yields one entry per numbered subgroup, including those with no running source. The name falls
// back to the subgroup's own name. Age is given only after a first packet and is clamped at 0, and
// bad checksums are summed over all of the source's definitions.
std::vector<TSources::SourceState> TSources::States() const {
  std::vector<SourceState> states;
  KRGroup* sources = SourcesGroup();
  if (!sources) return states;
  const int64_t now = NowMs();
  for (KRNode* node : sources->Children().Items<KRNode>()) {
    int number = 0;
    if (!SubgroupNumber(*node, number)) continue;
    auto& group = *static_cast<KRGroup*>(node);
    SourceState state;
    if (const KRString* name = group.LookupString(u"Name")) state.name = name->Value();
    if (state.name.IsEmpty()) state.name = node->Name();
    const RunState run = RunStateOf(group);
    state.status = StatusText(run);
    state.running = run == RunState::kRunning;
    if (const TSource* source = FindBySetting(group.LookupString(u"SerialPort"))) {
      if (source->HasPacket()) state.ageMs = std::max<int64_t>(0, now - source->LastPacketMs());
      state.stale = source->IsStale();
      const TPacketDefinitions& definitions = source->Definitions();
      for (int i = 0; i < definitions.Count(); ++i)
        state.badChecksums += definitions.At(i)->BadChecksums();
    }
    states.push_back(std::move(state));
  }
  return states;
}

void TSources::CollectWaits(KWaitSet& set) const {
  for (const std::unique_ptr<TSource>& source : sources_) source->CollectWaits(set);
  if (debug_) debug_->CollectWaits(set);
}

// Null and duplicate consumers are ignored, so each consumer is called at most once per packet.
void TSources::AddConsumer(PacketConsumer* consumer) {
  if (!consumer) return;
  for (PacketConsumer* known : consumers_) {
    if (known == consumer) return;
  }
  consumers_.push_back(consumer);
}

// Removing a consumer that is not registered does nothing.
void TSources::RemoveConsumer(PacketConsumer* consumer) {
  for (auto it = consumers_.begin(); it != consumers_.end(); ++it) {
    if (*it == consumer) {
      consumers_.erase(it);
      return;
    }
  }
}

void TSources::Deliver(TSource& source, TFields& definition) {
  // A copy, so that a consumer may unregister itself while it is called.
  const std::vector<PacketConsumer*> consumers = consumers_;
  for (PacketConsumer* consumer : consumers) consumer->PacketComplete(source, definition);
}

void TSources::Execute(TSource& source, const KString& line) {
  if (sink_) sink_(source, line);
}

// Every other numbered subgroup whose SerialPort names COM `port` is switched to port 0, keeping
// its baud, data bits, parity and stop bits. A subgroup with no SerialPort setting is skipped.
void TSources::TakePort(int port, const KRString* except) {
  KRGroup* sources = SourcesGroup();
  if (!sources) return;
  for (KRNode* node : sources->Children().Items<KRNode>()) {
    int number = 0;
    if (!SubgroupNumber(*node, number)) continue;
    KRString* setting = static_cast<KRGroup*>(node)->LookupString(u"SerialPort");
    if (!setting || setting == except) continue;
    const KString& spec = setting->Value();
    if (KPortConfig::PortNumber(spec) != port) continue;
    setting->SetValue(
        KPortConfig::FormatSerial(0, KPortConfig::Baud(spec), KPortConfig::DataBits(spec),
                                  KPortConfig::Parity(spec), KPortConfig::StopBits(spec)));
  }
}

// Returns null when the index is out of range.
TSource* TSources::At(int index) const {
  return index >= 0 && index < Count() ? sources_[static_cast<size_t>(index)].get() : nullptr;
}

// Returns -1 when the source is not in the list.
int TSources::Index(const TSource& source) const {
  for (int i = 0; i < Count(); ++i) {
    if (sources_[static_cast<size_t>(i)].get() == &source) return i;
  }
  return -1;
}

int TSources::SubgroupCount() const {
  KRGroup* sources = SourcesGroup();
  if (!sources) return 0;
  int count = 0;
  for (KRNode* node : sources->Children().Items<KRNode>()) {
    int number = 0;
    if (SubgroupNumber(*node, number)) ++count;
  }
  return count;
}

// `n` counts only numbered subgroups, so n = 1 gives the second numbered child regardless of
// non-numbered nodes between them.
KRGroup* TSources::Subgroup(int n) const {
  KRGroup* sources = SourcesGroup();
  if (!sources || n < 0) return nullptr;
  for (KRNode* node : sources->Children().Items<KRNode>()) {
    int number = 0;
    if (SubgroupNumber(*node, number) && n-- == 0) return static_cast<KRGroup*>(node);
  }
  return nullptr;
}

// Sources are identified by the address of their SerialPort setting node, not by its text.
TSource* TSources::FindBySetting(const KRString* serialPort) const {
  if (!serialPort) return nullptr;
  for (const std::unique_ptr<TSource>& source : sources_) {
    if (source->SerialPortSetting() == serialPort) return source.get();
  }
  return nullptr;
}

// The checks run in order. A subgroup with no running source is not loaded. Port number 0 reads as
// not running before the open state is consulted. An open port is running, and anything else is
// not connected.
TSources::RunState TSources::RunStateOf(const KRGroup& subgroup) const {
  // Lookups change nothing; the interface is not const only for the walk.
  KRString* setting = const_cast<KRGroup&>(subgroup).LookupString(u"SerialPort");
  TSource* source = FindBySetting(setting);
  if (!setting || !source) return RunState::kNotLoaded;
  if (KPortConfig::PortNumber(setting->Value()) == 0) return RunState::kNotRunning;
  if (source->PortOpen() == 0) return RunState::kRunning;
  return RunState::kNotConnected;
}

KString TSources::StatusText(RunState state) const {
  // kKeys is indexed by the RunState value, so it must follow the enum's declaration order.
  static constexpr std::u16string_view kKeys[] = {u"NotLoaded", u"NotRunning", u"NotConnected",
                                                  u"Running"};
  KString path(u"\\Strings\\Options\\Source\\");
  path.Append(kKeys[static_cast<int>(state)]);
  return KString(root_.LookupText(path));
}

KString TSources::Status(const KRGroup& subgroup) const {
  return StatusText(RunStateOf(subgroup));
}
