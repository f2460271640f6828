/*
 * Builds KPortSettings from the configuration tree. It reads the buffer size and keep-alive flag
 * once and binds a password lookup that consults the tree on each call. A buffer size over the
 * maximum is logged and capped here; one under the minimum is kept and raised later by
 * EffectiveBufferSize.
 */
#include "ports/k_port_settings.h"

#include "base/k_log.h"
#include "config/k_r_group.h"
#include "config/k_r_string.h"

KPortSettings KPortSettings::FromSettings(KRGroup& root) {
  KPortSettings settings;
  settings.bufferSize = root.LookupInt(u"\\Sources\\BufferSize", kMinBufferSize);
  if (settings.bufferSize > kMaxBufferSize) {
    KString line(u"\\Sources\\BufferSize ");
    line.AppendInt(settings.bufferSize);
    line.Append(u" is held to ");
    line.AppendInt(kMaxBufferSize);
    KLog::Log(line, KLog::kMessage);
    settings.bufferSize = kMaxBufferSize;
  }
  settings.keepAlive = root.LookupInt(u"\\Sources\\KeepAlive", 1) != 0;
  settings.mqttPassword = MqttPasswords(root);
  return settings;
}

std::function<bool(const std::string&, std::string&)> KPortSettings::MqttPasswords(KRGroup& root) {
  KRGroup* tree = &root;
  // Captures the tree by pointer and looks up on every call, so later changes to the setting are
  // seen. The group must outlive the returned function.
  return [tree](const std::string& name, std::string& password) {
    KString path(u"\\Sources\\MqttPasswords\\");
    path.AppendUtf8(name);
    const KRString* setting = tree->LookupString(path.View());
    if (!setting) return false;
    password = setting->Value().ToUtf8();
    return true;
  };
}
