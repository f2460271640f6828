/*
 * Runs one MQTT connection through libmosquitto without its thread. Process starts or resumes
 * connecting, then polls the socket with no wait and lets the library read and write. The
 * library's callbacks run inside those calls, change the state and hand on messages. Lost records
 * each failure and plans the next try with a doubling back-off that a successful connect resets.
 * AddWaits tells the event loop what to wait for between calls to Process.
 */
#include "ports/k_mqtt_client.h"

#include <mosquitto.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/k_log.h"
#include "base/k_string.h"
#include "base/k_wait_set.h"

namespace {

void InitLibrary() {
  // The library's global state is made once and kept for the process.
  static const bool done = [] {
    mosquitto_lib_init();
    return true;
  }();
  (void)done;
}

std::string ErrorText(int rc) {
  // The library reports system errors this way, with the cause left in errno.
  if (rc == MOSQ_ERR_ERRNO) {
    return std::strerror(errno);
  }
  return mosquitto_strerror(rc);
}

}  // namespace

KMqttClient::KMqttClient(Options options) : options_(std::move(options)) {
  InitLibrary();
  if (options_.clientId.empty()) options_.clientId = MakeClientId();
  // The object's address is the callbacks' user data, which is why copying is deleted. When this
  // fails, mosq_ stays null and every method returns early.
  mosq_ = mosquitto_new(options_.clientId.c_str(), !options_.keepSession, this);
  if (!mosq_) return;
  mosquitto_connect_with_flags_callback_set(mosq_, &KMqttClient::OnConnect);
  mosquitto_disconnect_callback_set(mosq_, &KMqttClient::OnDisconnect);
  mosquitto_publish_callback_set(mosq_, &KMqttClient::OnPublish);
  mosquitto_message_callback_set(mosq_, &KMqttClient::OnMessage);
  // More than the default 20 in flight, or one relay's throughput is held to
  // 20 round trips.
  mosquitto_max_inflight_messages_set(mosq_, 200);
  if (!options_.user.empty()) {
    mosquitto_username_pw_set(mosq_, options_.user.c_str(),
                              options_.password.empty() ? nullptr : options_.password.c_str());
  }
  if (options_.tls) {
    mosquitto_tls_set(mosq_, nullptr, options_.caPath.c_str(), nullptr, nullptr, nullptr);
  }
}

KMqttClient::~KMqttClient() {
  if (!mosq_) return;
  if (state_ == State::kConnected) {
    mosquitto_disconnect(mosq_);
    mosquitto_loop_write(mosq_, 1);
  }
  mosquitto_destroy(mosq_);
}

std::string KMqttClient::MakeClientId() {
  static int counter = 0;
  char host[64] = {};
  ::gethostname(host, sizeof host - 1);
  // Yields ids like "telvane-host-1234-1"; the counter tells apart clients in one process.
  return "telvane-" + std::string(host) + "-" + std::to_string(::getpid()) + "-" +
         std::to_string(++counter);
}

std::string KMqttClient::Where() const {
  return options_.host + ":" + std::to_string(options_.port);
}

bool KMqttClient::IsPlainTopic(const std::string& topic) {
  // Called from static checks that may run before any client is made.
  InitLibrary();
  return !topic.empty() && mosquitto_pub_topic_check(topic.c_str()) == MOSQ_ERR_SUCCESS &&
         mosquitto_validate_utf8(topic.c_str(), static_cast<int>(topic.size())) == MOSQ_ERR_SUCCESS;
}

bool KMqttClient::IsSubscription(const std::string& topic) {
  InitLibrary();
  return !topic.empty() && mosquitto_sub_topic_check(topic.c_str()) == MOSQ_ERR_SUCCESS &&
         mosquitto_validate_utf8(topic.c_str(), static_cast<int>(topic.size())) == MOSQ_ERR_SUCCESS;
}

void KMqttClient::Subscribe(const std::string& topic, int qos) {
  subscriptions_.emplace_back(topic, qos);
  // When not connected, OnConnect sends the stored subscriptions.
  if (state_ == State::kConnected) mosquitto_subscribe(mosq_, nullptr, topic.c_str(), qos);
}

bool KMqttClient::Publish(const std::string& topic, const void* payload, int length, int qos,
                          bool retain) {
  // A QoS 0 message has no library queue to wait in, so it is only sent on a live connection.
  if (!mosq_ || length < 0 || length > options_.maxPayload || Pending() >= kMaxPending ||
      (qos == 0 && state_ != State::kConnected)) {
    ++dropped_;
    return false;
  }
  int mid = 0;
  const int rc = mosquitto_publish(mosq_, &mid, topic.c_str(), length, payload, qos, retain);
  // A QoS 1 message is queued in the library before it is sent, so one that
  // met no connection, or a broken one, goes out on the next.
  const bool connectionFault =
      rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_ERRNO;
  if (rc != MOSQ_ERR_SUCCESS && !(connectionFault && qos > 0)) {
    ++dropped_;
    return false;
  }
  // A fault seen here ends a kConnecting or kConnected state at once rather than waiting for the
  // next Process.
  if (connectionFault && state_ != State::kDisconnected) {
    Lost("connection lost: " + ErrorText(rc), KWaitSet::NowMs());
  }
  // The id leaves pending_ in OnPublish once the broker acknowledges it.
  if (qos > 0) pending_.insert(mid);
  ++published_;
  return true;
}

void KMqttClient::StartConnect(int64_t nowMs) {
  const int rc = started_ ? mosquitto_reconnect_async(mosq_)
                          : mosquitto_connect_async(mosq_, options_.host.c_str(), options_.port,
                                                    options_.keepAliveS);
  // Set even on failure, so later tries use reconnect and wait for nextTryMs_.
  started_ = true;
  if (rc != MOSQ_ERR_SUCCESS) {
    Lost("cannot connect: " + ErrorText(rc), nowMs);
    return;
  }
  connectStartMs_ = nowMs;
  SetState(State::kConnecting, std::string());
}

void KMqttClient::Lost(const std::string& why, int64_t nowMs) {
  // The wait uses the back-off before doubling: 250, 500, 1000, … up to 10000 ms.
  nextTryMs_ = nowMs + backoffMs_;
  backoffMs_ = std::min(backoffMs_ * 2, kMaxBackoffMs);
  SetState(State::kDisconnected, why);
}

void KMqttClient::SetState(State state, const std::string& why) {
  // A broker that stays away for hours is told once per reason, not once
  // per try.
  const bool tell = state == State::kDisconnected ? why != lastWhy_ : state != state_;
  state_ = state;
  if (state == State::kDisconnected) lastWhy_ = why;
  if (state == State::kConnected) lastWhy_.clear();
  if (tell && stateSink_) stateSink_(state, why);
}

void KMqttClient::Process() {
  if (!mosq_) return;
  const int64_t now = KWaitSet::NowMs();
  if (state_ == State::kDisconnected) {
    // Before the first try there is no wait.
    if (started_ && now < nextTryMs_) return;
    StartConnect(now);
    if (state_ == State::kDisconnected) return;
  }
  const int fd = mosquitto_socket(mosq_);
  if (fd < 0) {
    Lost("connection closed", now);
    return;
  }
  // Bounded, so a flood of messages cannot hold up the loop.
  for (int round = 0; round < 1000; ++round) {
    pollfd probe{fd, static_cast<short>(POLLIN | (mosquitto_want_write(mosq_) ? POLLOUT : 0)), 0};
    if (::poll(&probe, 1, 0) <= 0) break;
    int rc = MOSQ_ERR_SUCCESS;
    // Hang-up and error are handed to the read so the library reports the failure.
    if (probe.revents & (POLLIN | POLLHUP | POLLERR)) rc = mosquitto_loop_read(mosq_, 1);
    if (rc == MOSQ_ERR_SUCCESS && (probe.revents & POLLOUT)) rc = mosquitto_loop_write(mosq_, 1);
    if (state_ == State::kDisconnected) return;  // refused in a callback
    if (rc != MOSQ_ERR_SUCCESS) {
      Lost(state_ == State::kConnecting ? "cannot connect: " + ErrorText(rc)
                                        : "connection lost: " + ErrorText(rc),
           now);
      return;
    }
    // The loop goes on only while the socket is readable; a round that only wrote ends it.
    if (!(probe.revents & POLLIN)) break;
  }
  // Lets the library send keep-alive pings and handle its timers.
  mosquitto_loop_misc(mosq_);
  // kMaxBackoffMs also serves as the limit on waiting for the broker's answer to a connect.
  if (state_ == State::kConnecting && now - connectStartMs_ > kMaxBackoffMs) {
    Lost("cannot connect: no answer from the broker", now);
  }
}

void KMqttClient::AddWaits(KWaitSet& set) const {
  if (!mosq_) return;
  if (state_ == State::kDisconnected) {
    // Due at 0 means at once, for the first connect.
    set.DueAt(started_ ? nextTryMs_ : 0);
    return;
  }
  const int fd = mosquitto_socket(mosq_);
  if (fd >= 0)
    set.Add(fd, static_cast<short>(POLLIN | (mosquitto_want_write(mosq_) ? POLLOUT : 0)));
  // Keep-alive pings and the connect time-out.
  set.DueIn(1000);
}

void KMqttClient::OnConnect(mosquitto* /*m*/, void* self, int rc, int flags) {
  auto& client = *static_cast<KMqttClient*>(self);
  const int64_t now = KWaitSet::NowMs();
  // Non-zero rc is the broker's refusal code, turned into text by the library.
  if (rc != 0) {
    client.Lost(std::string("the broker refused the connection: ") + mosquitto_connack_string(rc),
                now);
    return;
  }
  // Only an accepted connection resets the back-off; refusals keep doubling it.
  client.backoffMs_ = kFirstBackoffMs;
  // A session the broker kept has its subscriptions still; subscribing again
  // would send the retained messages once more, after newer ones.
  constexpr int kSessionPresent = 1;
  if (!(flags & kSessionPresent)) {
    for (const auto& [topic, qos] : client.subscriptions_) {
      mosquitto_subscribe(client.mosq_, nullptr, topic.c_str(), qos);
    }
  }
  client.SetState(State::kConnected, "connected");
}

void KMqttClient::OnDisconnect(mosquitto* /*m*/, void* self, int rc) {
  auto& client = *static_cast<KMqttClient*>(self);
  // Lost has already run for this loss, and running it again would double the back-off twice.
  if (client.state_ == State::kDisconnected) return;
  client.Lost(rc == 0 ? "disconnected" : "connection lost: " + ErrorText(rc), KWaitSet::NowMs());
}

void KMqttClient::OnPublish(mosquitto* /*m*/, void* self, int mid) {
  // Also called when a QoS 0 message left, which was never pending.
  static_cast<KMqttClient*>(self)->pending_.erase(mid);
}

void KMqttClient::OnMessage(mosquitto* /*m*/, void* self, const mosquitto_message* message) {
  auto& client = *static_cast<KMqttClient*>(self);
  // The library owns the message, so the sink copies whatever it keeps.
  if (client.messageSink_) {
    client.messageSink_(message->topic, static_cast<const uint8_t*>(message->payload),
                        message->payloadlen, message->retain);
  }
}

void KMqttClient::LogStateChanges(const std::string& doing, const std::string& whileAway) {
  // The address is taken now, by value; kConnecting changes are not logged.
  SetStateSink([where = Where(), doing, whileAway](State state, const std::string& why) {
    KString line(u"MQTT broker ");
    line.AppendUtf8(where);
    if (state == State::kConnected) {
      line.Append(u": connected, ");
      line.AppendUtf8(doing);
      KLog::Log(line, KLog::kMessage);
    } else if (state == State::kDisconnected) {
      line.Append(u": ");
      line.AppendUtf8(why);
      line.Append(u" (");
      line.AppendUtf8(whileAway);
      line.Append(u")");
      KLog::Log(line, KLog::kError);
    }
  });
}
