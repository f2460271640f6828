/*
 * Reads the packet buffer size from the \Sources\Fields\BufferSize setting and clamps it to
 * between 0 and kMaxPacketBufferSize. A stored -5, for example, becomes 0, and the change is
 * logged as a message.
 */
#include "sources/t_script_settings.h"

#include <algorithm>

#include "base/k_log.h"
#include "base/k_string.h"
#include "config/k_r_group.h"

TScriptSettings TScriptSettings::FromRegistry(KRGroup& root) {
  TScriptSettings settings;
  const int32_t asked = root.LookupInt(u"\\Sources\\Fields\\BufferSize", kDefaultPacketBufferSize);
  settings.packetBufferSize = std::clamp(asked, 0, kMaxPacketBufferSize);
  if (settings.packetBufferSize != asked) {
    KString line(u"\\Sources\\Fields\\BufferSize ");
    line.AppendInt(asked);
    line.Append(u" is held to ");
    line.AppendInt(settings.packetBufferSize);
    KLog::Log(line, KLog::kMessage);
  }
  return settings;
}
