#pragma once

#include <cstdint>

#include "base/k_string.h"

class KDebugPort;
class KRGroup;
class KRString;
class KStreamMenu;
class TFields;
class TFieldStringProcessor;
class TSource;

// What a source needs of the collection that owns it: the shared parts it
// is made with, and where it reports what its feed brings.
class TSourceOwner {
 public:
  TSourceOwner() = default;
  TSourceOwner(const TSourceOwner&) = delete;
  TSourceOwner& operator=(const TSourceOwner&) = delete;
  virtual ~TSourceOwner() = default;

  // The settings root (the MQTT passwords live there).
  virtual KRGroup& Root() const = 0;
  // The program's directory, where scripts are found.
  virtual const KString& Home() const = 0;
  virtual TFieldStringProcessor& Processor() const = 0;
  virtual int PacketBufferSize() const = 0;
  virtual const KStreamMenu& PortMenu() const = 0;
  // Serial ports were switched off on the command line.
  virtual bool SerialPortsOff() const = 0;
  // Null when there is none; DebugActive says whether it takes events in
  // this pass.
  virtual KDebugPort* DebugPort() const = 0;
  virtual bool DebugActive() const = 0;
  // Milliseconds of the clock packet ages and staleness are measured on.
  virtual int64_t NowMs() const = 0;

  // A completed packet definition of `source`.
  virtual void Deliver(TSource& source, TFields& definition) = 0;
  // The feed went stale, or the next packet ended that.
  virtual void StaleChanged(TSource& source, bool stale) = 0;
  // A command line completed between packets.
  virtual void Execute(TSource& source, const KString& line) = 0;
  // Puts every other source naming COM port `port` on port 0.
  virtual void TakePort(int port, const KRString* except) = 0;
};
