/*
 * Fills the source and debug stream menus with prototype streams configured from KPortSettings.
 * Both menus get a serial, a TCP and a UDP prototype built by shared helpers that differ only by
 * use. The source menu adds an MQTT prototype that gets its passwords through the settings lookup.
 * MakeRaw runs on every prototype after its kind-specific setup.
 */
#include "ports/k_port_menus.h"

#include <memory>

#include "ports/k_mqtt_port.h"
#include "ports/k_serial_port.h"
#include "ports/k_tcp_socket.h"
#include "ports/k_udp_socket.h"

namespace KPortMenus {

namespace {

enum class Use { kSource, kDebug };

// The source and debug flavours differ only in the busy-client and empty-address flags. Reconnect,
// replace-on-accept, non-blocking connect and keep-alive are shared.
std::unique_ptr<KStream> TCPPrototype(const KPortSettings& settings, Use use) {
  auto tcp = std::make_unique<KTCPSocket>(-1);
  tcp->SetReconnect(true);
  tcp->SetReplaceOnAccept(true);
  // A console that is sending is never cut off by someone else connecting;
  // the newest watcher takes the debug connection, as ever.
  tcp->SetKeepBusyClient(use == Use::kSource);
  // The debug port shows everything the sources receive: with no address
  // given it stays on this machine.
  tcp->SetEmptyIsLoopback(use == Use::kDebug);
  tcp->SetBlockingConnect(false);
  tcp->SetKeepAlive(settings.keepAlive);
  MakeRaw(*tcp);
  return tcp;
}

std::unique_ptr<KStream> UDPPrototype(const KPortSettings& settings, Use use) {
  const int size = settings.EffectiveBufferSize();
  // Both directions get the same effective buffer size, so a configured size below the minimum or
  // above the maximum is clamped here too.
  auto udp = std::make_unique<KUDPSocket>(size, size, KUDPSocket::kDefaultDatagram);
  udp->SetEmptyIsLoopback(use == Use::kDebug);
  MakeRaw(*udp);
  return udp;
}

}  // namespace

void MakeRaw(KStream& stream) {
  stream.SetReadTimeout(0);
  stream.SetWriteTimeout(0);
  stream.SetReadLineMode(KStream::kLineNone);
  stream.SetWriteLineMode(KStream::kLineNone);
  stream.SetReadEncoding(KStream::kEncoding8Bit);
  stream.SetWriteEncoding(KStream::kEncoding8Bit);
}

void BuildSourceMenu(KStreamMenu& menu, const KPortSettings& settings) {
  // Read-only with an output size of 0, so this serial prototype has no output buffer. Under
  // Write, that would send straight to the device.
  auto serial =
      std::make_unique<KSerialPort>(KSerialPort::kAccessRead, settings.EffectiveBufferSize(), 0);
  MakeRaw(*serial);
  menu.Register(std::move(serial));
  menu.Register(TCPPrototype(settings, Use::kSource));
  menu.Register(UDPPrototype(settings, Use::kSource));
  auto mqtt = std::make_unique<KMqttPort>();
  mqtt->SetPasswordLookup(settings.mqttPassword);
  MakeRaw(*mqtt);
  menu.Register(std::move(mqtt));
}

void BuildDebugMenu(KStreamMenu& menu, const KPortSettings& settings) {
  const int size = settings.EffectiveBufferSize();
  // Unlike the source prototype, this one can write, and it buffers output up to the effective
  // buffer size.
  auto serial = std::make_unique<KSerialPort>(KSerialPort::kAccessRead | KSerialPort::kAccessWrite,
                                              size, size);
  MakeRaw(*serial);
  menu.Register(std::move(serial));
  menu.Register(TCPPrototype(settings, Use::kDebug));
  menu.Register(UDPPrototype(settings, Use::kDebug));
}

}  // namespace KPortMenus
