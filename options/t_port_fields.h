#pragma once

#include "base/k_string.h"

// What the port selection control shows of a port specification, field by
// field, read with the port text's own token readers. Rebuilding the
// text keeps what the kind does not use (a serial line behind "<none>", a
// refresh period switched off) so that nothing typed earlier is lost.
struct TPortFields {
  // 0 none, a COM number above 0, or KPortConfig's network kinds.
  int port = 0;
  int baud = 9600;
  int dataBitsCode = 0;
  int parityCode = 0;
  int stopBitsCode = 0;
  // The refresh period in milliseconds, kept while switched off.
  int refreshMs = 0;
  bool refreshOn = false;
  // Token 1 of a network kind as written (a dotted address or a host name).
  KString address;
  int ipPort = 0;
  // Tokens after the port as written, with their leading comma (an MQTT
  // port's topic and login): the control shows none of them, and a port
  // changed in it must not lose them.
  KString moreTokens;

  bool IsNetwork() const { return port < 0; }
  bool IsSerial() const { return port > 0; }

  static TPortFields FromSpec(const KString& spec);
  // The serial form for none and COM ports (with ",refresh" only when a
  // period is set, negated while off), "kind,address,port" otherwise.
  KString ToSpec() const;
};
