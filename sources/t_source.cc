/*
 * Runs one configured source of timing data. Configure reads the settings subgroup, loads the
 * script into definitions_ and opens the port through the owner's port menu. It also installs
 * handlers that reload the script, reopen the port or change the character encoding when those
 * settings change. Poll feeds port characters, or characters held from the last pass, through
 * definitions_ and collector_; a completed packet goes through PacketComplete to the MQTT
 * publisher and the owner, and a completed command line ends the pass. A field-mode MQTT port
 * skips the characters: JSON messages set field values directly. CheckStale and CollectWaits
 * measure the feed's age on the owner's clock.
 */
#include "sources/t_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "base/k_buffered_file.h"
#include "base/k_file_info.h"
#include "base/k_log.h"
#include "base/k_stream_menu.h"
#include "base/k_wait_set.h"
#include "base/k_x.h"
#include "config/k_r_group.h"
#include "config/k_r_int.h"
#include "config/k_r_string.h"
#include "ports/k_debug_port.h"
#include "ports/k_mqtt_port.h"
#include "ports/k_port_config.h"
#include "ports/k_port_settings.h"
#include "ports/k_serial_port_info.h"
#include "ports/k_tcp_socket.h"
#include "sources/t_script_reader.h"
#include "sources/t_source_owner.h"

namespace {

// Wraps text in single quotes for log lines.
KString Quoted(const KString& text) {
  KString quoted(u"'");
  quoted.Append(text);
  quoted.Append(u'\'');
  return quoted;
}

// Converts UTF-8 text, as nlohmann::json and MQTT topics hold it, to a KString.
KString Utf8(const std::string& text) {
  KString out;
  out.AppendUtf8(text);
  return out;
}

}  // namespace

// The stale timer counts from creation, so a source that never receives a packet still goes stale
// after StaleAfter.
TSource::TSource(TSourceOwner& owner, int index)
    : owner_(owner), lastPacketMs_(owner.NowMs()), index_(index) {}

// The handlers installed by Configure capture this, so they are removed before anything else is
// torn down. Close errors are swallowed because a destructor must not throw.
TSource::~TSource() {
  Unwatch();
  if (port_) {
    try {
      port_->Close();
    } catch (const KX&) {
      // Closing at shutdown has nobody to tell.
    }
  }
}

// Only the three settings given handlers in Configure are cleared; name_, staleAfter_ and
// staleTrigger_ are only read and hold no callback.
void TSource::Unwatch() {
  if (scriptSetting_) scriptSetting_->SetHandler(nullptr);
  if (serialPort_) serialPort_->SetHandler(nullptr);
  if (charMode_) charMode_->SetHandler(nullptr);
  scriptSetting_ = nullptr;
  serialPort_ = nullptr;
  charMode_ = nullptr;
}

// The steps run in order: script, then serial port and char mode, then publisher, then port. Any
// missing setting or an unloadable script returns before a port is opened. Name, StaleAfter and
// StaleTrigger may be absent, because their readers treat null as empty or 0.
bool TSource::Configure(KRGroup& subgroup, KString& why) {
  name_ = subgroup.LookupString(u"Name");
  staleAfter_ = subgroup.LookupInt(u"StaleAfter");
  staleTrigger_ = subgroup.LookupString(u"StaleTrigger");

  scriptSetting_ = subgroup.LookupString(u"Script");
  if (!scriptSetting_) {
    why = KString(u"no Script setting");
    return false;
  }
  // The handler reloads only when the text differs from script_, so reassigning the same name does
  // not rebuild the definitions. A failed reload is logged rather than refused: the setting keeps
  // the new value and the source stays running with empty definitions.
  scriptSetting_->SetHandler([this](KRString& node, const KString& value, intptr_t) {
    node.Assign(value);
    if (value != script_) {
      script_ = value;
      KString problem;
      if (!LoadScript(&problem)) {
        KString line(u"Source ");
        line.Append(Quoted(SourceName()));
        line.Append(u": ");
        line.Append(problem);
        KLog::Log(line, KLog::kError);
      }
    }
    return true;
  });
  // Set before the first load so that the handler's comparison has a baseline.
  script_ = scriptSetting_->Value();
  if (!LoadScript(&why)) return false;

  serialPort_ = subgroup.LookupString(u"SerialPort");
  if (!serialPort_) {
    why = KString(u"no SerialPort setting");
    return false;
  }
  charMode_ = subgroup.LookupInt(u"CharMode");
  if (!charMode_) {
    why = KString(u"no CharMode setting");
    return false;
  }
  serialPort_->SetHandler([this](KRString& node, const KString& value, intptr_t) {
    return SerialPortChanged(node, value);
  });
  // The publisher must exist before SetPort, which decides publishing_ and installs the read
  // observer only when publisher_ is set.
  SetUpPublisher(subgroup);
  SetPort(serialPort_->Value());
  charMode_->SetHandler([this](KRInt& node, int32_t value, intptr_t) {
    node.Assign(value);
    ApplyCharMode();
  });
  ApplyCharMode();
  return true;
}

// Home and script name are joined with exactly one slash between them, for example "/opt/app" and
// "a.rss" give "/opt/app/a.rss". An empty Script clears the definitions and fails. When the open
// fails, a reason is built only if the caller asked for one.
bool TSource::LoadScript(KString* why) {
  if (script_.IsEmpty()) {
    definitions_.Clear();
    if (why) *why = KString(u"no script chosen (Script is empty)");
    return false;
  }
  KString path(owner_.Home());
  if (!path.IsEmpty() && path.At(path.Length() - 1) != u'/') path.Append(u'/');
  path.Append(script_);
  KBufferedFile file(path, 4096);
  try {
    file.Open(KFile::kRead, KFile::kOpenExisting);
  } catch (const KX& error) {
    // A script that is gone leaves no definitions of the old one behind.
    definitions_.Clear();
    if (why) {
      *why = KString(u"script ");
      why->Append(path);
      struct stat info {};
      // stat separates a missing path from one that exists but will not open.
      if (::stat(path.ToUtf8().c_str(), &info) != 0) {
        why->Append(u" not found");
        // Names on Linux differ by case; one made elsewhere often does.
        KFileInfo near;
        // When a lookup by the same path finds an entry whose name differs from script_, that name
        // is suggested as the intended file.
        if (near.Next(KFile(path)) && near.Name() != script_) {
          why->Append(u"; ");
          why->Append(Quoted(near.Name()));
          why->Append(u" differs only in case");
        }
      } else if (file.OpenFailure() == KFile::kNotRegularFile) {
        why->Append(u" is not a regular file");
      } else {
        why->Append(u" cannot be read (");
        why->AppendInt(error.Code());
        why->Append(u')');
      }
    }
    return false;
  }
  try {
    // A fresh reader is made for each load, so a change to the owner's buffer size or processor
    // applies on the next reload.
    return TScriptReader(owner_.Processor(), owner_.PacketBufferSize())
        .Load(definitions_, this, file);
  } catch (const KX&) {
    // A read error keeps the definitions read before it.
    return true;
  }
}

// CharMode 0, 1 and 2 select 8-bit, 16-bit and multibyte encoding. Any other value, or no setting,
// falls back to 8-bit; for example 5 gives 8-bit. Reading and writing always use the same
// encoding. Without a port it does nothing; SetPort calls it again once a port exists.
void TSource::ApplyCharMode() {
  if (!port_) return;
  static const int kEncodings[] = {KStream::kEncoding8Bit, KStream::kEncoding16Bit,
                                   KStream::kEncodingMultiByte};
  const int mode = charMode_ ? charMode_->Value() : 0;
  const int encoding = mode >= 0 && mode <= 2 ? kEncodings[mode] : KStream::kEncoding8Bit;
  port_->SetReadEncoding(encoding);
  port_->SetWriteEncoding(encoding);
}

// An empty or absent MqttBroker leaves the source unpublished without any log entry. A publisher
// that cannot be made is logged, and the source still runs. These settings get no handlers, so
// they are read only here.
void TSource::SetUpPublisher(KRGroup& subgroup) {
  TMqttPublisher::Settings settings;
  if (const KRString* broker = subgroup.LookupString(u"MqttBroker"))
    settings.broker = broker->Value();
  if (settings.broker.IsEmpty()) return;
  if (const KRString* prefix = subgroup.LookupString(u"MqttPrefix"))
    settings.prefix = prefix->Value();
  if (const KRString* venue = subgroup.LookupString(u"MqttVenue")) settings.venue = venue->Value();
  settings.source = SourceName();
  KString problem;
  publisher_ = TMqttPublisher::Make(settings, KPortSettings::MqttPasswords(owner_.Root()), problem);
  if (publisher_) return;
  KString line(u"Source ");
  line.Append(Quoted(SourceName()));
  line.Append(u": not published through MQTT broker ");
  line.Append(Quoted(settings.broker));
  line.Append(u": ");
  line.Append(problem);
  KLog::Log(line, KLog::kError);
}

// The old port is handed to the menu, which decides whether to reuse or replace it. For this
// reason mqttPort_ is recomputed from whatever comes back.
void TSource::SetPort(const KString& spec) {
  spec_ = spec;
  port_ = owner_.PortMenu().Make(spec, std::move(port_));
  // Asked at every pass; the port's kind changes only here.
  mqttPort_ = dynamic_cast<KMqttPort*>(port_.get());
  // Decided per port text: a port reading the publisher's own topic switches publishing off until
  // the spec changes.
  publishing_ = publisher_ != nullptr && !ReadsOwnMessages(spec);
  if (publisher_) {
    // Every block the port hands out, in order, as it was received.
    port_->SetReadObserver([this](const uint8_t* bytes, int count) {
      if (publishing_) publisher_->Raw(bytes, count);
    });
  }
  bool opened = false;
  // errno is cleared before SetSpec and saved right after it, before ApplyCharMode or logging can
  // overwrite it. ReportPortProblem then explains the failure with that code.
  errno = 0;
  try {
    opened = port_->SetSpec(spec);
  } catch (const KX&) {
    // Not connected until the setting changes (a TCP port retries by itself).
  }
  const int error = errno;
  ApplyCharMode();
  // A listener waiting for its console has opened; only a refusal is news,
  // and the port the system chose, which nobody could know otherwise.
  if (!opened) ReportPortProblem(error);
  // Logged on every SetPort, not only on failure, whenever the socket reports a port the system
  // picked.
  if (const uint16_t chosen = KTCPSocket::ChosenPort(port_.get(), spec)) {
    KString line(u"Source ");
    line.Append(Quoted(SourceName()));
    line.Append(u": port ");
    line.Append(Quoted(spec));
    line.Append(u" listens on port ");
    line.AppendInt(chosen);
    KLog::Log(line, KLog::kMessage);
  }
}

// True only for an MQTT spec on the publisher's host and port that subscribes to what the
// publisher writes. The raw topic is taken to end in "/raw", for example "p/s/raw" gives base
// "p/s". A field-mode reader then matches "p/s/+", and a raw reader matches "p/s/raw" itself. A
// match is also logged here, so each SetPort reports it once.
bool TSource::ReadsOwnMessages(const KString& spec) const {
  KMqttSpec reads;
  KString ignored;
  if (!publisher_ || !KMqttSpec::Parse(spec, reads, ignored)) return false;
  const KMqttClient::Options& writes = publisher_->Client().Settings();
  if (reads.host != writes.host || reads.port != writes.port) return false;
  const std::string& raw = publisher_->RawTopic();
  const std::string base = raw.substr(0, raw.size() - 4);  // less "/raw"
  if (reads.fields ? reads.topic != base + "/+" : reads.topic != raw) return false;
  KString line(u"Source ");
  line.Append(Quoted(SourceName()));
  line.Append(u": not published while it reads '");
  line.AppendUtf8(reads.topic);
  line.Append(u"', its own topic: every message would come back to be published again");
  KLog::Log(line, KLog::kError);
  return true;
}

// reportedSpec_ remembers the last spec reported, so repeated failures on the same text stay
// silent until the port text changes. Positive kinds are COM numbers, and kinds below kKindMQTT
// are unknown. Any other kind is checked as an IP address and port, and a well-formed one is
// blamed on the saved errno.
void TSource::ReportPortProblem(int saved) {
  if (reportedSpec_ == spec_) return;
  const int kind = KPortConfig::PortNumber(spec_);
  // No port is the operator's choice, and a TCP client that waits for its
  // server retries by itself and says so in the log.
  if (kind == KPortConfig::kKindNone || kind == KPortConfig::kKindTCPConnect) return;
  if (kind > 0 && owner_.SerialPortsOff()) return;
  reportedSpec_ = spec_;
  KString line(u"Source ");
  line.Append(Quoted(SourceName()));
  line.Append(u": port ");
  line.Append(Quoted(spec_));
  if (kind > 0) {
    // A COM number with no entry is reported as not found at start-up. Otherwise stat on the
    // device path tells "missing" apart from "busy or refused".
    const KSerialPortInfo* info = KSerialPortInfo::Find(kind);
    if (info == nullptr) {
      line.Append(u" has no device: COM ");
      line.AppendInt(kind);
      line.Append(u" was not found at start-up");
    } else {
      struct stat status {};
      line.Append(u" did not open: device ");
      line.AppendUtf8(info->Device());
      if (::stat(info->Device().c_str(), &status) != 0) {
        line.Append(u" is missing");
      } else {
        line.Append(u" is busy or refused (");
        line.AppendUtf8(std::strerror(saved));
        line.Append(u')');
      }
    }
  } else if (kind < KPortConfig::kKindMQTT) {
    line.Append(u" is malformed: no such kind of port");
  } else if (kind == KPortConfig::kKindMQTT) {
    KMqttSpec spec;
    KMqttClient::Options options;
    KString problem;
    // When both the spec and its connection options are valid, the failure is put down to the
    // network.
    if (!KMqttSpec::Parse(spec_, spec, problem) ||
        !spec.MakeOptions(KPortSettings::MqttPasswords(owner_.Root()), options, problem)) {
      line.Append(u" is malformed: ");
      line.Append(problem);
    } else {
      line.Append(u" did not open (no network)");
    }
  } else {
    uint32_t address = 0;
    uint16_t port = 0;
    KString problem;
    if (!KPortConfig::ResolveIPAddress(spec_, KPortConfig::kAddressAny, address, problem) ||
        !KPortConfig::ReadIPPort(spec_, port, problem, kind == KPortConfig::kKindTCPListen)) {
      line.Append(u" is malformed: ");
      line.Append(problem);
    } else {
      line.Append(u" did not open (");
      line.AppendUtf8(std::strerror(saved));
      line.Append(u')');
    }
  }
  KLog::Log(line, KLog::kError);
}

// For a COM number, every other source naming the same number is moved to port 0 through TakePort
// before SetPort opens the port here. Any other kind of spec simply reopens the port. Like the
// script handler, it always accepts the value.
bool TSource::SerialPortChanged(KRString& node, const KString& value) {
  node.Assign(value);
  const int port = KPortConfig::PortNumber(value);
  if (port > 0) {
    // Held at "0" so the scan never takes the port from this source itself.
    node.Assign(KString(u"0"));
    owner_.TakePort(port, &node);
    node.Assign(value);
  }
  SetPort(value);
  return true;
}

KString TSource::SourceName() const {
  return name_ ? name_->Value() : KString();
}

// Events are wanted only while the debug port is active this pass and its filter selects all
// sources or this source's index.
TDebugEvents* TSource::DebugEvents() {
  if (!owner_.DebugActive()) return nullptr;
  const int filter = owner_.DebugPort()->Filter();
  return filter == KDebugPort::kAllSources || filter == index_ ? this : nullptr;
}

// Sent whenever a debug port exists, tagged with this source's index; without one the text is
// dropped.
void TSource::WriteEvent(const KString& text) {
  if (KDebugPort* debug = owner_.DebugPort()) debug->Event(index_, text);
}

// The stale flag is cleared, and the owner told, before Deliver, so consumers called for this
// packet already see a fresh feed. The packet also goes to the publisher first, when publishing.
void TSource::PacketComplete(TFields& definition) {
  if (publishing_) publisher_->Packet(definition);
  lastPacketMs_ = owner_.NowMs();
  hasPacket_ = true;
  if (stale_) {
    stale_ = false;
    owner_.StaleChanged(*this, false);
  }
  owner_.Deliver(*this, definition);
}

// 0, meaning off, when the source has no StaleAfter setting.
int32_t TSource::StaleAfterMs() const {
  return staleAfter_ ? staleAfter_->Value() : 0;
}

KString TSource::StaleTriggerName() const {
  return staleTrigger_ ? staleTrigger_->Value() : KString();
}

// Reports only the transition to stale. With after 5000, last packet at 1000 and now 6000, 5000 is
// not below 5000, so it becomes stale and returns true. Later calls return false until
// PacketComplete clears stale_.
bool TSource::CheckStale(int64_t nowMs) {
  const int32_t after = StaleAfterMs();
  if (stale_ || after <= 0 || nowMs - lastPacketMs_ < after) return false;
  stale_ = true;
  return true;
}

// The publisher is serviced on every pass, even when the port is closed or idle. Held characters
// are fed first, then fresh blocks of up to 1024 characters are read while the budget lasts. After
// 64 full blocks the 64K budget is spent and the loop ends. The pass also ends on an empty read, a
// short read, 20 ms elapsed, or a completed command.
void TSource::Poll(bool debugActive) {
  if (publisher_) publisher_->Process();
  // Characters read before the peer went away are still the feed's: left
  // waiting they would be lost, and the loop would spin on them.
  const bool open = port_ && port_->IsOpen();
  if (!open && heldAt_ >= held_.size()) return;
  // Field mode applies only to an open port; held characters are ignored in that mode.
  if (KMqttPort* mqtt = open ? mqttPort_ : nullptr; mqtt && mqtt->FieldMode()) {
    PollFieldMessages(*mqtt);
    return;
  }
  KDebugPort* debug = debugActive ? owner_.DebugPort() : nullptr;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  int budget = kPassChars;
  constexpr int kBlock = 1024;
  char16_t block[kBlock];
  while (budget > 0) {
    const char16_t* chars = block;
    int count = 0;
    bool fromHeld = false;
    // Less than asked for: the port had nothing more, and asking again
    // would cost a read that finds nothing.
    bool drained = false;
    if (heldAt_ < held_.size()) {
      chars = held_.data() + heldAt_;
      count = static_cast<int>(held_.size() - heldAt_);
      fromHeld = true;
    } else {
      if (!open) return;
      try {
        const int wanted = budget < kBlock ? budget : kBlock;
        count = port_->ReadAvailableChars(block, wanted);
        drained = count < wanted;
      } catch (const KX& error) {
        KString line(u"Source ");
        line.Append(SourceName());
        line.Append(u": read error ");
        line.AppendInt(error.Code());
        KLog::Log(line, KLog::kError);
        return;
      }
    }
    // An empty read or an empty held buffer ends the pass.
    if (count == 0) return;
    budget -= count;
    if (fromHeld) {
      // Taken in full unless a command stops the pass again below.
      heldAt_ = held_.size();
    }
    const std::u16string_view text(chars, static_cast<size_t>(count));
    for (size_t at = 0; at < text.size();) {
      bool completed = false;
      if (debug) {
        // The echo and the events of one character go out together.
        debug->Echo(index_, text[at]);
        at += definitions_.Feed(text.substr(at, 1), collector_, completed);
      } else {
        at += definitions_.Feed(text.substr(at), collector_, completed);
      }
      if (!completed) continue;
      // The rest waits: a source that executed a command yields until the
      // next pass.
      if (fromHeld) {
        // Held characters are already in held_, so only the read position moves forward to where
        // feeding stopped.
        heldAt_ = static_cast<size_t>(chars + at - held_.data());
      } else {
        // For example, with a 100-character block where a command completes after 40, the last 60
        // characters go to held_ and the next pass starts with them.
        held_.assign(chars + at, chars + count);
        heldAt_ = 0;
      }
      // A bare LF with nothing to repeat executes nothing.
      if (!collector_.PreviousCommand().IsEmpty()) {
        owner_.Execute(*this, collector_.PreviousCommand());
      }
      return;
    }
    // A short read means the port is empty, so asking again would only cost a read that finds
    // nothing.
    if (drained || Clock::now() - start >= std::chrono::milliseconds(kPassMs)) return;
  }
}

// Takes at most kPassMessages messages per pass. Each payload must be a JSON object with
// "definition", naming a definition of the script, and "fields", mapping field names to strings.
// Non-string values are skipped. A message naming a known definition completes it like a received
// packet. Unknown definitions and JSON errors are logged through throttle_, and the message is
// dropped.
void TSource::PollFieldMessages(KMqttPort& port) {
  std::string subtopic;
  std::string payload;
  for (int taken = 0; taken < kPassMessages && port.TakeMessage(subtopic, payload); ++taken) {
    KString problem;
    TFields* definition = nullptr;
    try {
      const nlohmann::json message = nlohmann::json::parse(payload);
      const nlohmann::json& fields = message.at("fields");
      definition = definitions_.Find(Utf8(message.at("definition").get<std::string>()).View());
      if (!definition) {
        problem = KString(u"the script has no definition '");
        problem.AppendUtf8(message.at("definition").get<std::string>());
        problem.Append(u'\'');
      } else {
        // Fields the message does not name keep their values.
        for (TField* field : definition->Fields().Items<TField>()) {
          const auto value = fields.find(field->Name().ToUtf8());
          if (value != fields.end() && value->is_string()) {
            // No longer than a packet of the source's own could make it.
            const KString text = Utf8(value->get<std::string>());
            // A negative buffer size is treated as 0, so every matched value becomes empty.
            field->SetMatch(
                text.View().substr(0, static_cast<size_t>(std::max(0, owner_.PacketBufferSize()))));
          }
        }
      }
    } catch (const nlohmann::json::exception& error) {
      problem = KString(u"not a field message (");
      problem.AppendUtf8(error.what());
      problem.Append(u')');
      // A message that throws partway through is never completed, even when its definition was
      // already found.
      definition = nullptr;
    }
    if (definition) {
      PacketComplete(*definition);
      continue;
    }
    KString line(u"Source ");
    line.Append(Quoted(SourceName()));
    line.Append(u": MQTT message on '");
    line.AppendUtf8(subtopic);
    line.Append(u"' ignored: ");
    line.Append(problem);
    if (throttle_.Allow(line, KWaitSet::NowMs())) KLog::Log(line, KLog::kError);
  }
}

// The stale deadline is the time left until StaleAfter passes, clamped to between 0 and 2^30 ms so
// it fits an int. For example, last packet at 1000, after 5000 and now 4000 gives 2000 ms. No
// deadline is added once the feed is already stale.
void TSource::CollectWaits(KWaitSet& set) const {
  if (publisher_) publisher_->AddWaits(set);
  if (heldAt_ < held_.size()) set.DueNow();
  // The clock may be another than the loop's; the wait is a span either way.
  if (const int32_t after = StaleAfterMs(); after > 0 && !stale_) {
    const int64_t left = lastPacketMs_ + after - owner_.NowMs();
    set.DueIn(static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(left, 1 << 30))));
  }
  if (port_) port_->CollectWaits(set);
}
