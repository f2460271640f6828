#include "outputs/t_http_settings.h"

#include "config/k_r_group.h"

THttpSettings THttpSettings::FromRegistry(KRGroup& root) {
  THttpSettings settings;
  settings.port = root.LookupInt(u"\\Output\\Http\\Port", 0);
  settings.address = root.LookupText(u"\\Output\\Http\\Address").ToUtf8();
  settings.maxFps = root.LookupInt(u"\\Output\\Http\\MaxFps", 25);
  settings.quality = root.LookupInt(u"\\Output\\Http\\Quality", 85);
  settings.token = root.LookupText(u"\\Output\\Http\\Token").ToUtf8();
  return settings;
}
