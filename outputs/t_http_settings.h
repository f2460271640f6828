#pragma once

#include <string>

class KRGroup;

// The settings of \Output\Http\.
struct THttpSettings {
  // 0 = off (the default), -1 = any free port; the server itself takes 0
  // as "any free port".
  int port = 0;
  // Empty = 127.0.0.1.
  std::string address;
  int maxFps = 25;
  int quality = 85;
  // Empty = none.
  std::string token;

  static THttpSettings FromRegistry(KRGroup& root);
  bool Enabled() const { return port != 0; }
};
