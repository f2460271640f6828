#pragma once

#include <functional>
#include <string>

class KRGroup;

// The settings every port kind is made with.
struct KPortSettings {
  static constexpr int kMinBufferSize = 2048;
  // A size from a setting is held to this, with a line in the log.
  static constexpr int kMaxBufferSize = 1 << 24;

  // \Sources\BufferSize: serial and UDP buffers; smaller values are raised.
  int bufferSize = kMinBufferSize;
  // \Sources\KeepAlive: TCP keep-alive unless 0.
  bool keepAlive = true;
  // The password an MQTT port names: the String setting of that name under
  // \Sources\MqttPasswords\, so port texts shown and logged never carry it.
  std::function<bool(const std::string& name, std::string& password)> mqttPassword;

  int EffectiveBufferSize() const {
    return bufferSize < kMinBufferSize   ? kMinBufferSize
           : bufferSize > kMaxBufferSize ? kMaxBufferSize
                                         : bufferSize;
  }
  static KPortSettings FromSettings(KRGroup& root);
  // The lookup in `root` that mqttPassword holds.
  static std::function<bool(const std::string&, std::string&)> MqttPasswords(KRGroup& root);
};
