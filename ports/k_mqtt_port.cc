/*
 * Reads an MQTT topic as a source port. Parse turns the port text into a KMqttSpec, and SetSpec
 * builds a KMqttClient from it that keeps its session, subscribes and starts connecting. Receive
 * gets each delivered message from the client's callback. In byte mode it appends the payload to
 * buffer_, which Fetch reads from position_. In field mode it queues the payload for TakeMessage.
 * IsOpen, Fetch and Process drive the client; the port's AddWaits hands its waits to the event
 * loop.
 */
#include "ports/k_mqtt_port.h"

#include <algorithm>
#include <cstring>

#include "base/k_log.h"
#include "base/k_wait_set.h"
#include "ports/k_port_config.h"
#include "ports/k_socket.h"

bool KMqttSpec::ParseBroker(const KString& text, KMqttSpec& out, KString& problem) {
  out = KMqttSpec();
  KString token;
  KPortConfig::Token(text, 0, token);
  out.host = token.ToUtf8();
  if (out.host.empty()) {
    problem = KString(u"the broker's host is missing");
    return false;
  }
  // The port reader takes the third token of a port text.
  KString portText(u"-,-,");
  // Port token "1884" becomes "-,-,1884".
  KPortConfig::Token(text, 1, token);
  portText.Append(token);
  if (!KPortConfig::ReadIPPort(portText, out.port, problem)) return false;
  KPortConfig::Token(text, 2, token);
  out.user = token.ToUtf8();
  KPortConfig::Token(text, 3, token);
  out.passwordName = token.ToUtf8();
  KPortConfig::Token(text, 4, token);
  if (token == KString(u"mqtts")) {
    out.tls = true;
  } else if (!token.IsEmpty()) {
    problem = KString(u"the token after the password name may only be 'mqtts' (TLS)");
    return false;
  }
  return true;
}

bool KMqttSpec::Parse(const KString& text, KMqttSpec& out, KString& problem) {
  out = KMqttSpec();
  if (KPortConfig::PortNumber(text) != KMqttPort::kKind) {
    problem = KString(u"not an MQTT port");
    return false;
  }
  // The broker's tokens are those around the topic.
  KString broker;
  KString token;
  // For "-4,h,1883,a/b" the broker text is "h,1883,,," and the topic is "a/b".
  for (const int index : {1, 2, 4, 5, 6}) {
    KPortConfig::Token(text, index, token);
    if (index != 1) broker.Append(u',');
    broker.Append(token);
  }
  KString topic;
  KPortConfig::Token(text, 3, topic);
  if (!ParseBroker(broker, out, problem)) return false;
  out.topic = topic.ToUtf8();
  const std::string fieldsSuffix = "/+";
  // "feed/src1/+" takes field mode because "feed/src1" is plain. A bare "/+" is not longer than
  // the suffix and fails the plain-topic check below.
  if (out.topic.size() > fieldsSuffix.size() &&
      out.topic.compare(out.topic.size() - fieldsSuffix.size(), fieldsSuffix.size(),
                        fieldsSuffix) == 0 &&
      KMqttClient::IsPlainTopic(out.topic.substr(0, out.topic.size() - fieldsSuffix.size()))) {
    out.fields = true;
  } else if (!KMqttClient::IsPlainTopic(out.topic)) {
    problem = KString(u"the topic '");
    problem.Append(topic);
    problem.Append(
        u"' is missing, invalid or has wildcards: a source reads one plain topic, or "
        u"PREFIX/SOURCE/+ for the field messages");
    return false;
  }
  return true;
}

bool KMqttSpec::MakeOptions(const PasswordLookup& lookup, KMqttClient::Options& options,
                            KString& problem) const {
  options.host = host;
  options.port = port;
  options.user = user;
  options.tls = tls;
  // A password is needed only when one is named; a missing lookup counts as not found.
  if (!passwordName.empty() && !(lookup && lookup(passwordName, options.password))) {
    problem = KString(u"the password setting \\Sources\\MqttPasswords\\");
    problem.AppendUtf8(passwordName);
    problem.Append(u" does not exist");
    return false;
  }
  return true;
}

KMqttPort::~KMqttPort() = default;

std::unique_ptr<KStream> KMqttPort::Clone() const {
  auto copy = std::make_unique<KMqttPort>();
  CloneSettings(*copy);
  // Only the settings are copied; the copy has no connection until its own SetSpec.
  copy->passwordLookup_ = passwordLookup_;
  return copy;
}

bool KMqttPort::SetSpec(const KString& spec) {
  // Dropping the old client also drops bytes and messages still unread.
  Close();
  KString problem;
  if (!KSocket::NetworkAvailable() || !KMqttSpec::Parse(spec, spec_, problem)) return false;
  KMqttClient::Options options;
  if (!spec_.MakeOptions(passwordLookup_, options, problem)) return false;
  options.keepSession = true;
  client_ = std::make_unique<KMqttClient>(std::move(options));
  client_->LogStateChanges("reading '" + spec_.topic + "'", "trying again");
  client_->SetMessageSink([this](const std::string& topic, const uint8_t* payload, int length,
                                 bool) { Receive(topic, payload, length); });
  // Stored first, so the connect that Process starts subscribes.
  client_->Subscribe(spec_.topic, 1);
  client_->Process();
  return true;
}

void KMqttPort::Close() {
  client_.reset();
  buffer_.clear();
  position_ = 0;
  messages_.clear();
  ResetTextState();
}

void KMqttPort::Process() {
  if (client_) client_->Process();
}

bool KMqttPort::IsOpen() const {
  // Checking the port moves the connection along, as the TCP port does.
  auto& self = const_cast<KMqttPort&>(*this);
  self.Process();
  // Stays open while unread data remains, so a reader drains it after the broker is gone.
  return (client_ && client_->Connected()) || position_ < buffer_.size() || !messages_.empty();
}

void KMqttPort::Drop(const char* why, const std::string& topic, int length) {
  ++dropped_;
  KString line(u"MQTT topic '");
  line.AppendUtf8(topic);
  line.Append(u"': ");
  line.AppendUtf8(why);
  line.Append(u"; a message of ");
  line.AppendInt(length);
  line.Append(u" bytes dropped (");
  line.AppendInt(static_cast<int64_t>(dropped_));
  line.Append(u" so far)");
  // Every drop is counted, but the log line is throttled.
  if (throttle_.Allow(KString(u"mqtt drop"), KWaitSet::NowMs())) KLog::Log(line, KLog::kError);
}

void KMqttPort::Receive(const std::string& topic, const uint8_t* payload, int length) {
  if (length > KMqttClient::kMaxPayload) {
    Drop("message too large", topic, length);
    return;
  }
  if (spec_.fields) {
    const size_t slash = topic.rfind('/');
    std::string last = slash == std::string::npos ? topic : topic.substr(slash + 1);
    // The "raw" level beside the field messages is skipped.
    if (last == "raw") return;
    if (static_cast<int>(messages_.size()) >= kMaxMessages) {
      Drop("the source falls behind", topic, length);
      return;
    }
    messages_.emplace_back(std::move(last), std::string(reinterpret_cast<const char*>(payload),
                                                        static_cast<size_t>(length)));
    return;
  }
  // A fully read buffer is emptied, so the cap below counts only unread bytes.
  if (position_ > 0 && position_ == buffer_.size()) {
    buffer_.clear();
    position_ = 0;
  }
  if (buffer_.size() - position_ + static_cast<size_t>(length) > kMaxBuffered) {
    Drop("the source falls behind", topic, length);
    return;
  }
  // Compacts only when more than half is read: at size 100 and position 60, the first 60 bytes go.
  if (position_ > buffer_.size() / 2) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(position_));
    position_ = 0;
  }
  buffer_.insert(buffer_.end(), payload, payload + length);
}

bool KMqttPort::TakeMessage(std::string& subtopic, std::string& payload) {
  if (messages_.empty()) return false;
  subtopic = std::move(messages_.front().first);
  payload = std::move(messages_.front().second);
  messages_.pop_front();
  return true;
}

int KMqttPort::Fetch(std::span<uint8_t> into) {
  // Messages arrive only inside the client's calls, so an empty buffer is refilled here.
  if (position_ >= buffer_.size()) Process();
  const size_t take = std::min(into.size(), buffer_.size() - position_);
  if (take == 0) return 0;
  std::memcpy(into.data(), buffer_.data() + position_, take);
  position_ += take;
  return static_cast<int>(take);
}

int32_t KMqttPort::ShortReadCode() const {
  return KSocket::kErrorReceive;
}

void KMqttPort::AddWaits(KWaitSet& set) const {
  // Unread data makes the loop return at once instead of waiting on the socket.
  if (position_ < buffer_.size() || !messages_.empty()) set.DueNow();
  if (client_) client_->AddWaits(set);
}
