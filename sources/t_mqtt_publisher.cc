/*
 * Builds a publisher from its settings, then turns received bytes and completed packets into MQTT
 * messages. Make parses the broker, builds the client options and checks that
 * "<prefix>/<source>/raw" is a plain topic before anything is created; the constructor then drives
 * the client once. Raw sends bytes as they came, without retain, and Packet sends PacketJson to
 * the definition's topic with retain. Both go through Send, which publishes at QoS 1 and reports
 * refusals through the shared log throttle.
 */
#include "sources/t_mqtt_publisher.h"

#include <nlohmann/json.hpp>

#include "base/k_log.h"
#include "base/k_wait_set.h"
#include "sources/t_fields.h"

std::unique_ptr<TMqttPublisher> TMqttPublisher::Make(const Settings& settings,
                                                     const KMqttSpec::PasswordLookup& passwords,
                                                     KString& problem) {
  KMqttSpec spec;
  KMqttClient::Options options;
  if (!KMqttSpec::ParseBroker(settings.broker, spec, problem) ||
      !spec.MakeOptions(passwords, options, problem)) {
    return nullptr;
  }
  // The prefix and the source are joined by exactly one slash: "a" and "a/" both give "a/src", and
  // an empty prefix adds none, so the base is then the source name alone.
  std::string base = settings.prefix.ToUtf8();
  if (!base.empty() && base.back() != '/') base.push_back('/');
  base += settings.source.ToUtf8();
  // The source's name is one level: a slash in it would be another.
  if (settings.source.IsEmpty() || settings.source.Find(u'/') >= 0 ||
      !KMqttClient::IsPlainTopic(base + "/raw")) {
    problem = KString(u"the topic '");
    problem.AppendUtf8(base);
    problem.Append(
        u"/raw' is not a plain topic (the prefix or the source name holds a wildcard "
        u"or a slash too many)");
    return nullptr;
  }
  auto client = std::make_unique<KMqttClient>(std::move(options));
  client->LogStateChanges("publishing '" + base + "/...'", "trying again; messages wait");
  return std::unique_ptr<TMqttPublisher>(new TMqttPublisher(
      std::move(client), std::move(base), settings.venue.ToUtf8(), settings.source.ToUtf8()));
}

TMqttPublisher::TMqttPublisher(std::unique_ptr<KMqttClient> client, std::string base,
                               std::string venue, std::string source)
    : client_(std::move(client)),
      base_(std::move(base)),
      rawTopic_(base_ + "/raw"),
      venue_(std::move(venue)),
      source_(std::move(source)) {
  // The client is driven once here, before any message is sent; after that, only Process() drives
  // it.
  client_->Process();
}

std::string TMqttPublisher::DefinitionTopic(const KString& definition) const {
  return base_ + "/" + definition.ToUtf8();
}

void TMqttPublisher::Raw(const uint8_t* bytes, int count) {
  // An empty or negative count sends nothing, so no empty raw message ever goes out.
  if (count <= 0) return;
  Send(rawTopic_, std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count)),
       false);
}

std::string TMqttPublisher::PacketJson(const TFields& definition) const {
  // ordered_json keeps the fields in the definition's order. A later field with a name already
  // seen overwrites that value and keeps the first one's position.
  nlohmann::ordered_json fields = nlohmann::ordered_json::object();
  for (const TField* field : definition.Fields().Items<TField>()) {
    fields[field->Name().ToUtf8()] = field->Value().ToUtf8();
  }
  nlohmann::ordered_json message = {{"venue", venue_},
                                    {"source", source_},
                                    {"definition", definition.Name().ToUtf8()},
                                    {"fields", std::move(fields)}};
  // A field cut from bytes that are no text must not end the feed.
  return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void TMqttPublisher::Packet(const TFields& definition) {
  // The whole topic is built before the checks because IsPlainTopic judges the full string, prefix
  // included.
  const std::string topic = DefinitionTopic(definition.Name());
  // "raw" is taken; a definition named so would mix its JSON into the bytes.
  if (definition.Name().IsEmpty() || definition.Name() == KString(u"raw") ||
      definition.Name().Find(u'/') >= 0 || !KMqttClient::IsPlainTopic(topic)) {
    KString line(u"MQTT: packets of '");
    line.Append(definition.Name());
    line.Append(u"' are not published: the name is no plain topic level");
    // The throttle is keyed by this line's text, so each bad name is logged at most once per
    // throttle window while its packets keep arriving.
    if (throttle_.Allow(line, KWaitSet::NowMs())) KLog::Log(line, KLog::kError);
    return;
  }
  Send(topic, PacketJson(definition), true);
}

void TMqttPublisher::Send(const std::string& topic, const std::string& payload, bool retain) {
  // On a refusal the log line reports the client's running drop count. The fixed throttle key
  // makes every drop share one throttle slot, whatever the topic.
  if (client_->Publish(topic, payload.data(), static_cast<int>(payload.size()), 1, retain)) return;
  KString line(u"MQTT broker ");
  line.AppendUtf8(client_->Where());
  line.Append(u": messages dropped (");
  line.AppendInt(static_cast<int64_t>(client_->Dropped()));
  line.Append(u" so far; the broker is away or slow, or a message is too large)");
  if (throttle_.Allow(KString(u"mqtt publish drop"), KWaitSet::NowMs())) {
    KLog::Log(line, KLog::kError);
  }
}
