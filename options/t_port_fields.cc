/*
 * Splits a port specification into the fields the port control shows, and joins them back again.
 * Network kinds keep their address, IP port and any later tokens verbatim; the others go through
 * KPortConfig's token readers and FormatSerial.
 */
#include "options/t_port_fields.h"

#include <cstdlib>

#include "ports/k_port_config.h"

TPortFields TPortFields::FromSpec(const KString& spec) {
  TPortFields fields;
  fields.port = KPortConfig::PortNumber(spec);
  if (fields.IsNetwork()) {
    KPortConfig::Token(spec, 1, fields.address);
    fields.ipPort = KPortConfig::IPPort(spec);
    // The third comma ends the port token.
    int at = -1;
    // In "K,host,80,a,b" the third comma is the one before "a", so moreTokens becomes ",a,b"; with
    // fewer commas nothing is kept.
    for (int comma = 0; comma < 3; ++comma) {
      at = spec.Find(u',', at + 1);
      if (at < 0) break;
    }
    if (at >= 0) fields.moreTokens = spec.Mid(at);
    return fields;
  }
  fields.baud = KPortConfig::Baud(spec);
  fields.dataBitsCode = KPortConfig::DataBits(spec);
  fields.parityCode = KPortConfig::Parity(spec);
  fields.stopBitsCode = KPortConfig::StopBits(spec);
  const int refresh = KPortConfig::RefreshMs(spec);
  fields.refreshOn = refresh > 0;
  // A negative period means switched off: -250 gives refreshOn false and refreshMs 250, and ToSpec
  // writes -250 again.
  fields.refreshMs = std::abs(refresh);
  return fields;
}

KString TPortFields::ToSpec() const {
  if (IsNetwork()) {
    KString out;
    out.AppendInt(port);
    out.Append(u',');
    // Only spaces at either end of the address are removed.
    KString trimmed = address;
    while (!trimmed.IsEmpty() && trimmed.At(0) == u' ') trimmed.Delete(0, 1);
    while (!trimmed.IsEmpty() && trimmed.Last() == u' ') trimmed.Truncate(trimmed.Length() - 1);
    out.Append(trimmed);
    out.Append(u',');
    out.AppendInt(ipPort);
    out.Append(moreTokens);
    return out;
  }
  return KPortConfig::FormatSerial(port, baud, dataBitsCode, parityCode, stopBitsCode,
                                   refreshOn ? refreshMs : -refreshMs);
}
